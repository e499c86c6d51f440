#include "settings/filters.h"

#include <filesystem>
#include <system_error>

#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/system.h"

namespace {

std::string_view UntilNul(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Tests byte c against the class that starts just after a '['. Returns the index after the
// closing ']' when a member matches, npos when none does. A class left open at the end of the
// pattern matches nothing unless a member matched before the end; then the pattern is over.
size_t MatchClass(std::string_view pattern, size_t pos, unsigned char c) {
  const signed char sc = static_cast<signed char>(c);
  if (pos < pattern.size() && pattern[pos] == ']') return std::string_view::npos;  // empty class
  char previous = '0';  // the lower bound of a range that opens the class
  bool matched = false;
  size_t k = pos;
  while (k < pattern.size() && !matched) {
    const char ch = pattern[k];
    if (ch == ']') return std::string_view::npos;
    if (ch == '-') {
      if (k + 1 >= pattern.size() || pattern[k + 1] == ']') return std::string_view::npos;
      const char upper = pattern[k + 1];
      matched =
          (static_cast<signed char>(previous) <= sc && sc <= static_cast<signed char>(upper)) ||
          static_cast<char>(c) == upper;
      previous = upper;
      k += 2;
    } else {
      matched = static_cast<char>(c) == ch;
      previous = ch;
      ++k;
    }
  }
  if (!matched) return std::string_view::npos;
  size_t close = pattern.find(']', k);
  return close == std::string_view::npos ? pattern.size() : close + 1;
}

// The pattern element at j against byte c: the index after the element, or npos.
size_t MatchElement(std::string_view pattern, size_t j, unsigned char c) {
  const char p = pattern[j];
  if (p == '?') return j + 1;
  if (p == '[') return MatchClass(pattern, j + 1, c);
  return static_cast<char>(c) == p ? j + 1 : std::string_view::npos;
}

}  // namespace

// Every element other than '*' consumes exactly one byte and whether it matches depends on that
// byte alone, so a failed try only ever needs to go back to the most recent '*': letting an
// earlier '*' absorb more text cannot help where the later one could not. This gives the answers
// of the plain backtracking matcher at a cost of text length times pattern length at worst.
bool WildcardMatch(std::string_view textIn, std::string_view patternIn) {
  const std::string_view text = UntilNul(textIn);
  const std::string_view pattern = UntilNul(patternIn);
  size_t i = 0;
  size_t j = 0;
  size_t starPattern = std::string_view::npos;
  size_t starText = 0;
  for (;;) {
    if (j == pattern.size()) return true;  // a match of a prefix is a match
    if (pattern[j] == '*') {
      starPattern = ++j;
      starText = i;
      continue;
    }
    if (i < text.size()) {
      size_t next = MatchElement(pattern, j, static_cast<unsigned char>(text[i]));
      if (next != std::string_view::npos) {
        j = next;
        ++i;
        continue;
      }
    }
    if (starPattern == std::string_view::npos || starText >= text.size()) return false;
    i = ++starText;
    j = starPattern;
  }
}

std::string AsciiLower(std::string text) {
  for (char& c : text) c = AsciiLowerChar(c);
  return text;
}

std::string TakeListItem(std::string& list, char separator) {
  size_t at = list.find(separator);
  std::string item;
  if (at == std::string::npos) {
    item.swap(list);
  } else {
    item = list.substr(0, at);
    list.erase(0, at + 1);
  }
  return item;
}

bool MatchFilterList(std::string text, std::string list) {
  text = AsciiLower(std::move(text));
  list = AsciiLower(std::move(list));
  while (!list.empty()) {
    if (WildcardMatch(text, TakeListItem(list, ';'))) return true;
  }
  return false;
}

// Works on views of the arguments: the crawler asks this for every link it sees, so it neither
// copies nor lower-cases the strings; the comparison ignores ASCII case instead.
int HasListedExtension(std::string_view url, std::string_view list, int whenNoExtension) {
  std::string_view name = url;
  size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  for (char cut : {'?', '#'}) {
    size_t at = name.find(cut);
    if (at != std::string_view::npos) name = name.substr(0, at);
  }
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return whenNoExtension;
  const std::string_view extension = name.substr(dot + 1);
  std::string_view rest = list;
  while (!rest.empty()) {
    size_t end = rest.find(';');
    std::string_view item = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (EqualsIgnoringAsciiCase(item, extension)) return 1;
  }
  return 0;
}

int CreateFolderPath(const std::string& path) {
  if (path.size() <= 3) return -100;
  constexpr char kSeparator = kWindowsSystem ? '\\' : '/';
  std::string rest = path;
  // Both separators divide items, as the system's own folder calls take either on Windows; '\'
  // inside a name cannot come from the mapping elsewhere.
  for (char& c : rest) {
    if (c == '\\' || c == '/') c = kSeparator;
  }
  std::string built;
  while (!rest.empty()) {
    built += TakeListItem(rest, kSeparator);
    if (built.size() > 2) {
      std::error_code ignored;
      std::filesystem::create_directory(ToNativePath(built), ignored);
    }
    if (built.empty() || built.back() != kSeparator) built += kSeparator;
  }
  if (!built.empty()) built.pop_back();
  return FileExists(built) ? 0 : -31;
}

// A plain existence test: wildcard characters are ordinary name bytes on this side, and a link
// that points nowhere still occupies its name.
bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  return std::filesystem::symlink_status(ToNativePath(path), error).type() !=
             std::filesystem::file_type::not_found &&
         !error;
}
