// Files written whole or not at all. An output file is written unnamed in its folder where the
// file system allows it (else under a hidden temporary name, ".ng<pid>-<n>.part" in hex) and takes
// its name only once it is complete: linked in under a free name, renamed over a taken one. So no
// part of it ever stands under its name, and a failed write never costs the file that was there.
// Below the base folder (the download folder), the folders are walked one by one from it down,
// made where missing, and a symbolic link on the way is followed only when it belongs to the user
// running the program or to root, the kernel's rule for links in shared folders. One source per
// system: file_write_posix.cpp, file_write_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// What a file write meets on its way to the disk, for load tests: asked once per file with its
// native path, a true answer makes that file's write stop half-way with ENOSPC, as on a full
// disk, so that the normal failure path runs. Shared by every thread that writes.
class WriteFaults {
 public:
  virtual ~WriteFaults() = default;
  virtual bool FailsWrite(const std::filesystem::path& target) = 0;
};

// One file on its way to its path. Made on the first Write; committed, it takes its name;
// otherwise it is removed when the object goes (or on Discard), so that a failed or refused
// file leaves nothing behind. One thread uses it; not copyable.
class OutputFile {
 public:
  // base and path UTF-8, '\'- or '/'-separated; base may be empty (the folders are then walked
  // from the root, or from the working folder for a relative path). With reuseThreadFolder the
  // file is made and committed in one go with no other output file of this thread in between:
  // the folder the thread wrote into last is then used as it is kept. faults, when given, must
  // outlive the object.
  OutputFile(std::string base, std::string path, bool reuseThreadFolder = false,
             WriteFaults* faults = nullptr);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False where a file cannot be mapped and written while it is read (Map is then empty).
  static bool Supported();

  // Appends, making the file (and the folders on the way) first. False on failure with Reason()
  // set; the file is then gone.
  [[nodiscard]] bool Write(const char* data, size_t count);
  // True once the file exists and holds every byte written.
  bool Active() const { return m_fd >= 0 || m_pStream != nullptr; }
  uint64_t Size() const { return m_nSize; }
  const std::string& Base() const { return m_strBase; }
  WriteFaults* Faults() const { return m_pFaults; }

  // Gives the file another name in the same folder before it is committed: name is one segment.
  void SetName(const std::string& name);

  // Before the first Write: the file is made under the first free hidden partial name of key in
  // its folder (PartialFileName), never unnamed, so that it stands on disk with everything
  // written so far while it is written, and Keep can leave it there.
  void MakePartial(uint64_t key);
  // Before the first Write: the file is the hidden partial file name (one segment) in its folder,
  // made by an earlier MakePartial; it is opened (never made) and written on at its end, Size()
  // counting what it held. A name that is not a partial file's, or not a regular file, fails.
  void ContinuePartial(std::string name);
  // The hidden name of a file made or opened as a partial one; empty otherwise.
  const std::string& PartialName() const { return m_strPartialName; }
  // Closes a partial file and leaves it under its hidden name; the object then holds no file.
  // Any other file is left to Discard.
  void Keep();
  // Reads up to count bytes from the start of the file: the bytes read, or -1 on failure.
  int64_t ReadFront(char* buffer, size_t count);
  // The whole file, mapped read-only (until Commit or Discard); empty when it cannot be mapped.
  std::string_view Map();

  // Closes the file and gives it its name. False with Reason() set and nothing left behind; the
  // path is then as it was.
  [[nodiscard]] bool Commit();
  void Discard();

  // The path and the system's reason of the failure ("/x/a.jpg: No space left on device").
  const std::string& Reason() const { return m_strReason; }

 private:
  bool Open();
  bool OpenPartial(const std::string& where);
  bool OpenTargetFolder();
  bool Fail(const std::string& where, int error);
  void Unmap();
  void DropFolder();

  std::string m_strBase;
  std::string m_strPath;
  std::string m_strReason;
  std::string m_strTempName;
  std::string m_strName;
  std::string m_strNativeBase;    // the base folder, native, without its closing separator
  std::string m_strNativeFolder;  // the file's folder, native
  int m_folderFd = -1;
  bool m_bMayBorrow = false;       // the thread's kept folder descriptor may be used as it is
  bool m_bBorrowedFolder = false;  // m_folderFd is that one: not closed here
  int m_fd = -1;
  std::FILE* m_pStream = nullptr;  // where files are written by name and stream
  uint64_t m_nSize = 0;
  WriteFaults* m_pFaults = nullptr;
  uint64_t m_nPartialKey = 0;
  bool m_bPartial = false;   // made (or opened) under m_strPartialName
  bool m_bContinue = false;  // opened, not made
  std::string m_strPartialName;
  std::string m_strMapCopy;  // Map's copy where the system maps nothing
  bool m_bInjectFault = false;
  void* m_pMap = nullptr;
  size_t m_nMapped = 0;
};

// True for exactly the names of the temporary files: ".ng<hex>-<hex>.part" (lower-case hex, the
// process id at most 8 digits). pid gets the process id the name carries.
bool IsTemporaryFileName(std::string_view name, long& pid);

// The hidden name of a kept partial body: ".<16 hex digits of key>.ngpartial", or with n above
// 0 (when that name is taken) ".<key>-<hex n>.ngpartial". Never a temporary file's name, so the
// clean-up of dead writers' files leaves it alone.
std::string PartialFileName(uint64_t key, unsigned n = 0);
// True for exactly the names PartialFileName makes.
bool IsPartialFileName(std::string_view name);

namespace file_write_detail {
// For the system's sources.
std::string ErrorText(const std::string& where, int error);
std::string TemporaryBaseName(unsigned processId);
}  // namespace file_write_detail
