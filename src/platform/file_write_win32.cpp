#include <process.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/file_write.h"
#include "platform/paths.h"

using file_write_detail::ErrorText;
using file_write_detail::TemporaryBaseName;

// Here a file is written under its hidden temporary name as a stream and renamed over its path
// once complete; a long body stays in memory while it arrives.
bool OutputFile::Supported() { return false; }

bool OutputFile::Open() {
  const std::filesystem::path target = ToNativePath(m_strPath);
  m_bInjectFault = m_pFaults && m_pFaults->FailsWrite(target);
  if (m_bPartial) return OpenPartial(PathToUtf8(target));
  bool madeFolder = false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path temp =
        target.parent_path() / TemporaryBaseName(static_cast<unsigned>(_getpid()));
    m_pStream = _wfopen(temp.c_str(), L"wbx");
    if (m_pStream) {
      m_strTempName = PathToUtf8(temp);
      return true;
    }
    const int error = errno;
    if (error == EEXIST) continue;  // a leftover of an earlier run with this name
    if (error == ENOENT && !madeFolder) {
      // The folder is made only when the file cannot be made for want of it.
      std::error_code ignored;
      std::filesystem::create_directories(target.parent_path(), ignored);
      madeFolder = true;
      continue;
    }
    return Fail(PathToUtf8(target), error);
  }
  return Fail(PathToUtf8(target), EEXIST);
}

// A partial file is written under its hidden name from the start: what was written outlives a
// kill, and the rename at the end gives it its name.
bool OutputFile::OpenPartial(const std::string& where) {
  const std::filesystem::path folder = ToNativePath(m_strPath).parent_path();
  if (m_bContinue) {
    if (!IsPartialFileName(m_strPartialName)) return Fail(where, EINVAL);
    const std::filesystem::path file = folder / Utf8ToPath(m_strPartialName);
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)))
      return Fail(where, error ? ENOENT : EINVAL);
    m_pStream = _wfopen(file.c_str(), L"r+b");
    if (!m_pStream) return Fail(where, errno);
    if (_fseeki64(m_pStream, 0, SEEK_END) != 0) {
      const int seekError = errno;
      std::fclose(m_pStream);
      m_pStream = nullptr;
      return Fail(where, seekError);
    }
    m_nSize = static_cast<uint64_t>(_ftelli64(m_pStream));
    m_strTempName = PathToUtf8(file);
    return true;
  }
  bool madeFolder = false;
  for (unsigned n = 0; n < 16;) {
    m_strPartialName = PartialFileName(m_nPartialKey, n);
    const std::filesystem::path file = folder / Utf8ToPath(m_strPartialName);
    m_pStream = _wfopen(file.c_str(), L"wbx");
    if (m_pStream) {
      m_strTempName = PathToUtf8(file);
      return true;
    }
    const int error = errno;
    if (error == EEXIST) {
      ++n;  // another's partial body of this name
      continue;
    }
    if (error == ENOENT && !madeFolder) {
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
      madeFolder = true;
      continue;
    }
    return Fail(where, error);
  }
  return Fail(where, EEXIST);
}

int64_t OutputFile::ReadFront(char* buffer, size_t count) {
  if (!m_pStream || std::fflush(m_pStream) != 0 || _fseeki64(m_pStream, 0, SEEK_SET) != 0)
    return -1;
  const size_t n = std::fread(buffer, 1, count, m_pStream);
  const bool failed = std::ferror(m_pStream) != 0;
  // Written on at its end again.
  if (_fseeki64(m_pStream, 0, SEEK_END) != 0 || failed) return -1;
  return static_cast<int64_t>(n);
}

void OutputFile::Keep() {
  if (!m_bPartial || !m_pStream) return;
  std::fclose(m_pStream);
  m_pStream = nullptr;
  m_strTempName.clear();
  m_strMapCopy.clear();
}

bool OutputFile::OpenTargetFolder() { return true; }

bool OutputFile::Write(const char* data, size_t count) {
  if (!m_pStream && !Open()) return false;
  size_t size = count;
  if (m_bInjectFault) {
    size = count / 2;
    m_bInjectFault = false;
  }
  if (size != 0 && std::fwrite(data, 1, size, m_pStream) != size) return Fail(m_strPath, errno);
  m_nSize += size;
  if (size < count) return Fail(m_strPath, ENOSPC);
  return true;
}

// Nothing is mapped here: a copy is read (only a partial file is written while it arrives).
std::string_view OutputFile::Map() {
  if (!m_pStream || m_nSize == 0) return {};
  if (m_strMapCopy.size() == m_nSize) return m_strMapCopy;
  m_strMapCopy.resize(static_cast<size_t>(m_nSize));
  const int64_t n = ReadFront(m_strMapCopy.data(), m_strMapCopy.size());
  if (n != static_cast<int64_t>(m_nSize)) {
    std::string().swap(m_strMapCopy);
    return {};
  }
  return m_strMapCopy;
}

void OutputFile::Unmap() { std::string().swap(m_strMapCopy); }

bool OutputFile::Commit() {
  if (!m_pStream && !Write(nullptr, 0)) return false;
  Unmap();
  // A delayed write error shows up here.
  const int closed = std::fclose(m_pStream);
  m_pStream = nullptr;
  if (closed != 0) return Fail(m_strPath, errno);
  std::error_code error;
  std::filesystem::rename(Utf8ToPath(m_strTempName), ToNativePath(m_strPath), error);
  if (error) {
    m_strReason = m_strPath + ": " + error.message();
    Discard();
    return false;
  }
  m_strTempName.clear();
  return true;
}

void OutputFile::DropFolder() {}

void OutputFile::Discard() {
  Unmap();
  if (m_pStream) std::fclose(m_pStream);
  m_pStream = nullptr;
  if (!m_strTempName.empty()) {
    std::error_code ignored;
    std::filesystem::remove(Utf8ToPath(m_strTempName), ignored);
  }
  m_strTempName.clear();
  m_bPartial = false;
  m_bContinue = false;
  m_strPartialName.clear();
}
