#include "settings/filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/system.h"
#include "support/sandbox.h"
#include "support/wildcard_reference.h"

namespace {

// The plain backtracking matcher the fast one must agree with.
bool ReferenceMatch(const char* t, const char* p) { return support::ReferenceWildcardMatch(t, p); }

// Copies into a heap block of exactly the text's size, so reading past the end is caught by ASan.
class Exact {
 public:
  explicit Exact(const std::string& s)
      : m_size(s.size()), m_data(new char[s.size() ? s.size() : 1]) {
    std::memcpy(m_data.get(), s.data(), s.size());
  }
  std::string_view View() const { return {m_data.get(), m_size}; }

 private:
  size_t m_size;
  std::unique_ptr<char[]> m_data;
};

bool Match(const std::string& text, const std::string& pattern) {
  return WildcardMatch(Exact(text).View(), Exact(pattern).View());
}

struct MatchCase {
  std::string text;
  std::string pattern;
  bool expected;
};

TEST(WildcardMatchTest, Cases) {
  const MatchCase cases[] = {
      {"img0042.jpg", "*[0-9]*", true},
      {"image.jpg", "*[0-9]*", false},
      {"a/x250/b", "*x250*", true},
      {"a/x25/0", "*x250*", false},
      {"http://h/page/2", "*/page/*", true},
      {"http://h/pages/2", "*/page/*", false},
      // a match of a prefix is a match; a trailing '*' changes nothing
      {"abc", "abc", true},
      {"abcdef", "abc", true},
      {"xabc", "abc", false},
      {"ab", "abc", false},
      {"abcdef", "abc*", true},
      {"xxabc", "*abc", true},
      {"xxabcyy", "*abc", true},
      {"xxab", "*abc", false},
      {"", "", true},
      {"anything", "", true},
      {"", "*", true},
      {"anything", "*", true},
      {"", "**", true},
      {"", "?", false},
      {"a", "?", true},
      {"ab", "a?c", false},
      {"abc", "a?c", true},
      // case-sensitive, bytes of 0x80 and above are plain bytes
      {"Photo.JPG", "*.jpg", false},
      {"Photo.jpg", "*.jpg", true},
      {"caf\xC3\xA9", "caf\xC3\xA9", true},
      {"caf\xC3\xA9", "caf\xC3\x89", false},
      {"\xC3\xA9", "??", true},  // one '?' per byte, also of a multi-byte character
      {"\xC3\xA9", "?", true},
      {"\xC3", "??", false},
      // classes
      {"a", "[]", false},
      {"]", "[]", false},
      {"]", "[]]", false},
      {"-", "[-]", false},
      {"0", "[-]", false},
      {"0", "[-9]", true},
      {"5", "[-9]", true},
      {"9", "[-9]", true},
      {"-", "[-9]", false},
      {"a", "[-9]", false},
      {"a", "[a-]", true},
      {"-", "[a-]", false},
      {"b", "[a-]", false},
      {"z", "[z-a]", true},
      {"a", "[z-a]", true},
      {"m", "[z-a]", false},
      {"!", "[!a]", true},  // no negation
      {"b", "[!a]", false},
      {"^", "[^a]", true},
      {"c", "[a-ce]", true},
      {"d", "[a-ce]", false},
      {"e", "[a-ce]", true},
      {"d", "[a-c-e]", true},  // the second range starts at 'c'
      {"f", "[a-c-e]", false},
      {"b", "[abc]x", false},
      {"bx", "[abc]x", true},
      {"bx", "[a-]x", false},
      {"ax", "[a-]x", true},
      {"", "[a]", false},
      {"-", "[--]", true},  // '0'..'-' is empty, but the upper bound matches itself
      // ranges compare signed bytes: 0x80..0xFF lie below '0'
      {"\x90", "[\x80-\xFF]", true},
      {"\xFF", "[\x80-\xFF]", true},
      {"a", "[\x80-\xFF]", false},
      {"\x90", "[\x80-z]", true},
      {"a", "[\x80-z]", true},
      {"\x90", "[a-\xFF]", false},
      {"\xFF", "[a-\xFF]", true},  // only as the upper bound itself
      {"\x90", "[-9]", false},
      {"\xC3\xA9", "[\xC3][\xA9]", true},
      // unclosed classes stop at the end of the pattern: a member matched before the end makes
      // the element match and ends the pattern
      {"x", "[", false},
      {"x", "*[", false},
      {"a", "[a", true},
      {"ab", "[ab", true},
      {"b", "[ab", true},
      {"c", "[ab", false},
      {"b", "[a-", false},
      {"a", "[a-", true},
      {"b", "[a-c", true},
      {"xyzb", "*[b", true},
      {"", "[a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Match(c.text, c.pattern), c.expected)
        << "text '" << c.text << "' pattern '" << c.pattern << "'";
    EXPECT_EQ(ReferenceMatch(c.text.c_str(), c.pattern.c_str()), c.expected)
        << "reference: text '" << c.text << "' pattern '" << c.pattern << "'";
  }
}

TEST(WildcardMatchTest, NulEndsTextAndPattern) {
  using namespace std::string_literals;
  EXPECT_TRUE(WildcardMatch("ab\0cd"s, "ab"));
  EXPECT_FALSE(WildcardMatch("ab\0cd"s, "ab?"));
  EXPECT_FALSE(WildcardMatch("ab\0cd"s, "*cd"));
  EXPECT_TRUE(WildcardMatch("abxyz", "ab\0q"s));
  EXPECT_TRUE(WildcardMatch("ab", "ab\0?"s));
  EXPECT_FALSE(WildcardMatch("b", "[a\0b]"s));
}

TEST(WildcardMatchTest, AgreesWithTheBacktrackingMatcher) {
  // Small alphabets make every special character and the signed-byte ranges meet often.
  const std::string patternAlphabet = "ab0-*?[]\x90";
  const std::string textAlphabet = "ab0-]\x90";
  std::mt19937 rng(20240607);
  auto randomString = [&](const std::string& alphabet, size_t maxLen) {
    std::string s(std::uniform_int_distribution<size_t>(0, maxLen)(rng), ' ');
    for (char& c : s)
      c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    return s;
  };
  int matches = 0;
  int mismatches = 0;
  for (int n = 0; n < 200000 && mismatches < 10; ++n) {
    const std::string pattern = randomString(patternAlphabet, 9);
    const std::string text = randomString(textAlphabet, 10);
    const bool expected = ReferenceMatch(text.c_str(), pattern.c_str());
    matches += expected;
    if (Match(text, pattern) != expected) {
      ++mismatches;
      ADD_FAILURE() << "text '" << text << "' pattern '" << pattern << "' expected " << expected;
    }
  }
  // Both answers must be common, or the comparison proves little.
  EXPECT_GT(matches, 20000);
  EXPECT_LT(matches, 180000);
}

TEST(WildcardMatchTest, LongTextWithManyStars) {
  const std::string pattern = "*a*b*c*d*e*f*g*h*i*j*k*l*";
  std::string late(1988, 'z');
  late += "abcdefghijkl";  // the last letters arrive only at the very end
  std::string missing;
  while (missing.size() < 2000) missing += "abcdefghijk";  // every letter but 'l', many times
  missing.resize(2000);
  EXPECT_TRUE(Match(late, pattern));
  EXPECT_FALSE(Match(missing, pattern));
  EXPECT_TRUE(Match(missing + "l", pattern));
  EXPECT_FALSE(Match(std::string(2000, 'z'), pattern));
}

TEST(FilterListTest, MatchFilterList) {
  struct Case {
    const char* text;
    const char* list;
    bool expected;
  } const cases[] = {
      {"Photo.JPG", "*.jpg", true},  // both sides lower-cased
      {"photo.jpg", "*.JPG", true},
      {"anything", ";*gallery*", true},  // an empty item matches every text
      {"", ";*gallery*", true},
      {"anything", "*gallery*;", false},  // a trailing ';' adds no item
      {"my/Gallery/1", "*gallery*;", true},
      {"anything", "*a;;*b", true},
      {"anything", "", false},
      {"", "", false},
      {"xb", "*a; *b", false},  // blanks belong to the pattern
      {" xb", "*a; *b", true},
      {"xa", "*a; *b", true},
      {"b", "x;y;b", true},
      {"c", "x;y;b", false},
      // only ASCII letters are lower-cased
      {"CAF\xC3\x89", "caf\xC3\x89", true},
      {"caf\xC3\x89", "caf\xC3\xA9", false},
      {"\xC4", "\xE4", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchFilterList(c.text, c.list), c.expected)
        << "'" << c.text << "' in '" << c.list << "'";
  }
}

TEST(FilterListTest, HasListedExtension) {
  struct Case {
    const char* url;
    const char* list;
    int expected;  // with 7 as the result for no extension
  } const cases[] = {
      {"http://host/photos/IMG01.JPG", "mp3;jpg", 1},
      {"http://host/photos/img01.jpg", "MP3;JPG", 1},
      {"http://host/photos/img01.jpeg", "mp3;jpg", 0},
      {"http://host/index.php?x=1#top", "htm;php", 1},
      {"http://host/index.php#top?x=1", "php", 1},
      {"http://host/dir/", "mp3;jpg", 7},
      {"http://host/a.b/file", "b", 7},
      {"http://host/file.", "jpg;gif", 0},
      {"http://host/file.", "jpg;", 0},  // a trailing ';' is no empty item
      {"http://host/file.", ";jpg", 1},
      {"http://host/file.", "jpg;;gif", 1},
      {"http://host/page.php?u=a/b.jpg", "jpg", 1},  // the last '/' is searched in the query too
      {"http://host/page.php?u=a/b.jpg", "php", 0},
      {"http://www.host.com", "com", 1},
      {"http://www.host.com", "html", 0},
      {"http://host/x.tar.gz", "tar", 0},
      {"http://host/x.tar.gz", "gz", 1},
      {"http://host/x.JP\xC3\x89", "jp\xC3\xA9", 0},  // bytes of 0x80 and above stay as they are
      {"http://host/x.JP\xC3\x89", "jp\xC3\x89", 1},
      {"", "jpg", 7},
      {"http://host/x.jpg", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasListedExtension(c.url, c.list, 7), c.expected)
        << c.url << " in '" << c.list << "'";
  }
}

TEST(FilterListTest, TakeListItem) {
  struct Case {
    const char* list;
    char separator;
    const char* item;
    const char* rest;
  } const cases[] = {
      {"a;b;c", ';', "a", "b;c"}, {"a", ';', "a", ""},
      {";b", ';', "", "b"},       {"a;", ';', "a", ""},
      {"", ';', "", ""},          {";", ';', "", ""},
      {"a b;c", ';', "a b", "c"}, {"a\\b\\c", '\\', "a", "b\\c"},
      {"a;b", '\\', "a;b", ""},
  };
  for (const auto& c : cases) {
    std::string list = c.list;
    EXPECT_EQ(TakeListItem(list, c.separator), c.item) << c.list;
    EXPECT_EQ(list, c.rest) << c.list;
  }
}

TEST(FilterListTest, AsciiLower) {
  EXPECT_EQ(AsciiLower("AbZ@[`{09"), "abz@[`{09");
  EXPECT_EQ(AsciiLower("\xC3\x89\xC4\xD6"), "\xC3\x89\xC4\xD6");
}

class FolderPathTest : public SandboxedTest {};

TEST_F(FolderPathTest, ShortPathsCreateNothing) {
  for (const char* path : {"", "/", "C:\\", "/ab", "abc"}) {
    EXPECT_EQ(CreateFolderPath(path), -100) << path;
  }
  EXPECT_FALSE(std::filesystem::exists("abc"));
}

TEST_F(FolderPathTest, CreatesEveryLevel) {
  const std::string root = m_sandbox.Str();
  std::string backslashed = root;
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  struct Case {
    std::string path;
    std::filesystem::path created;
    bool existsBefore;
  } const cases[] = {
      {root + "/a/b/c", m_sandbox.Path() / "a" / "b" / "c", false},
      {root + "/d/e/f/", m_sandbox.Path() / "d" / "e" / "f", false},
      {backslashed + "\\site\\images\\x\\", m_sandbox.Path() / "site" / "images" / "x", false},
      {root + "/g\\h/i", m_sandbox.Path() / "g" / "h" / "i", false},
      {root + "/a/b/c", m_sandbox.Path() / "a" / "b" / "c", true},  // existing levels are no error
  };
  for (const auto& c : cases) {
    ASSERT_EQ(std::filesystem::exists(c.created), c.existsBefore) << c.path;
    EXPECT_EQ(CreateFolderPath(c.path), 0) << c.path;
    EXPECT_TRUE(std::filesystem::is_directory(c.created)) << c.path;
  }
}

TEST_F(FolderPathTest, FileInTheWay) {
  m_sandbox.Write("plain", "not a folder");
  EXPECT_EQ(CreateFolderPath(m_sandbox.Str() + "/plain/sub/deeper"), -31);
  EXPECT_TRUE(std::filesystem::is_regular_file(m_sandbox.Path() / "plain"));
}

TEST_F(FolderPathTest, FileExists) {
  m_sandbox.Write("dir/file.txt", "x");
  // MinGW's C++ library makes no symbolic links on Windows: there the case is left out.
  std::error_code noLink;
  std::filesystem::create_symlink(m_sandbox.Path() / "nowhere", m_sandbox.Path() / "dangling",
                                  noLink);
  ASSERT_TRUE(!noLink || kWindowsSystem) << noLink.message();
  const std::string root = m_sandbox.Str();
  EXPECT_TRUE(FileExists(root + "/dir/file.txt"));
  EXPECT_TRUE(FileExists(root + "\\dir\\file.txt"));
  EXPECT_TRUE(FileExists(root + "/dir"));
  if (!noLink) {
    EXPECT_TRUE(FileExists(root + "/dangling"));  // the name is taken
  }
  EXPECT_FALSE(FileExists(root + "/dir/other.txt"));
  EXPECT_FALSE(FileExists(root + "/missing/file.txt"));
  EXPECT_FALSE(FileExists(""));
}

}  // namespace
