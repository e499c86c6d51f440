// Writing a fetched body to its local path, whole or not at all (platform/file_write.h): no part
// of a file ever stands under its name, a failed write never costs the file that was there, and
// below the download folder no symbolic link of another user is followed. A long body goes to
// its file while it arrives (an OutputFile the fetch is given) instead of into memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/outcome.h"
#include "platform/file_write.h"

// A body up to this size is held in memory; a longer one is written to its file as it arrives,
// where the fetch has an OutputFile for it.
inline constexpr size_t kBodyInMemoryBytes = size_t{4} << 20;
// A body with a validator is kept from this size on in a hidden file beside its final one, so
// that a transfer that breaks off can be continued; it goes there in steps of this size.
inline constexpr size_t kPartialKeepBytes = size_t{1} << 20;

class CDownloadItem;
class CSession;
class WrittenFileClaim;

// Writes the body (or, when spilled is active, the file the body went to) to path under folder
// (both '\'-separated, as the local path mapping gives them) and takes the body's memory: the
// buffer is left empty. Passes when the file stands complete under its name; gives the outcome
// ItemFailed, "Unable to write destination file %s.", with the local path and the system's
// reason, when a folder or the file could not be made, written, closed or moved into place, or a
// foreign symbolic link stands in the way. Runs on the worker without a session lock.
StepResult SaveFile(const CDownloadItem& item, const CSession& session, const std::string& folder,
                    const std::string& path, std::string& body, OutputFile* spilled = nullptr);

// AddHtmlExtension, once the body was taken for a page or not: a page whose name has no page
// extension gets ".html" (its new name claimed and, when the body went to its file already, that
// file renamed with it). Passes with path unchanged when nothing is to be done; takes
// m_csSession for the mapping.
StepResult NameSavedPage(const CDownloadItem& item, CSession& session, std::string& folder,
                         std::string& path, WrittenFileClaim& claim, OutputFile& spilled);

// The file system side of SaveFile: writes data under target as above, its folder walked from
// the root. On any failure target is left as it was and no temporary file stays. False on failure.
[[nodiscard]] bool ReplaceFileContents(const std::filesystem::path& target,
                                       const std::string& data);
