#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "platform/file_write.h"
#include "platform/paths.h"

using file_write_detail::ErrorText;
using file_write_detail::TemporaryBaseName;

namespace {

// The folder a worker wrote into last, kept open: a crawl writes many files into one folder in
// a row, and the walk down to it costs a system call per level. The descriptor stays bound to
// the folder that was checked, whatever is renamed or linked on the way later.
struct OpenFolderCache {
  std::string base;
  std::string folder;
  int fd = -1;
  void Drop() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    folder.clear();
  }
  ~OpenFolderCache() { Drop(); }
};
thread_local OpenFolderCache t_folderCache;

// Removes the temporary files that writers killed half-way left in the folder: once per folder
// per process, and only those whose process is gone (a running writer keeps its own).
// The path goes into the key too: a folder removed meanwhile may pass its number on to a new one.
void RemoveDeadTemporaryFiles(int folderFd, const std::string& folder) {
  struct stat folderStat {};
  if (::fstat(folderFd, &folderStat) != 0) return;
  static std::mutex s_lock;
  static std::set<std::tuple<dev_t, ino_t, std::string>> s_cleaned;
  {
    std::lock_guard<std::mutex> lock(s_lock);
    if (!s_cleaned.emplace(folderStat.st_dev, folderStat.st_ino, folder).second) return;
  }
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  const long self = static_cast<long>(::getpid());
  while (const dirent* entry = ::readdir(dir)) {
    long pid = 0;
    if (!IsTemporaryFileName(entry->d_name, pid) || pid == self) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      (void)::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// Opens one folder level below parentFd, making it when missing. A symbolic link is followed
// only when it belongs to this user or to root, the rule the kernel applies to links in shared
// folders; the link is looked at again after it was followed, so that one swapped in between
// is noticed. -1 with reason set on failure.
int OpenLevel(int parentFd, const std::string& name, const std::string& shown,
              std::string& reason) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (name == "..") {
    reason = ErrorText(shown, EACCES);
    return -1;
  }
  int fd = ::openat(parentFd, name.c_str(), kFlags | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    if (::mkdirat(parentFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
      reason = ErrorText(shown, errno);
      return -1;
    }
    fd = ::openat(parentFd, name.c_str(), kFlags | O_NOFOLLOW);
  }
  if (fd >= 0) return fd;
  const int error = errno;
  struct stat link {};
  if ((error != ELOOP && error != ENOTDIR) ||
      ::fstatat(parentFd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(link.st_mode)) {
    reason = ErrorText(shown, error);
    return -1;
  }
  if (link.st_uid != ::geteuid() && link.st_uid != 0) {
    reason = shown + ": a symbolic link of another user (uid " + std::to_string(link.st_uid) +
             ") is not followed";
    return -1;
  }
  fd = ::openat(parentFd, name.c_str(), kFlags);
  if (fd < 0) {
    reason = ErrorText(shown, errno);
    return -1;
  }
  struct stat again {};
  if (::fstatat(parentFd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
      again.st_ino != link.st_ino || again.st_dev != link.st_dev || again.st_uid != link.st_uid) {
    ::close(fd);
    reason = shown + ": the symbolic link changed while it was followed";
    return -1;
  }
  return fd;
}

// Opens folder (native, '/'-separated). The part that is base (the download folder) is opened
// as the user gave it and made when missing; every level below it is opened by OpenLevel. A new
// descriptor, or with mayBorrow the kept one itself (borrowed then tells), valid until the next
// call on this thread; -1 with reason set on failure.
int OpenFolder(const std::string& base, const std::string& folder, std::string& reason,
               bool mayBorrow, bool& borrowed) {
  borrowed = false;
  if (t_folderCache.fd >= 0 && t_folderCache.folder == folder && t_folderCache.base == base) {
    borrowed = mayBorrow;
    return mayBorrow ? t_folderCache.fd : ::fcntl(t_folderCache.fd, F_DUPFD_CLOEXEC, 0);
  }

  std::string start = "/";
  std::string rest = folder;
  if (!base.empty() && folder.compare(0, base.size(), base) == 0 &&
      (folder.size() == base.size() || folder[base.size()] == '/' || base.back() == '/')) {
    start = base;
    rest = folder.substr(base.size());
  } else if (folder.empty() || folder[0] != '/') {
    start = ".";
  }
  int fd = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // The base itself is the user's choice: made as given, its links followed.
    std::error_code ignored;
    std::filesystem::create_directories(Utf8ToPath(start), ignored);
    fd = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    reason = ErrorText(start, errno);
    return -1;
  }
  std::string shown = start == "/" || start == "." ? std::string() : start;
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = rest.find('/', at);
    if (end == std::string::npos) end = rest.size();
    const std::string name = rest.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == ".") continue;
    if (start == "." && shown.empty())
      shown = name;
    else
      shown += (shown.empty() || shown.back() != '/' ? "/" : "") + name;
    const int next = OpenLevel(fd, name, shown, reason);
    ::close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  RemoveDeadTemporaryFiles(fd, folder);
  t_folderCache.Drop();
  t_folderCache.fd = fd;
  t_folderCache.base = base;
  t_folderCache.folder = folder;
  borrowed = mayBorrow;
  return mayBorrow ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

bool OutputFile::Supported() { return true; }

namespace {

// The native form of a mapped path on this side: '/' for '\', a run of them as one, so that the
// download folder and the folders below it compare alike however the setting was typed.
std::string NativeText(const std::string& mapped) {
  std::string native;
  native.reserve(mapped.size());
  for (const char c : mapped) {
    const char d = c == '\\' ? '/' : c;
    if (d != '/' || native.empty() || native.back() != '/') native += d;
  }
  return native;
}

// Whether linkat takes the descriptor itself (AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH); else the
// link goes through /proc/self/fd, which any user may take.
std::atomic<bool> g_bEmptyPathLink{true};

// Links the unnamed file fd in under name in folderFd; errno as linkat leaves it.
int LinkUnnamed(int fd, int folderFd, const char* name) {
#ifdef AT_EMPTY_PATH
  const bool emptyPath = g_bEmptyPathLink.load(std::memory_order_relaxed);
  if (emptyPath) {
    if (::linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
  }
#endif
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, folderFd, name, AT_SYMLINK_FOLLOW) != 0) return -1;
#ifdef AT_EMPTY_PATH
  // Only now is it known that the refusal was the missing capability, not a folder gone.
  if (emptyPath) g_bEmptyPathLink.store(false, std::memory_order_relaxed);
#endif
  return 0;
}

}  // namespace

bool OutputFile::Open() {
  const std::string native = NativeText(m_strPath);
  const size_t slash = native.rfind('/');
  m_strName = slash == std::string::npos ? native : native.substr(slash + 1);
  if (m_strName.empty() || m_strName == "." || m_strName == "..") return Fail(native, EISDIR);
  m_bInjectFault = m_pFaults && m_pFaults->FailsWrite(Utf8ToPath(native));
  m_strNativeBase = m_strBase.empty() ? std::string() : NativeText(m_strBase);
  while (m_strNativeBase.size() > 1 && m_strNativeBase.back() == '/') m_strNativeBase.pop_back();
  m_strNativeFolder = slash == std::string::npos ? std::string() : native.substr(0, slash);
  if (m_strNativeFolder.empty() && slash == 0) m_strNativeFolder = "/";
  if (m_bPartial) return OpenPartial(native);
  for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
    if (m_folderFd < 0 && !OpenTargetFolder()) return false;
    // Unnamed where the file system allows it: a kill then leaves nothing at all behind.
    m_strTempName.clear();
#ifdef O_TMPFILE
    m_fd = ::openat(m_folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
    errno = EOPNOTSUPP;
#endif
    if (m_fd < 0 && errno != ENOENT) {
      m_strTempName = TemporaryBaseName(static_cast<unsigned>(::getpid()));
      m_fd =
          ::openat(m_folderFd, m_strTempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (m_fd >= 0) return true;
    const int error = errno;
    m_strTempName.clear();
    if (error == ENOENT && attempt == 0) {
      // The kept folder was removed meanwhile: walk down to it again.
      DropFolder();
      t_folderCache.Drop();
      continue;
    }
    if (error != EEXIST)  // else a leftover of an earlier run with this name
      return Fail(native, error);
  }
  return Fail(native, EEXIST);
}

// A partial file stands under its hidden name from the start: what was written outlives a kill.
bool OutputFile::OpenPartial(const std::string& native) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (m_folderFd < 0 && !OpenTargetFolder()) return false;
    int error = 0;
    if (m_bContinue) {
      if (!IsPartialFileName(m_strPartialName)) return Fail(native, EINVAL);
      m_fd = ::openat(m_folderFd, m_strPartialName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      error = errno;
      struct stat st {};
      if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                        ::lseek(m_fd, 0, SEEK_END) != st.st_size)) {
        ::close(m_fd);
        m_fd = -1;
        return Fail(native, EINVAL);
      }
      if (m_fd >= 0) m_nSize = static_cast<uint64_t>(st.st_size);
    } else {
      for (unsigned n = 0; n < 16 && m_fd < 0; ++n) {
        m_strPartialName = PartialFileName(m_nPartialKey, n);
        m_fd = ::openat(m_folderFd, m_strPartialName.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        error = errno;
        if (m_fd < 0 && error != EEXIST) break;  // else another's partial body of this name
      }
    }
    if (m_fd >= 0) {
      m_strTempName = m_strPartialName;
      return true;
    }
    if (error == ENOENT && attempt == 0 && !m_bContinue) {
      // The kept folder was removed meanwhile: walk down to it again.
      DropFolder();
      t_folderCache.Drop();
      continue;
    }
    return Fail(native, error);
  }
  return Fail(native, ENOENT);
}

int64_t OutputFile::ReadFront(char* buffer, size_t count) {
  if (m_fd < 0) return -1;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(m_fd, buffer + done, count - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

void OutputFile::Keep() {
  if (!m_bPartial || m_fd < 0) return;
  Unmap();
  ::close(m_fd);
  m_fd = -1;
  m_strTempName.clear();
  DropFolder();
}

bool OutputFile::OpenTargetFolder() {
  DropFolder();
  m_folderFd =
      OpenFolder(m_strNativeBase, m_strNativeFolder, m_strReason, m_bMayBorrow, m_bBorrowedFolder);
  return m_folderFd >= 0;
}

bool OutputFile::Write(const char* data, size_t count) {
  if (m_fd < 0 && !Open()) return false;
  size_t done = 0;
  size_t limit = count;
  if (m_bInjectFault) {
    limit = count / 2;
    m_bInjectFault = false;
  }
  while (done < count) {
    if (done >= limit) return Fail(NativeText(m_strPath), ENOSPC);
    const ssize_t n = ::write(m_fd, data + done, limit - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      m_nSize += static_cast<uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // disk full, file too large, I/O error
      return Fail(NativeText(m_strPath), n < 0 ? errno : ENOSPC);
    }
  }
  return true;
}

std::string_view OutputFile::Map() {
  if (m_fd < 0 || m_nSize == 0) return {};
  if (m_pMap && m_nMapped == m_nSize) return {static_cast<const char*>(m_pMap), m_nMapped};
  Unmap();
  void* map = ::mmap(nullptr, static_cast<size_t>(m_nSize), PROT_READ, MAP_SHARED, m_fd, 0);
  if (map == MAP_FAILED) return {};
  // Read once from front to back: pages behind the scan may go again.
  (void)::madvise(map, static_cast<size_t>(m_nSize), MADV_SEQUENTIAL);
  m_pMap = map;
  m_nMapped = static_cast<size_t>(m_nSize);
  return {static_cast<const char*>(m_pMap), m_nMapped};
}

void OutputFile::Unmap() {
  if (m_pMap) ::munmap(m_pMap, m_nMapped);
  m_pMap = nullptr;
  m_nMapped = 0;
}

bool OutputFile::Commit() {
  if (m_fd < 0 && !Write(nullptr, 0)) return false;
  Unmap();
  const char* name = m_strName.c_str();
  if (m_strTempName.empty()) {
    // A free name takes the unnamed file in one step; a taken one is replaced by way of a
    // temporary name, since a link never replaces a name.
    int linked = LinkUnnamed(m_fd, m_folderFd, name);
    if (linked != 0 && errno == ENOENT) {
      // The folder went while the body was written: the file is linked into it made again.
      DropFolder();
      t_folderCache.Drop();
      if (!OpenTargetFolder()) return Fail(NativeText(m_strPath), ENOENT);
      linked = LinkUnnamed(m_fd, m_folderFd, name);
    }
    if (linked == 0) {
      const int closed = ::close(m_fd);
      m_fd = -1;
      if (closed != 0) {
        // A delayed write error; the name was free, so taking it back restores all.
        const int error = errno;
        (void)::unlinkat(m_folderFd, name, 0);
        return Fail(NativeText(m_strPath), error);
      }
      DropFolder();
      return true;
    }
    if (errno != EEXIST) return Fail(NativeText(m_strPath), errno);
    for (int attempt = 0; attempt < 16 && m_strTempName.empty(); ++attempt) {
      std::string temp = TemporaryBaseName(static_cast<unsigned>(::getpid()));
      if (LinkUnnamed(m_fd, m_folderFd, temp.c_str()) == 0)
        m_strTempName = std::move(temp);
      else if (errno != EEXIST)
        return Fail(NativeText(m_strPath), errno);
    }
    if (m_strTempName.empty()) return Fail(NativeText(m_strPath), EEXIST);
  }
  // A delayed write error (network file systems, quotas) shows up here.
  const int closed = ::close(m_fd);
  m_fd = -1;
  if (closed != 0) return Fail(NativeText(m_strPath), errno);
  if (::renameat(m_folderFd, m_strTempName.c_str(), m_folderFd, name) != 0)
    return Fail(NativeText(m_strPath), errno);
  m_strTempName.clear();
  DropFolder();
  return true;
}

void OutputFile::DropFolder() {
  if (m_folderFd >= 0 && !m_bBorrowedFolder) ::close(m_folderFd);
  m_folderFd = -1;
  m_bBorrowedFolder = false;
}

void OutputFile::Discard() {
  Unmap();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (m_folderFd >= 0 && !m_strTempName.empty())
    (void)::unlinkat(m_folderFd, m_strTempName.c_str(), 0);
  m_strTempName.clear();
  DropFolder();
  m_bPartial = false;
  m_bContinue = false;
  m_strPartialName.clear();
}
