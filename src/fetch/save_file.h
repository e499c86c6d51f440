// Writing a fetched body to its local path. A body for a new name is written under that name
// (created exclusively, removed again when the write fails) or, when large, unnamed and linked
// in once complete. A body for a name that is taken goes to a temporary file in the target's
// folder first and replaces the target only once it is complete, so a failed write never costs
// the file that was there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// Bodies up to this size are written in place under a new name; larger ones unnamed first.
inline constexpr size_t kWriteInPlaceBytes = size_t{1} << 20;

class CDownloadItem;
class CSession;

// Creates the folder (ending in '\'), writes the body to path (both '\'-separated, as the local
// path mapping gives them) and takes the body's memory: the buffer is left empty. True when the
// file was written; false after SetOutcome(ItemFailed, "Unable to write destination file %s.")
// when the file could not be created, written, closed or moved into place. Runs on the worker
// without a session lock.
[[nodiscard]] bool SaveFile(CDownloadItem &item, CSession &session, const std::string &folder,
                            const std::string &path, std::string &body);

// The file system side of SaveFile: writes data under target as above. On any failure target is
// left as it was and no temporary file stays. False on failure.
[[nodiscard]] bool ReplaceFileContents(const std::filesystem::path &target,
                                       const std::string &data);

// A fault-injection seam for load tests: an installed hook is asked once per file with the
// target's path, and a true answer makes the write of the temporary file stop half-way with
// ENOSPC, as on a full disk, so that the normal failure path runs. No program installs one.
// Install or remove it only while no worker writes.
using WriteFaultHook = bool (*)(const std::filesystem::path &target);
void SetWriteFaultHook(WriteFaultHook hook);
