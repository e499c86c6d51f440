#include "fetch/save_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#ifdef _WIN32
#include <process.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/download_item.h"
#include "core/messages.h"
#include "core/session.h"
#include "links/local_path.h"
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
std::string TemporaryBaseName() {
  static std::atomic<uint64_t> s_nCounter{0};
  const uint64_t n = s_nCounter.fetch_add(1, std::memory_order_relaxed);
  char name[64];
  std::snprintf(name, sizeof name, ".ng%x-%llx.part", static_cast<unsigned>(ProcessId()),
                static_cast<unsigned long long>(n));
  return name;
}

std::atomic<WriteFaultHook> g_writeFaultHook{nullptr};

bool InjectFaultFor(const std::filesystem::path &target) {
  const WriteFaultHook hook = g_writeFaultHook.load(std::memory_order_acquire);
  return hook && hook(target);
}

std::string ErrorText(const std::string &where, int error) {
  return where + ": " + std::error_code(error, std::generic_category()).message();
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

#ifdef _WIN32
std::filesystem::path TemporaryName(const std::filesystem::path &target) {
  return target.parent_path() / TemporaryBaseName();
}

void RemoveQuietly(const std::filesystem::path &path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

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

enum class WriteResult { Written, NoFolder, Failed };

// The body goes to a temporary file beside the target and replaces it once complete.
WriteResult WriteFileContents(const std::filesystem::path &target, const std::string &data,
                              bool injectFault) {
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
#else
// The folder a worker wrote into last, kept open: a crawl writes many files into one folder in
// a row, and the walk down to it costs a system call per level. The descriptor stays bound to
// the folder that was checked, whatever is renamed or linked on the way later.
struct OpenFolderCache {
  std::string base;
  std::string folder;
  int fd = -1;
  void Drop() {
    if (fd >= 0)
      ::close(fd);
    fd = -1;
    folder.clear();
  }
  ~OpenFolderCache() { Drop(); }
};
thread_local OpenFolderCache t_folderCache;

// Removes the temporary files that writers killed half-way left in the folder: once per folder
// per process, and only those whose process is gone (a running writer keeps its own).
// The path goes into the key too: a folder removed meanwhile may pass its number on to a new one.
void RemoveDeadTemporaryFiles(int folderFd, const std::string &folder) {
  struct stat folderStat {};
  if (::fstat(folderFd, &folderStat) != 0)
    return;
  static std::mutex s_lock;
  static std::set<std::tuple<dev_t, ino_t, std::string>> s_cleaned;
  {
    std::lock_guard<std::mutex> lock(s_lock);
    if (!s_cleaned.emplace(folderStat.st_dev, folderStat.st_ino, folder).second)
      return;
  }
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0)
    return;
  DIR *dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  const long self = ProcessId();
  while (const dirent *entry = ::readdir(dir)) {
    long pid = 0;
    if (!IsTemporaryFileName(entry->d_name, pid) || pid == self)
      continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      (void)::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// Opens one folder level below parentFd, making it when missing. A symbolic link is followed
// only when it belongs to this user or to root, the rule the kernel applies to links in shared
// folders; the link is looked at again after it was followed, so that one swapped in between
// is noticed. -1 with reason set on failure.
int OpenLevel(int parentFd, const std::string &name, const std::string &shown,
              std::string &reason) {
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
  if (fd >= 0)
    return fd;
  const int error = errno;
  struct stat link {};
  if ((error != ELOOP && error != ENOTDIR) ||
      ::fstatat(parentFd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode)) {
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
int OpenFolder(const std::string &base, const std::string &folder, std::string &reason,
               bool mayBorrow, bool &borrowed) {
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
    (void)CreateFolderPath(start);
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
    if (end == std::string::npos)
      end = rest.size();
    const std::string name = rest.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == ".")
      continue;
    if (start == "." && shown.empty())
      shown = name;
    else
      shown += (shown.empty() || shown.back() != '/' ? "/" : "") + name;
    const int next = OpenLevel(fd, name, shown, reason);
    ::close(fd);
    if (next < 0)
      return -1;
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

#endif

} // namespace

bool IsTemporaryFileName(std::string_view name, long &pid) {
  constexpr std::string_view kHead = ".ng";
  constexpr std::string_view kTail = ".part";
  if (name.size() < kHead.size() + 3 + kTail.size() || name.substr(0, 3) != kHead ||
      name.substr(name.size() - kTail.size()) != kTail)
    return false;
  const std::string_view middle = name.substr(3, name.size() - 3 - kTail.size());
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == middle.size() || dash > 8)
    return false;
  long value = 0;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i == dash)
      continue;
    if (!IsHexDigit(middle[i]))
      return false;
    if (i < dash)
      value = value * 16 + (middle[i] <= '9' ? middle[i] - '0' : middle[i] - 'a' + 10);
  }
  pid = value;
  return true;
}

void SetWriteFaultHook(WriteFaultHook hook) {
  g_writeFaultHook.store(hook, std::memory_order_release);
}

BodyFile::BodyFile(std::string downloadFolder, std::string folder, std::string path)
    : m_strDownloadFolder(std::move(downloadFolder)), m_strFolder(std::move(folder)),
      m_strPath(std::move(path)) {}

BodyFile::~BodyFile() { Discard(); }

bool BodyFile::Fail(const std::string &where, int error) {
  m_strReason = ErrorText(where, error);
  Discard();
  return false;
}

#ifdef _WIN32
// Here a body stays in memory while it arrives; SaveFile writes it the named way.
bool BodyFile::Supported() { return false; }
bool BodyFile::Write(const char *, size_t) { return Fail(m_strPath, ENOSYS); }
std::string_view BodyFile::Map() { return {}; }
bool BodyFile::Commit() { return Fail(m_strPath, ENOSYS); }
bool BodyFile::Open() { return Fail(m_strPath, ENOSYS); }
void BodyFile::Unmap() {}
void BodyFile::DropFolder() {}
void BodyFile::Discard() {}
#else
bool BodyFile::Supported() { return true; }

namespace {

// The native form of a mapped path on this side: '/' for '\', a run of them as one, so that the
// download folder and the folders below it compare alike however the setting was typed.
std::string NativeText(const std::string &mapped) {
  std::string native;
  native.reserve(mapped.size());
  for (const char c : mapped) {
    const char d = c == '\\' ? '/' : c;
    if (d != '/' || native.empty() || native.back() != '/')
      native += d;
  }
  return native;
}

// Whether linkat takes the descriptor itself (AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH); else the
// link goes through /proc/self/fd, which any user may take.
std::atomic<bool> g_bEmptyPathLink{true};

// Links the unnamed file fd in under name in folderFd; errno as linkat leaves it.
int LinkUnnamed(int fd, int folderFd, const char *name) {
#ifdef AT_EMPTY_PATH
  const bool emptyPath = g_bEmptyPathLink.load(std::memory_order_relaxed);
  if (emptyPath) {
    if (::linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0)
      return 0;
    if (errno != ENOENT && errno != EPERM)
      return -1;
  }
#endif
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, folderFd, name, AT_SYMLINK_FOLLOW) != 0)
    return -1;
#ifdef AT_EMPTY_PATH
  // Only now is it known that the refusal was the missing capability, not a folder gone.
  if (emptyPath)
    g_bEmptyPathLink.store(false, std::memory_order_relaxed);
#endif
  return 0;
}

} // namespace

