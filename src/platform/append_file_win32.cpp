/*
 * Does the same work through the Microsoft C runtime: a descriptor is opened and cut to length,
 * then wrapped in a stream that takes it over. Until _fdopen succeeds, each failure after the open
 * must close the descriptor here.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/append_file.h"
#include "platform/file_write.h"
#include "platform/paths.h"

using file_write_detail::ErrorText;

std::FILE* OpenAppendFile(const std::string& path, uint64_t keep, std::string& error) {
  const std::filesystem::path native = ToNativePath(path);
  // Binary mode stops newline translation, which would make file offsets differ from the bytes
  // written and counted in keep.
  int flags = _O_WRONLY | _O_APPEND | _O_BINARY | _O_NOINHERIT;
  if (keep == 0) flags |= _O_CREAT | _O_TRUNC;
  const int fd = _wopen(native.c_str(), flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    error = ErrorText(path, errno);
    return nullptr;
  }
  if (keep > 0) {
    const int64_t size = _filelengthi64(fd);
    if (size < 0) {
      error = ErrorText(path, errno);
      _close(fd);
      return nullptr;
    }
    // _chsize_s would lengthen a shorter file with zero bytes, so that case is refused first.
    if (static_cast<uint64_t>(size) < keep) {
      error = path + ": shorter than the " + std::to_string(keep) + " bytes to keep";
      _close(fd);
      return nullptr;
    }
    const errno_t cut = _chsize_s(fd, static_cast<int64_t>(keep));
    if (cut != 0) {
      // _chsize_s returns its error code, so that value is reported, not errno.
      error = ErrorText(path, cut);
      _close(fd);
      return nullptr;
    }
  }
  std::FILE* file = _fdopen(fd, "ab");
  if (!file) {
    error = ErrorText(path, errno);
    _close(fd);
  }
  return file;
}

bool SyncAppendFile(std::FILE* file) {
  return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}
