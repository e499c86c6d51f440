// How paths are compared and written on one system or the other, for rules that work on path
// texts (suggestions, completions) rather than on the file system itself.
#pragma once

#include <string>

// How paths are compared and written: on Windows '\' and '/' both separate and components
// compare without regard to case; on POSIX only '/' separates and components compare exactly,
// since the file system tells 'Photos' from 'photos'.
struct PathRules {
  bool ignoreCase;
  bool backslashSeparates;
  char separator;  // the one added when a separator is missing
};
PathRules WindowsPathRules();
PathRules PosixPathRules();
PathRules NativePathRules();

// The longest run of whole leading components that a and b share, in a's spelling; a root ("/",
// "C:\") is a component of its own and keeps its separator. Empty when they share none.
std::string PathCommonPrefix(const std::string& a, const std::string& b, const PathRules& rules);

bool IsPathSeparator(char c, const PathRules& rules);
// Two characters of a path as the rules compare them: any two separators are alike.
bool SamePathChar(char a, char b, const PathRules& rules);