bool BodyFile::Open() {
  const std::string native = NativeText(m_strPath);
  const size_t slash = native.rfind('/');
  m_strName = slash == std::string::npos ? native : native.substr(slash + 1);
  if (m_strName.empty() || m_strName == "." || m_strName == "..")
    return Fail(native, EISDIR);
  m_bInjectFault = InjectFaultFor(Utf8ToPath(native));
  m_strNativeBase = m_strDownloadFolder.empty() ? std::string() : NativeText(m_strDownloadFolder);
  while (m_strNativeBase.size() > 1 && m_strNativeBase.back() == '/')
    m_strNativeBase.pop_back();
  m_strNativeFolder = slash == std::string::npos ? std::string() : native.substr(0, slash);
  if (m_strNativeFolder.empty() && slash == 0)
    m_strNativeFolder = "/";
  for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
    if (m_folderFd < 0 && !OpenTargetFolder())
      return false;
    // Unnamed where the file system allows it: a kill then leaves nothing at all behind.
    m_strTempName.clear();
#ifdef O_TMPFILE
    m_fd = ::openat(m_folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
    errno = EOPNOTSUPP;
#endif
    if (m_fd < 0 && errno != ENOENT) {
      m_strTempName = TemporaryBaseName();
      m_fd = ::openat(m_folderFd, m_strTempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                      0666);
    }
    if (m_fd >= 0)
      return true;
    const int error = errno;
    m_strTempName.clear();
    if (error == ENOENT && attempt == 0) {
      // The kept folder was removed meanwhile: walk down to it again.
      DropFolder();
      t_folderCache.Drop();
      continue;
    }
    if (error != EEXIST) // else a leftover of an earlier run with this name
      return Fail(native, error);
  }
  return Fail(native, EEXIST);
}

bool BodyFile::OpenTargetFolder() {
  DropFolder();
  m_folderFd = OpenFolder(m_strNativeBase, m_strNativeFolder, m_strReason, m_bMayBorrow,
                          m_bBorrowedFolder);
  return m_folderFd >= 0;
}

