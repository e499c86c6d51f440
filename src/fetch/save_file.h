// Writing a fetched body to its local path. Every body is written unnamed in the target's
// folder where the file system allows it (else under a hidden temporary name) and takes its name
// only once it is complete: linked in under a free name, renamed over a taken one. So no part of
// a file ever stands under its name, and a failed write never costs the file that was there. A
// long body goes to that file while it arrives (BodyFile) instead of into memory.
// Below the download folder, the folders are walked one by one from it down, and a symbolic link
// on the way is followed only when it belongs to the user running the program or to root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// A body up to this size is held in memory; a longer one is written to its temporary file as it
// arrives, where the fetch has a BodyFile for it.
inline constexpr size_t kBodyInMemoryBytes = size_t{4} << 20;

class CDownloadItem;
class CSession;

// The temporary file of one body in its target folder, made on the first Write: unnamed where the
// file system allows it (linked in on Commit), else named ".ng<pid>-<n>.part" (hex). Committed,
// it takes the target's name; otherwise it is removed when the object goes (or on Discard), so
// that a failed or refused body leaves nothing behind. One worker uses it; not copyable.
class BodyFile {
public:
  // downloadFolder, folder and path '\'-separated, as the local path mapping gives them.
  BodyFile(std::string downloadFolder, std::string folder, std::string path);
  ~BodyFile();
  BodyFile(const BodyFile &) = delete;
  BodyFile &operator=(const BodyFile &) = delete;

  // False where bodies cannot go to a file while they arrive (they then stay in memory).
  static bool Supported();

  // Appends to the temporary file, making it (and the folders on the way) first. False on failure
  // with Reason() set; the temporary file is then gone.
  [[nodiscard]] bool Write(const char *data, size_t count);
  // True once the temporary file exists and holds every byte written.
  bool Active() const { return m_fd >= 0; }
  uint64_t Size() const { return m_nSize; }

  // The whole file, mapped read-only (until Commit or Discard); empty when it cannot be mapped.
  std::string_view Map();

  // Closes the file and renames it over the target. False with Reason() set and nothing left
  // behind; the target is then as it was.
  [[nodiscard]] bool Commit();
  void Discard();

  // The local path and the system's reason of the last failure ("/x/a.jpg: No space left...").
  const std::string &Reason() const { return m_strReason; }

private:
  friend bool SaveFile(CDownloadItem &, CSession &, const std::string &, const std::string &,
                       std::string &, BodyFile *);
  bool Open();
  bool OpenTargetFolder();
  bool Fail(const std::string &where, int error);
  void Unmap();
  void DropFolder();

  std::string m_strDownloadFolder;
  std::string m_strFolder;
  std::string m_strPath;
  std::string m_strReason;
  std::string m_strTempName;
  std::string m_strName;
  std::string m_strNativeBase;   // the download folder, native, without its closing '/'
  std::string m_strNativeFolder; // the target's folder, native
  int m_folderFd = -1;
  bool m_bMayBorrow = false;      // the worker's kept folder descriptor may be used as it is
  bool m_bBorrowedFolder = false; // m_folderFd is that one: not closed here
  int m_fd = -1;
  uint64_t m_nSize = 0;
  bool m_bInjectFault = false;
  void *m_pMap = nullptr;
  size_t m_nMapped = 0;
};

// Writes the body (or, when spilled is active, the body's temporary file) to path under folder
// (both '\'-separated, as the local path mapping gives them) and takes the body's memory: the
// buffer is left empty. True when the file stands complete under its name; false after
// SetOutcome(ItemFailed, "Unable to write destination file %s.") with the local path and the
// system's reason when a folder or the file could not be made, written, closed or moved into
// place, or a foreign symbolic link stands in the way. Runs on the worker without a session lock.
[[nodiscard]] bool SaveFile(CDownloadItem &item, CSession &session, const std::string &folder,
                            const std::string &path, std::string &body,
                            BodyFile *spilled = nullptr);

// The file system side of SaveFile: writes data under target as above, its folder walked from
// the root. On any failure target is left as it was and no temporary file stays. False on failure.
[[nodiscard]] bool ReplaceFileContents(const std::filesystem::path &target,
                                       const std::string &data);

// True for exactly the names of this writer's temporary files: ".ng<hex>-<hex>.part". pid gets the
// process id the name carries.
bool IsTemporaryFileName(std::string_view name, long &pid);

// A fault-injection seam for load tests: an installed hook is asked once per file with the
// target's path, and a true answer makes the write of the temporary file stop half-way with
// ENOSPC, as on a full disk, so that the normal failure path runs. No program installs one.
// Install or remove it only while no worker writes.
using WriteFaultHook = bool (*)(const std::filesystem::path &target);
void SetWriteFaultHook(WriteFaultHook hook);
