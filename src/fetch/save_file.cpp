#include "fetch/save_file.h"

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

void RemoveQuietly(const std::filesystem::path &path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

#ifdef _WIN32
// Creates the temporary file exclusively and writes all of data; false when anything failed.
bool WriteNew(const std::filesystem::path &temp, const std::string &data, bool &created) {
  FILE *file = _wfopen(temp.c_str(), L"wbx");
  if (!file)
    return false;
  created = true;
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size();
  ok &= std::fclose(file) == 0;
  return ok;
}
#else
bool WriteNew(const std::filesystem::path &temp, const std::string &data, bool &created) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  created = true;
  bool ok = true;
  size_t done = 0;
  while (ok && done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      ok = false; // disk full, file too large, I/O error
    }
  }
  // A delayed write error (network file systems, quotas) shows up here.
  ok &= ::close(fd) == 0;
  return ok;
}
#endif

} // namespace

bool ReplaceFileContents(const std::filesystem::path &target, const std::string &data) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path temp = TemporaryName(target);
    bool created = false;
    if (!WriteNew(temp, data, created)) {
      if (created) {
        RemoveQuietly(temp);
        return false;
      }
      if (errno == EEXIST)
        continue; // a leftover of an earlier run with this name
      return false;
    }
    std::error_code error;
    std::filesystem::rename(temp, target, error);
    if (error) {
      RemoveQuietly(temp);
      return false;
    }
    return true;
  }
  return false;
}

bool SaveFile(CDownloadItem &item, CSession &session, const std::string &folder,
              const std::string &path, std::string &body) {
  // Whether the folder could be made shows when the file is created in it.
  (void)CreateFolderPath(folder);
  bool written = false;
  try {
    const std::string data = std::move(body);
    body = std::string();
    written = ReplaceFileContents(ToNativePath(path), data);
  } catch (...) {
    written = false; // a path the file system library refuses, or no memory for it
  }
  if (!written) {
    item.SetOutcome(session, ItemFailed, IDS_WRITE_FAILED);
    return false;
  }
  return true;
}