bool BodyFile::Write(const char *data, size_t count) {
  if (m_fd < 0 && !Open())
    return false;
  size_t done = 0;
  size_t limit = count;
  if (m_bInjectFault) {
    limit = count / 2;
    m_bInjectFault = false;
  }
  while (done < count) {
    if (done >= limit)
      return Fail(NativeText(m_strPath), ENOSPC);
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

std::string_view BodyFile::Map() {
  if (m_fd < 0 || m_nSize == 0)
    return {};
  if (m_pMap && m_nMapped == m_nSize)
    return {static_cast<const char *>(m_pMap), m_nMapped};
  Unmap();
  void *map = ::mmap(nullptr, static_cast<size_t>(m_nSize), PROT_READ, MAP_SHARED, m_fd, 0);
  if (map == MAP_FAILED)
    return {};
  // Read once from front to back: pages behind the scan may go again.
  (void)::madvise(map, static_cast<size_t>(m_nSize), MADV_SEQUENTIAL);
  m_pMap = map;
  m_nMapped = static_cast<size_t>(m_nSize);
  return {static_cast<const char *>(m_pMap), m_nMapped};
}

void BodyFile::Unmap() {
  if (m_pMap)
    ::munmap(m_pMap, m_nMapped);
  m_pMap = nullptr;
  m_nMapped = 0;
}

bool BodyFile::Commit() {
  if (m_fd < 0 && !Write(nullptr, 0))
    return false;
  Unmap();
  const char *name = m_strName.c_str();
  if (m_strTempName.empty()) {
    // A free name takes the unnamed file in one step; a taken one is replaced by way of a
    // temporary name, since a link never replaces a name.
    int linked = LinkUnnamed(m_fd, m_folderFd, name);
    if (linked != 0 && errno == ENOENT) {
      // The folder went while the body was written: the file is linked into it made again.
      DropFolder();
      t_folderCache.Drop();
      if (!OpenTargetFolder())
        return Fail(NativeText(m_strPath), ENOENT);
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
    if (errno != EEXIST)
      return Fail(NativeText(m_strPath), errno);
    for (int attempt = 0; attempt < 16 && m_strTempName.empty(); ++attempt) {
      std::string temp = TemporaryBaseName();
      if (LinkUnnamed(m_fd, m_folderFd, temp.c_str()) == 0)
        m_strTempName = std::move(temp);
      else if (errno != EEXIST)
        return Fail(NativeText(m_strPath), errno);
    }
    if (m_strTempName.empty())
      return Fail(NativeText(m_strPath), EEXIST);
  }
  // A delayed write error (network file systems, quotas) shows up here.
  const int closed = ::close(m_fd);
  m_fd = -1;
  if (closed != 0)
    return Fail(NativeText(m_strPath), errno);
  if (::renameat(m_folderFd, m_strTempName.c_str(), m_folderFd, name) != 0)
    return Fail(NativeText(m_strPath), errno);
  m_strTempName.clear();
  DropFolder();
  return true;
}

void BodyFile::DropFolder() {
  if (m_folderFd >= 0 && !m_bBorrowedFolder)
    ::close(m_folderFd);
  m_folderFd = -1;
  m_bBorrowedFolder = false;
}

void BodyFile::Discard() {
  Unmap();
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
  if (m_folderFd >= 0 && !m_strTempName.empty())
    (void)::unlinkat(m_folderFd, m_strTempName.c_str(), 0);
  m_strTempName.clear();
  DropFolder();
}
#endif

bool ReplaceFileContents(const std::filesystem::path &target, const std::string &data) {
#ifdef _WIN32
  return WriteFileContents(target, data, InjectFaultFor(target)) == WriteResult::Written;
#else
  BodyFile file(std::string(), PathToUtf8(target.parent_path()), PathToUtf8(target));
  return file.Write(data.data(), data.size()) && file.Commit();
#endif
}

bool SaveFile(CDownloadItem &item, CSession &session, const std::string &folder,
              const std::string &path, std::string &body, BodyFile *spilled) {
  bool written = false;
  std::string reason;
  try {
    const std::string data = std::move(body);
    body = std::string();
#ifdef _WIN32
    (void)spilled;
    const std::filesystem::path target = ToNativePath(path);
    const bool injectFault = InjectFaultFor(target);
    WriteResult result = WriteFileContents(target, data, injectFault);
    if (result == WriteResult::NoFolder) {
      (void)CreateFolderPath(folder);
      result = WriteFileContents(target, data, injectFault);
    }
    written = result == WriteResult::Written;
    if (!written)
      reason = ErrorText(PathToUtf8(target), errno);
#else
    if (spilled && spilled->Active()) {
      written = spilled->Commit();
      reason = spilled->Reason();
    } else {
      BodyFile file(spilled ? spilled->m_strDownloadFolder : DownloadFolder(session), folder, path);
      // Made and committed here, with no other file between: the worker's kept folder will do.
      file.m_bMayBorrow = true;
      written = file.Write(data.data(), data.size()) && file.Commit();
      reason = file.Reason();
    }
#endif
  } catch (...) {
    written = false; // a path the file system library refuses, or no memory for it
    if (reason.empty())
      reason = path;
  }
  if (!written) {
    item.SetOutcome(session, ItemFailed, IDS_WRITE_FAILED, reason);
    return false;
  }
  return true;
}
