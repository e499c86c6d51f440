/*
 * Builds the append stream from a raw descriptor, so that flags, mode and the cut to the kept
 * length are settled before stdio sees the file. Until fdopen succeeds, each failure after the
 * open must close the descriptor here.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/append_file.h"
#include "platform/file_write.h"

using file_write_detail::ErrorText;

std::FILE* OpenAppendFile(const std::string& path, uint64_t keep, std::string& error) {
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  if (keep == 0) flags |= O_CREAT | O_TRUNC;
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    error = ErrorText(path, errno);
    return nullptr;
  }
  if (keep > 0) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      // The text is made before close, which may change errno.
      error = ErrorText(path, errno);
      ::close(fd);
      return nullptr;
    }
    // With keep 100, an 80-byte file stops here; ftruncate would pad it with zero bytes.
    if (static_cast<uint64_t>(st.st_size) < keep) {
      error = path + ": shorter than the " + std::to_string(keep) + " bytes to keep";
      ::close(fd);
      return nullptr;
    }
    if (::ftruncate(fd, static_cast<off_t>(keep)) != 0) {
      error = ErrorText(path, errno);
      ::close(fd);
      return nullptr;
    }
  }
  std::FILE* file = ::fdopen(fd, "ab");
  if (!file) {
    error = ErrorText(path, errno);
    ::close(fd);
  }
  return file;
}

bool SyncAppendFile(std::FILE* file) {
  // fsync sees only what has left the stdio buffer, so the flush comes first.
  return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}
