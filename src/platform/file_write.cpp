/*
 * Makes and recognises the hidden names of unfinished output, and sets up an OutputFile's name and
 * partial state. Temporary names carry a process ID and a counter, partial names a 64-bit key and
 * an optional number. Each recogniser parses its maker's format, so the two must change together.
 */
#include "platform/file_write.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

namespace {

// Lower case only, as the %x and %llx formats write it.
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
  // Threads need distinct numbers here, not an ordering of other memory, so a relaxed increment is
  // enough.
  const uint64_t n = s_nCounter.fetch_add(1, std::memory_order_relaxed);
  char name[64];
  // Process 0x1a2b with counter 2 gets ".ng1a2b-2.part".
  std::snprintf(name, sizeof name, ".ng%x-%llx.part", processId,
                static_cast<unsigned long long>(n));
  return name;
}

}  // namespace file_write_detail

bool IsTemporaryFileName(std::string_view name, long& pid) {
  constexpr std::string_view kHead = ".ng";
  constexpr std::string_view kTail = ".part";
  // The 3 is the shortest middle part, a digit on each side of the dash; the length test also
  // keeps the substr calls below in range.
  if (name.size() < kHead.size() + 3 + kTail.size() || name.substr(0, 3) != kHead ||
      name.substr(name.size() - kTail.size()) != kTail)
    return false;
  const std::string_view middle = name.substr(3, name.size() - 3 - kTail.size());
  const size_t dash = middle.find('-');
  // A process ID of 32 bits prints as at most 8 hex digits, so the dash can stand no later than
  // index 8.
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == middle.size() || dash > 8)
    return false;
  long value = 0;
  for (size_t i = 0; i < middle.size(); ++i) {
    // Only the first dash is skipped; a second one fails the digit test. Digits after the dash are
    // checked but do not enter the value: "1a-2" yields 26.
    if (i == dash) continue;
    if (!IsHexDigit(middle[i])) return false;
    if (i < dash) value = value * 16 + (middle[i] <= '9' ? middle[i] - '0' : middle[i] - 'a' + 10);
  }
  // Written only on success, so a refused name leaves the caller's pid as it was.
  pid = value;
  return true;
}

std::string PartialFileName(uint64_t key, unsigned n) {
  char name[64];
  // Number 0 is the plain name without a suffix, which is why the recogniser refuses "-0".
  if (n == 0)
    std::snprintf(name, sizeof name, ".%016llx.ngpartial", static_cast<unsigned long long>(key));
  else
    std::snprintf(name, sizeof name, ".%016llx-%x.ngpartial", static_cast<unsigned long long>(key),
                  n);
  return name;
}

bool IsPartialFileName(std::string_view name) {
  constexpr std::string_view kTail = ".ngpartial";
  constexpr size_t kKeyDigits = 16;
  // With this length assured, the middle part holds at least the 16 digits the loop indexes.
  if (name.size() < 1 + kKeyDigits + kTail.size() || name[0] != '.' ||
      name.substr(name.size() - kTail.size()) != kTail)
    return false;
  const std::string_view middle = name.substr(1, name.size() - 1 - kTail.size());
  for (size_t i = 0; i < kKeyDigits; ++i) {
    if (!IsHexDigit(middle[i])) return false;
  }
  if (middle.size() == kKeyDigits) return true;
  // "-<n>": n above 0, without leading zeros, at most 8 digits
  const std::string_view n = middle.substr(kKeyDigits);
  // The size counts the dash: 2 to 9 characters mean 1 to 8 digits.
  if (n.size() < 2 || n.size() > 9 || n[0] != '-' || n[1] == '0') return false;
  return std::all_of(n.begin() + 1, n.end(), IsHexDigit);
}

OutputFile::OutputFile(std::string base, std::string path, bool reuseThreadFolder,
                       WriteFaults* faults)
    : m_strBase(std::move(base)),
      m_strPath(std::move(path)),
      m_bMayBorrow(reuseThreadFolder),
      m_pFaults(faults) {}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Fail(const std::string& where, int error) {
  // Returning false lets a caller record the reason, discard and report failure in one statement.
  m_strReason = file_write_detail::ErrorText(where, error);
  Discard();
  return false;
}

void OutputFile::SetName(const std::string& name) {
  const size_t slash = m_strPath.find_last_of("\\/");
  // Either separator ends the folder, so "a\b/old" renamed to "new" becomes "a\b/new"; a path
  // without one becomes the bare name.
  m_strPath = (slash == std::string::npos ? std::string() : m_strPath.substr(0, slash + 1)) + name;
  if (!m_strName.empty()) m_strName = name;  // the opened file takes the name it commits under
}

void OutputFile::MakePartial(uint64_t key) {
  m_bPartial = true;
  m_bContinue = false;
  m_nPartialKey = key;
  // A name left by an earlier ContinuePartial must not carry over to a fresh partial file.
  m_strPartialName.clear();
}

void OutputFile::ContinuePartial(std::string name) {
  m_bPartial = true;
  m_bContinue = true;
  // The given name is used here in place of a key, and m_nPartialKey keeps its former value.
  m_strPartialName = std::move(name);
}
