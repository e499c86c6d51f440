#include "fetch/save_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/download_item.h"
#include "core/messages.h"
#include "core/session.h"
#include "platform/paths.h"
#include "settings/filters.h"

namespace {

#ifdef _WIN32
int ProcessId() { return _getpid(); }
#else
int ProcessId() { return static_cast<int>(getpid()); }
#endif

// A short hidden name, unique within this process and unlikely to meet another's: the target's
// own name may already be at the file system's length limit, so nothing is appended to it.
std::filesystem::path TemporaryName(const std::filesystem::path &target) {
  static std::atomic<uint64_t> s_nCounter{0};
  const uint64_t n = s_nCounter.fetch_add(1, std::memory_order_relaxed);
  char name[64];
  std::snprintf(name, sizeof name, ".ng%x-%llx.part", static_cast<unsigned>(ProcessId()),
                static_cast<unsigned long long>(n));
  return target.parent_path() / name;
}

std::atomic<WriteFaultHook> g_writeFaultHook{nullptr};

void RemoveQuietly(const std::filesystem::path &path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

#ifdef _WIN32
// Creates the temporary file exclusively and writes all of data; false when anything failed.
// With injectFault the write stops half-way and fails, as on a full disk.
bool WriteNew(const std::filesystem::path &temp, const std::string &data, bool &created,
              bool injectFault) {
  FILE *file = _wfopen(temp.c_str(), L"wbx");
  if (!file)
    return false;
  created = true;
  const size_t size = injectFault ? data.size() / 2 : data.size();
  bool ok = size == 0 || std::fwrite(data.data(), 1, size, file) == size;
  ok &= std::fclose(file) == 0;
  if (injectFault) {
    errno = ENOSPC;
    ok = false;
  }
  return ok;
}
#else
// Writes all of data to fd; false when a write failed. With injectFault half of the data reaches
// the file, then the next write fails as on a full disk.
bool WriteAll(int fd, const std::string &data, bool injectFault) {
  size_t done = 0;
  const size_t failAt = injectFault ? data.size() / 2 : static_cast<size_t>(-1);
  while (done < data.size()) {
    if (done >= failAt) {
      errno = ENOSPC;
      return false;
    }
    const size_t count = std::min(data.size(), failAt) - done;
    const ssize_t n = ::write(fd, data.data() + done, count);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false; // disk full, file too large, I/O error
    }
  }
  return true;
}

bool WriteNew(const std::filesystem::path &temp, const std::string &data, bool &created,
              bool injectFault) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  created = true;
  bool ok = WriteAll(fd, data, injectFault);
  // A delayed write error (network file systems, quotas) shows up here.
  ok &= ::close(fd) == 0;
  return ok;
}
#endif

// How writing under a new name went. NamedWay: nothing was named and the caller writes the named
// way (the name is taken, or this way is not open); Failed: the data could not be written and
// nothing stays named either; noFolder then tells that the folder is missing.
enum class NewFile { Written, Failed, NamedWay };

// A body that one short write puts on disk goes straight under its new name, created exclusively
// so that nothing standing there is touched, and is removed again when the write fails. That
// costs the folder a single entry: the fewest a new file can cost.
NewFile CreateNewFile(const std::filesystem::path &target, const std::string &data,
                      bool injectFault, bool &noFolder) {
  bool created = false;
  if (WriteNew(target, data, created, injectFault))
    return NewFile::Written;
  if (created) {
    RemoveQuietly(target);
    return NewFile::Failed;
  }
  noFolder = errno == ENOENT;
  return noFolder ? NewFile::Failed : NewFile::NamedWay;
}

#if defined(O_TMPFILE) && !defined(_WIN32)
// A large body is written unnamed in its folder and linked in under its name once complete: its
// write lasts long enough for the program to be stopped half-way, and no part of the file must
// then stand under the name. The folder changes once, where a named temporary file costs it an
// entry, a rename and a removal. A link never replaces a name, so only a free name goes this
// way; NamedWay also when the file system has no unnamed files or the link cannot be made.
NewFile LinkNewFile(const std::filesystem::path &target, const std::string &data,
                    bool injectFault, bool &noFolder) {
  const std::filesystem::path folder = target.parent_path();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                        0666);
  if (fd < 0) {
    noFolder = errno == ENOENT;
    return noFolder ? NewFile::Failed : NewFile::NamedWay;
  }
  if (!WriteAll(fd, data, injectFault)) {
    ::close(fd);
    return NewFile::Failed;
  }
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    ::close(fd);
    return NewFile::NamedWay;
  }
  // A delayed write error shows up here; the name was free, so taking it back restores all.
  if (::close(fd) != 0) {
    RemoveQuietly(target);
    return NewFile::Failed;
  }
  return NewFile::Written;
}
#else
NewFile LinkNewFile(const std::filesystem::path &, const std::string &, bool, bool &) {
  return NewFile::NamedWay;
}
#endif

enum class WriteResult { Written, NoFolder, Failed };

WriteResult WriteFileContents(const std::filesystem::path &target, const std::string &data,
                              bool injectFault) {
  bool noFolder = false;
  const NewFile made = data.size() <= kWriteInPlaceBytes
                           ? CreateNewFile(target, data, injectFault, noFolder)
                           : LinkNewFile(target, data, injectFault, noFolder);
  switch (made) {
  case NewFile::Written:
    return WriteResult::Written;
  case NewFile::Failed:
    return noFolder ? WriteResult::NoFolder : WriteResult::Failed;
  case NewFile::NamedWay:
    break;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path temp = TemporaryName(target);
    bool created = false;
    if (!WriteNew(temp, data, created, injectFault)) {
      if (created) {
        RemoveQuietly(temp);
        return WriteResult::Failed;
      }
      if (errno == EEXIST)
        continue; // a leftover of an earlier run with this name
      return errno == ENOENT ? WriteResult::NoFolder : WriteResult::Failed;
    }
    std::error_code error;
    std::filesystem::rename(temp, target, error);
    if (error) {
      RemoveQuietly(temp);
      return WriteResult::Failed;
    }
    return WriteResult::Written;
  }
  return WriteResult::Failed;
}

bool InjectFaultFor(const std::filesystem::path &target) {
  const WriteFaultHook hook = g_writeFaultHook.load(std::memory_order_acquire);
  return hook && hook(target);
}

} // namespace

void SetWriteFaultHook(WriteFaultHook hook) {
  g_writeFaultHook.store(hook, std::memory_order_release);
}

bool ReplaceFileContents(const std::filesystem::path &target, const std::string &data) {
  return WriteFileContents(target, data, InjectFaultFor(target)) == WriteResult::Written;
}

bool SaveFile(CDownloadItem &item, CSession &session, const std::string &folder,
              const std::string &path, std::string &body) {
  bool written = false;
  try {
    const std::string data = std::move(body);
    body = std::string();
    const std::filesystem::path target = ToNativePath(path);
    const bool injectFault = InjectFaultFor(target);
    // The folder is made only when the file cannot be created for want of it: after the first
    // file of a folder that costs nothing. Whether it could be made shows on the second try.
    WriteResult result = WriteFileContents(target, data, injectFault);
    if (result == WriteResult::NoFolder) {
      (void)CreateFolderPath(folder);
      result = WriteFileContents(target, data, injectFault);
    }
    written = result == WriteResult::Written;
  } catch (...) {
    written = false; // a path the file system library refuses, or no memory for it
  }
  if (!written) {
    item.SetOutcome(session, ItemFailed, IDS_WRITE_FAILED);
    return false;
  }
  return true;
}
