#include "platform/path_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(PathCommonPrefix, TakesWholeComponentsInTheFirstPathsSpelling) {
  const PathRules win = WindowsPathRules();
  const PathRules posix = PosixPathRules();
  EXPECT_EQ(PathCommonPrefix("C:\\Win\\desktop\\temp.txt", "c:\\win\\tray\\sample.txt", win),
            "C:\\Win");
  EXPECT_EQ(PathCommonPrefix("/a/b/", "/a/b", posix), "/a/b");
  EXPECT_EQ(PathCommonPrefix("/a/b", "/a/b", posix), "/a/b");
  EXPECT_EQ(PathCommonPrefix("/a/bc", "/a/b", posix), "/a");
  EXPECT_EQ(PathCommonPrefix("x", "y", posix), "");
  EXPECT_EQ(PathCommonPrefix("", "/a", posix), "");
}

}  // namespace
