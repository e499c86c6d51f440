// fuzz-links: settings
// fuzz-dict: wildcard
// WildcardMatch against the plain recursive backtracking matcher of the wildcard dialect, and
// MatchFilterList against that matcher applied item by item, for any pattern and text.
//
// Input: the first byte is the pattern's length (the rest of the input when shorter); the
// pattern follows, then the text. NUL bytes may stand anywhere: both sides end at their first.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "settings/filters.h"
#include "support/wildcard_reference.h"

namespace {

bool ReferenceMatch(const std::string& text, const std::string& pattern) {
  return support::ReferenceWildcardMatch(text, pattern);
}

std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Some item of the ';'-list matches: an empty list has no item, a trailing ';' adds none.
bool ReferenceListMatch(const std::string& text, const std::string& list) {
  const std::string lowText = Lowered(text);
  const std::string lowList = Lowered(list);
  size_t from = 0;
  while (from < lowList.size()) {
    size_t semi = lowList.find(';', from);
    if (semi == std::string::npos) semi = lowList.size();
    if (ReferenceMatch(lowText, lowList.substr(from, semi - from))) return true;
    from = semi + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsView(data, size);
  if (input.empty()) return 0;
  const size_t patternLength = std::min<size_t>(static_cast<unsigned char>(input[0]), size - 1);
  input.remove_prefix(1);
  const std::string pattern(input.substr(0, patternLength));
  const std::string text(input.substr(patternLength));

  // Exact-size copies of both, so that the matcher's reads past either end show under ASan.
  const std::vector<char> patternBytes(pattern.begin(), pattern.end());
  const std::vector<char> textBytes(text.begin(), text.end());
  const bool got = WildcardMatch(std::string_view(textBytes.data(), textBytes.size()),
                                 std::string_view(patternBytes.data(), patternBytes.size()));
  const bool expected = ReferenceMatch(text, pattern);
  FUZZ_CHECK(got == expected, "text", text, "pattern", pattern, "expected", expected);

  // The same pattern read as a filter list (items at ';', both sides lower-cased). Lists stop
  // at a NUL only inside WildcardMatch, so one is kept out of them.
  if (pattern.find('\0') == std::string::npos && text.find('\0') == std::string::npos) {
    const bool listGot = MatchFilterList(text, pattern);
    const bool listExpected = ReferenceListMatch(text, pattern);
    FUZZ_CHECK(listGot == listExpected, "text", text, "list", pattern, "expected", listExpected);
  }
  return 0;
}
