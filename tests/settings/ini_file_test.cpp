#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "platform/paths.h"
#include "platform/system.h"
#include "settings/filters.h"
#include "support/posix_env.h"
#include "support/sandbox.h"

namespace {

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(IniFileTest, ReaderRules) {
  const std::string longValue = Repeat("x", 300);
  const std::string longUtf8 = "a" + Repeat("\xC3\xA9", 150);  // 301 bytes
  struct Case {
    std::string text;
    const char* section;
    const char* key;
    std::string string;  // GetString with the default "<def>"
    int32_t integer;     // GetInt with the default -1
  } const cases[] = {
      // names compare without regard to case
      {"[Site.COM]\nLevel=3\n", "site.com", "LEVEL", "3", 3},
      // the first of duplicate keys wins
      {"[s]\nk=1\nk=2\n", "s", "k", "1", 1},
      {"[s]\nk=1\nK=2\n", "s", "k", "1", 1},
      // the first of duplicate sections is used, the second one's keys are ignored
      {"[s]\na=1\n[t]\nx=0\n[S]\na=2\nb=3\n", "s", "a", "1", 1},
      {"[s]\na=1\n[t]\nx=0\n[S]\na=2\nb=3\n", "s", "b", "<def>", -1},
      {"[s]\na=1\n[t]\nx=0\n[S]\na=2\nb=3\n", "t", "x", "0", 0},
      // names and values trimmed
      {"[s]\n  k  =   v w \t \n", "s", "k", "v w", 0},
      {"  [ s ]  \nk=1\n", "s", "k", "1", 1},
      // one pair of enclosing quotes removed
      {"[s]\nk=\"quoted value\"\n", "s", "k", "quoted value", 0},
      {"[s]\nk='single'\n", "s", "k", "single", 0},
      {"[s]\nk=\"\"twice\"\"\n", "s", "k", "\"twice\"", 0},
      {"[s]\nk=\"open\n", "s", "k", "\"open", 0},
      {"[s]\nk=\"42\"\n", "s", "k", "42", 42},
      {"[s]\nk=\" padded \"\n", "s", "k", " padded ", 0},
      // ';' inside a value belongs to it; a comment is a line starting with ';'
      {"[s]\nk=*a*;*b* ; c\n", "s", "k", "*a*;*b* ; c", 0},
      {"[s]\nk=12;x\n", "s", "k", "12;x", 12},
      {"[s]\n;k=1\nk=2\n", "s", "k", "2", 2},
      {";[s]\nk=1\n", "s", "k", "<def>", -1},
      {"[s]\nk=a=b\n", "s", "k", "a=b", 0},
      // no continuation lines
      {"[s]\nk=a\\\nb=c\n", "s", "k", "a\\", 0},
      {"[s]\nk=a\\\nb=c\n", "s", "b", "c", 0},
      {"[s]\nk=a\n  b\n", "s", "k", "a", 0},
      // at most 198 bytes of a value, however long the line
      {"[s]\nk=" + longValue + "\n", "s", "k", longValue.substr(0, 198), 0},
      {"[s]\nk=" + longUtf8 + "\n", "s", "k", longUtf8.substr(0, 198), 0},
      {"[s]\nk=\"" + longValue + "\"\n", "s", "k", longValue.substr(0, 198), 0},
      // integers from their leading digits; 'abc' and '' give 0, a missing key the default
      {"[s]\nk=42abc\n", "s", "k", "42abc", 42},
      {"[s]\nk=abc\n", "s", "k", "abc", 0},
      {"[s]\nk=\n", "s", "k", "", 0},
      {"[s]\nk= 7 \n", "s", "k", "7", 7},
      {"[s]\nk=1\n", "s", "missing", "<def>", -1},
      {"[s]\nk=1\n", "other", "k", "<def>", -1},
      // lines outside any section and lines without '=' are ignored
      {"k=1\n[s]\nj=2\n", "s", "k", "<def>", -1},
      {"[s]\njunk line\nk=5\n", "s", "k", "5", 5},
      // a byte-order mark at the start is skipped; CRLF line ends
      {"\xEF\xBB\xBF[s]\nk=1\n", "s", "k", "1", 1},
      {"[s]\r\nk=v\r\nj=2\r\n", "s", "k", "v", 0},
      {"[s]\r\nk=v\r\nj=2\r\n", "s", "j", "2", 2},
      {"[s]\nk=last", "s", "k", "last", 0},
  };
  for (const auto& c : cases) {
    const IniFile ini = IniFile::Parse(c.text);
    EXPECT_EQ(ini.GetString(c.section, c.key, "<def>"), c.string) << c.text;
    EXPECT_EQ(ini.GetInt(c.section, c.key, -1), c.integer) << c.text;
  }
}

TEST(IniFileTest, NumberedLists) {
  const IniFile ini = IniFile::Parse(
      "[BannerProviders]\n1=ads.\n2=banner\n4=later\n"
      "[ImageProviders]\n1=img.\n2=\n3=never\n"
      "[Long]\n1=" +
      Repeat("y", 250) + "\n");
  EXPECT_EQ(ini.ReadNumberedList("BannerProviders"), (std::vector<std::string>{"ads.", "banner"}));
  EXPECT_EQ(ini.ReadNumberedList("imageproviders"), std::vector<std::string>{"img."});
  EXPECT_EQ(ini.ReadNumberedList("Missing"), std::vector<std::string>{});
  EXPECT_EQ(ini.ReadNumberedList("Long"), std::vector<std::string>{Repeat("y", 198)});
}

class IniLoadTest : public SandboxedTest {};

TEST_F(IniLoadTest, MissingFileIsEmpty) {
  IniFile ini = IniFile::Parse("[s]\nk=1\n");
  EXPECT_TRUE(IniFile::Load(m_sandbox.Str() + "/none.ini", ini));
  EXPECT_FALSE(ini.Find("s", "k"));
}

TEST_F(IniLoadTest, DirectoryIsAnError) {
  std::filesystem::create_directory(m_sandbox.Path() / "dir.ini");
  IniFile ini;
  std::string error;
  EXPECT_FALSE(IniFile::Load(m_sandbox.Str() + "/dir.ini", ini, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(IniLoadTest, ReadsAFile) {
  m_sandbox.Write("a.ini", "\xEF\xBB\xBF[host.com]\r\nLevel=4\r\n");
  IniFile ini;
  ASSERT_TRUE(IniFile::Load(m_sandbox.Str() + "/a.ini", ini));
  EXPECT_EQ(ini.GetInt("HOST.com", "level", -1), 4);
}

TEST_F(IniLoadTest, GarbageAndLongLines) {
  std::mt19937 rng(7);
  std::string garbage(1 << 16, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  const std::string longLine = "[s]\nk=" + Repeat("z", 1 << 20);  // no line end at all
  for (const std::string& text :
       {garbage, longLine, std::string("["), std::string("[s"), std::string("=\n[]\n=x\n")}) {
    m_sandbox.Write("x.ini", text);
    IniFile ini;
    ASSERT_TRUE(IniFile::Load(m_sandbox.Str() + "/x.ini", ini));
    EXPECT_FALSE(ini.Find("host.com", "Level"));
    EXPECT_LE(ini.GetString("s", "k", "").size(), IniFile::kMaxValueBytes);
    (void)ini.ReadNumberedList("BannerProviders");
  }
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old) {
      ::setenv(m_name, m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

class IniPathTest : public SandboxedTest {
 protected:
  void TearDown() override { SetIniPath(""); }
};

TEST_F(IniPathTest, SetPathWins) {
  SetIniPath("/somewhere/else.ini");
  EXPECT_EQ(GetIniPath(), "/somewhere/else.ini");
  SetIniPath("");
  EXPECT_NE(GetIniPath(), "/somewhere/else.ini");
}

TEST_F(IniPathTest, DefaultsToTheUserConfigFolder) {
  ASSERT_FALSE(FileExists(GetProgramFolder() + kIniFileName)) << "a Netgarner.ini beside the tests";
  if constexpr (kWindowsSystem) {
    // The application data folder, its name outside the ANSI code page, comes back as UTF-8.
    const std::string appData = m_sandbox.Str() + "\\Data \xc3\xa6\xe2\x82\xac";
    const std::string old = GetEnvUtf8("APPDATA");
    SetEnvUtf8("APPDATA", appData);
    EXPECT_EQ(GetIniPath(), appData + "\\Netgarner\\Netgarner.ini");
    SetEnvUtf8("APPDATA", old);
    return;
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", m_sandbox.Str() + "/xdg");
    EXPECT_EQ(GetIniPath(), m_sandbox.Str() + "/xdg/Netgarner/Netgarner.ini");
  }
  {
    // A relative XDG_CONFIG_HOME is not used: the home folder's .config is.
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/xdg");
    ScopedEnv home("HOME", m_sandbox.Str() + "/home");
    EXPECT_EQ(GetIniPath(), m_sandbox.Str() + "/home/.config/Netgarner/Netgarner.ini");
  }
}

TEST(ProgramFolderTest, NamesTheTestProgramsFolder) {
  // From another working folder: the program's folder is not where it was started from.
  Sandbox elsewhere;
  const std::filesystem::path started = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.Path());
  const std::string folder = GetProgramFolder();
  std::filesystem::current_path(started);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), std::filesystem::path::preferred_separator);
  EXPECT_TRUE(std::filesystem::path(folder).is_absolute());
  const std::string program = kWindowsSystem ? "settings_tests.exe" : "settings_tests";
  EXPECT_TRUE(std::filesystem::is_regular_file(Utf8ToPath(folder + program))) << folder;
}

}  // namespace
