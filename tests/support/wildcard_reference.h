// The wildcard dialect's plain backtracking matcher, element by element on C strings, kept as
// the reference that the fast matcher must agree with (in the tests and the fuzz target).
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace support {

// The reference matcher, element by element on C strings. Every '*' retries the rest of the
// pattern at each remaining text position; the answers of (text, pattern) position pairs are
// remembered so that a pattern of many stars stays quick enough to fuzz. That changes no answer:
// a try depends on nothing but the two positions.
class ReferenceMatcher {
 public:
  ReferenceMatcher(const char* text, const char* pattern)
      : m_text(text),
        m_pattern(pattern),
        m_textLength(std::strlen(text)),
        m_patternLength(std::strlen(pattern)),
        m_memo((m_textLength + 1) * (m_patternLength + 1), kUnknown) {}

  bool Match() { return Match(m_text, m_pattern); }

 private:
  static constexpr signed char kUnknown = -1;

  // p points just after '['. On a match, p is moved past the class (to its ']' + 1, or to the
  // end of the pattern when the class is never closed).
  static bool MatchClass(const char*& p, char c) {
    if (*p == ']') return false;  // an empty class
    char low = '0';               // a '-' that opens the class ranges from '0'
    for (;;) {
      const char m = *p;
      if (m == '\0' || m == ']') return false;
      if (m == '-') {
        const char high = p[1];
        if (high == '\0' || high == ']') return false;
        p += 2;
        if ((static_cast<signed char>(low) <= static_cast<signed char>(c) &&
             static_cast<signed char>(c) <= static_cast<signed char>(high)) ||
            c == high) {
          break;
        }
        low = high;
        continue;
      }
      ++p;
      if (c == m) break;
      low = m;
    }
    while (*p != '\0' && *p != ']') ++p;
    if (*p == ']') ++p;
    return true;
  }

  bool Match(const char* t, const char* p) {
    signed char& known = m_memo[static_cast<size_t>(t - m_text) * (m_patternLength + 1) +
                                static_cast<size_t>(p - m_pattern)];
    if (known == kUnknown) known = Try(t, p) ? 1 : 0;
    return known == 1;
  }

  bool Try(const char* t, const char* p) {
    if (*p == '\0') return true;
    if (*p == '*') {
      if (*t == '\0') return Match(t, p + 1);
      for (const char* s = t; *s != '\0'; ++s) {
        if (Match(s, p + 1)) return true;
      }
      return Match(t + std::strlen(t), p + 1);
    }
    if (*t == '\0') return false;
    if (*p == '?') return Match(t + 1, p + 1);
    if (*p == '[') {
      const char* after = p + 1;
      return MatchClass(after, *t) && Match(t + 1, after);
    }
    return *t == *p && Match(t + 1, p + 1);
  }

  const char* m_text;
  const char* m_pattern;
  size_t m_textLength;
  size_t m_patternLength;
  std::vector<signed char> m_memo;
};

inline bool ReferenceWildcardMatch(const std::string& text, const std::string& pattern) {
  return ReferenceMatcher(text.c_str(), pattern.c_str()).Match();
}

}  // namespace support
