#include "platform/file_write.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

namespace file_write_detail {

std::string ErrorText(const std::string& where, int error) {
  return where + ": " + std::error_code(error, std::generic_category()).message();
}

// A short hidden name, unique within this process and unlikely to meet another's: the target's
// own name may already be at the file system's length limit, so nothing is appended to it.
std::string TemporaryBaseName(unsigned processId) {
  static std::atomic<uint64_t> s_nCounter{0};
  const uint64_t n = s_nCounter.fetch_add(1, std::memory_order_relaxed);
  char name[64];
  std::snprintf(name, sizeof name, ".ng%x-%llx.part", processId,
                static_cast<unsigned long long>(n));
  return name;
}

}  // namespace file_write_detail

bool IsTemporaryFileName(std::string_view name, long& pid) {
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
    if (i == dash) continue;
    if (!IsHexDigit(middle[i])) return false;
    if (i < dash) value = value * 16 + (middle[i] <= '9' ? middle[i] - '0' : middle[i] - 'a' + 10);
  }
  pid = value;
  return true;
}

OutputFile::OutputFile(std::string base, std::string path, bool reuseThreadFolder,
                       WriteFaults* faults)
    : m_strBase(std::move(base)),
      m_strPath(std::move(path)),
      m_bMayBorrow(reuseThreadFolder),
      m_pFaults(faults) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Fail(const std::string& where, int error) {
  m_strReason = file_write_detail::ErrorText(where, error);
  Discard();
  return false;
}

void OutputFile::SetName(const std::string& name) {
  const size_t slash = m_strPath.find_last_of("\\/");
  m_strPath = (slash == std::string::npos ? std::string() : m_strPath.substr(0, slash + 1)) + name;
  if (!m_strName.empty()) m_strName = name;  // the opened file takes the name it commits under
}

bool IsPartialFileName(std::string_view name) {
  constexpr std::string_view kSuffix = ".ngpartial";
  if (name.size() != 1 + 16 + kSuffix.size() || name.front() != '.') return false;
  if (name.substr(17) != kSuffix) return false;
  return std::all_of(name.begin() + 1, name.begin() + 17,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
