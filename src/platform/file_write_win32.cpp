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

std::string_view OutputFile::Map() { return {}; }

void OutputFile::Unmap() {}

bool OutputFile::Commit() {
  if (!m_pStream && !Write(nullptr, 0)) return false;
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
  if (m_pStream) std::fclose(m_pStream);
  m_pStream = nullptr;
  if (!m_strTempName.empty()) {
    std::error_code ignored;
    std::filesystem::remove(Utf8ToPath(m_strTempName), ignored);
  }
  m_strTempName.clear();
}
