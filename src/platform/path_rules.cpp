#include "platform/path_rules.h"

#include "platform/ascii.h"

namespace {

// A separator at i that ends a root: the first character of the path, or the one after a drive
// letter's colon.
bool IsRootSeparator(const std::string& path, size_t i) {
  return i == 0 || (i == 2 && path[1] == ':');
}

}  // namespace

bool IsPathSeparator(char c, const PathRules& rules) {
  return c == '/' || (rules.backslashSeparates && c == '\\');
}

bool SamePathChar(char a, char b, const PathRules& rules) {
  if (IsPathSeparator(a, rules) && IsPathSeparator(b, rules)) return true;
  return rules.ignoreCase ? AsciiLowerChar(a) == AsciiLowerChar(b) : a == b;
}

PathRules WindowsPathRules() { return {true, true, '\\'}; }
PathRules PosixPathRules() { return {false, false, '/'}; }
PathRules NativePathRules() {
#ifdef _WIN32
  return WindowsPathRules();
#else
  return PosixPathRules();
#endif
}

std::string PathCommonPrefix(const std::string& a, const std::string& b, const PathRules& rules) {
  size_t common = 0;  // length of the shared prefix that ends on a component boundary
  size_t i = 0;
  for (; i < a.size() && i < b.size() && SamePathChar(a[i], b[i], rules); ++i) {
    if (IsPathSeparator(a[i], rules)) common = IsRootSeparator(a, i) ? i + 1 : i;
  }
  // Both components end here: one path ends, the other ends too or goes on with a separator.
  const bool aEnds = i == a.size() || IsPathSeparator(a[i], rules);
  const bool bEnds = i == b.size() || IsPathSeparator(b[i], rules);
  if (i > 0 && aEnds && bEnds && !IsPathSeparator(a[i - 1], rules)) common = i;
  return a.substr(0, common);
}
