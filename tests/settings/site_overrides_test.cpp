#include "settings/site_overrides.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "settings/ini_file.h"
#include "settings/setting_fields.h"
#include "support/sandbox.h"

namespace {

TEST(SiteKeyTest, LastTwoLabelsOfTheHost) {
  struct Case {
    const char* url;
    const char* key;
  } const cases[] = {
      {"http://a.b.c.d/x", "c.d"},
      {"http://www.host.com/gallery/index.html", "host.com"},
      {"http://host.com", "host.com"},
      {"http://localhost/", "localhost"},
      {"http://user:pw@img.host.org:8080/p?q=a.b.c", "host.org"},
      {"https://x.y.z/", "y.z"},
      {"http://10.0.0.1/", "0.1"},
      {"http://[::1]:8080/", "[::1]"},
      {"http://", ""},
      {"", ""},
      {"www.host.com/no/scheme", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SiteKeyFromUrl(c.url), c.key) << c.url;
}

using Values = std::map<std::string, std::string>;

// Every value of both records by its profile name ("Threads" is the global one), SpecialTrick too.
Values AllValues(const SessionSettings& s, const GlobalSettings& g) {
  Values v;
  for (const auto& f : SessionProfileFields()) v[f.name] = FieldText(s, f);
  v["SpecialTrick"] = FieldText(s, *FindSessionField("SpecialTrick"));
  for (const auto& f : GlobalProfileFields()) v[f.name] = FieldText(g, f);
  return v;
}

void SetValue(SessionSettings& s, GlobalSettings& g, const std::string& name,
              const std::string& value) {
  if (const auto* f = FindSessionField(name)) {
    ASSERT_TRUE(SetFieldText(s, *f, value)) << name;
  } else {
    ASSERT_TRUE(SetFieldText(g, *FindGlobalField(name), value)) << name;
  }
}

constexpr const char* kUrl = "http://www.img.host.com/gallery/index.html";

TEST(ApplySiteOverridesTest, Keys) {
  const std::string longText(300, 'q');
  struct Case {
    std::string ini;
    Values before;    // set first
    Values expected;  // every value not named here must stay as it was
    int flag = 1;
    const char* url = kUrl;
  } const cases[] = {
      {"[host.com]\nMaxThreads=0\n", {}, {{"Threads", "0"}}},
      {"[host.com]\nMaxThreads=-1\n", {}, {}},
      {"[host.com]\nLevel=7\nRetries=0\nTimeout=45\nSpecialTrick=2\n",
       {},
       {{"DownloadLevel", "7"},
        {"DownloadRetries", "0"},
        {"DownloadTime", "45"},
        {"SpecialTrick", "2"}}},
      // integers read as the private-profile reader does: 'abc' and '' are 0, which applies
      {"[host.com]\nLevel=abc\nTimeout=\nRetries=3x\n",
       {},
       {{"DownloadLevel", "0"}, {"DownloadTime", "0"}, {"DownloadRetries", "3"}}},
      {"[host.com]\nFileSizeFilter=0\n",
       {{"UseFileSizeFilter", "0"}, {"FileSizeFilter", "25"}},
       {{"UseFileSizeFilter", "1"}, {"FileSizeFilter", "0"}}},
      // yes/no: true exactly when the first character is 'Y'
      {"[host.com]\nRandomize=y\nAppendPath=Y\nDontKeepHtml=1\nImagesInParentFolder=Yes\n",
       {{"Randomize", "1"}, {"DontKeepHTML", "1"}},
       {{"Randomize", "0"},
        {"AppendSourcePath", "1"},
        {"DontKeepHTML", "0"},
        {"AppendParentPath", "1"}}},
      {"[host.com]\nPreventOutsideURL=N\nPreventOutsideDomain=yes\nFilterBanners=no\n"
       "FilterReoccouring=YES\n",
       {{"PreventRepeating", "0"}},
       {{"PreventOutsideURL", "0"},
        {"PreventOutsideDomain", "0"},
        {"SkipBanners", "0"},
        {"PreventRepeating", "1"}}},
      {"[host.com]\nRandomize=\n", {{"Randomize", "1"}}, {}},
      // text filters turn their Use flag on; empty texts are ignored
      {"[host.com]\nPriorityFilter=*/big/*\nExcludeFilter=*ad*;*x*\nImageTagFilter=*pic*\n"
       "ImageFilenameFilter=*[0-9]*.jpg\nHtmlFilenameFilter=*page*\n",
       {},
       {{"PriorityFilter", "*/big/*"},
        {"UsePriorityFilter", "1"},
        {"ExcludeFilter", "*ad*;*x*"},
        {"UseExcludeFilter", "1"},
        {"ImageTagFilter", "*pic*"},
        {"UseImageTagFilter", "1"},
        {"ImageFileNameFilter", "*[0-9]*.jpg"},
        {"UseImageFileNameFilter", "1"},
        {"HtmlFileNameFilter", "*page*"},
        {"UseHtmlFileNameFilter", "1"}}},
      {"[host.com]\nPriorityFilter=\nExcludeFilter=\"\"\n", {}, {}},
      {"[host.com]\nExcludeFilter=" + longText + "\n",
       {},
       {{"ExcludeFilter", longText.substr(0, 198)}, {"UseExcludeFilter", "1"}}},
      {"[host.com]\nDownloadPath=/data/site\n", {}, {{"DownloadPath", "/data/site"}}, 0},
      {"[host.com]\nDownloadPath=\n", {}, {}, 1},
      // which section applies
      {"[HOST.COM]\nLevel=9\n", {}, {{"DownloadLevel", "9"}}},
      {"[img.host.com]\nLevel=9\n[www.img.host.com]\nLevel=8\n", {}, {}},
      {"[host.com]\nLevel=9\n", {}, {}, 1, "http://other.org/"},
      {"[]\nLevel=9\n", {}, {}, 1, "http://"},
      {"[]\nLevel=9\n", {}, {}, 1, ""},
      {"[host.com]\nunrelated=1\nUseExcludeFilter=Y\nThreads=9\n", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    SessionSettings s;
    GlobalSettings g;
    for (const auto& [name, value] : c.before) SetValue(s, g, name, value);
    Values expected = AllValues(s, g);
    for (const auto& [name, value] : c.expected) {
      ASSERT_TRUE(expected.count(name)) << name;
      expected[name] = value;
    }
    int flag = 1;
    ApplySiteOverrides(s, g, c.url, IniFile::Parse(c.ini), flag);
    EXPECT_EQ(AllValues(s, g), expected) << c.ini;
    EXPECT_EQ(flag, c.flag) << c.ini;
  }
}

TEST(ListSeparatorWarningTest, OnlyAListWithACommaAndNoSemicolon) {
  struct Case {
    const char* name;
    const char* value;
    bool warned;
  };
  for (const Case& c : std::vector<Case>{{"FileExtensions", "jpg,png,css", true},
                                         {"fileextensions", "jpg,png", true},
                                         {"ExcludeFilter", "*ads*,*track*", true},
                                         {"ImageFilenameFilter", "a*,b*", true},
                                         {"FileExtensions", "jpg;png", false},
                                         {"ExcludeFilter", "*a,b*;*c*", false},
                                         {"PriorityFilter", "*.jpg", false},
                                         {"DownloadPath", "/srv/a,b", false},
                                         {"AgentName", "Probe, 1.0", false}}) {
    const auto warning = ListSeparatorWarning(c.name, c.value);
    EXPECT_EQ(warning.has_value(), c.warned) << c.name << "=" << c.value;
    if (warning) {
      EXPECT_EQ(*warning, std::string(c.name) + "=" + c.value +
                              ": lists are separated by ';', not ',' (the value is used as "
                              "written)");
    }
  }
}

TEST(SiteListWarningsTest, NameTheSectionOfTheStartUrlAndLeaveTheValueAsWritten) {
  const IniFile ini = IniFile::Parse(
      "[host.com]\nExcludeFilter=*ads*,*track*\n"
      "PriorityFilter=*.png;*.gif\nHtmlFilenameFilter=a,b\n"
      "[other.com]\nImageTagFilter=x,y\n");
  EXPECT_EQ(SiteListWarnings(kUrl, ini),
            (std::vector<std::string>{
                "[host.com] ExcludeFilter=*ads*,*track*: lists are separated by ';', not ',' "
                "(the value is used as written)",
                "[host.com] HtmlFilenameFilter=a,b: lists are separated by ';', not ',' (the "
                "value is used as written)"}));
  SessionSettings s;
  GlobalSettings g;
  int flag = 1;
  ApplySiteOverrides(s, g, kUrl, ini, flag);
  EXPECT_EQ(s.ExcludeFilter.Get(), "*ads*,*track*");
  EXPECT_TRUE(SiteListWarnings("http://www.elsewhere.org/", ini).empty());
}

class ApplySiteOverridesFileTest : public SandboxedTest {
 protected:
  // The path set through SetIniPath outlives the fixture, so without this a later test could still
  // be pointed at a file in this sandbox.
  void TearDown() override { SetIniPath(""); }

  // Applies the ini at path (set as the program's ini) to default records; the level afterwards.
  int LevelAfterApplying(const std::string& path) {
    SetIniPath(path);
    SessionSettings s;
    GlobalSettings g;
    int flag = 1;
    ApplySiteOverrides(s, g, kUrl, flag);
    return s.DownloadLevel;
  }
};

TEST_F(ApplySiteOverridesFileTest, ReadsTheIniPathAfresh) {
  const std::string path = m_sandbox.Write("site.ini", "[host.com]\nLevel=9\n").string();
  EXPECT_EQ(LevelAfterApplying(path), 9);
  m_sandbox.Write("site.ini", "[host.com]\nLevel=6\n");  // edits count for the next session
  EXPECT_EQ(LevelAfterApplying(path), 6);
}

TEST_F(ApplySiteOverridesFileTest, UnreadableFilesApplyNothing) {
  const int defaultLevel = SessionSettings().DownloadLevel;
  EXPECT_EQ(LevelAfterApplying(m_sandbox.Str() + "/missing.ini"), defaultLevel);
  std::filesystem::create_directory(m_sandbox.Path() / "folder.ini");
  EXPECT_EQ(LevelAfterApplying(m_sandbox.Str() + "/folder.ini"), defaultLevel);
  std::string garbage;
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 251);
  EXPECT_EQ(LevelAfterApplying(m_sandbox.Write("garbage.ini", garbage).string()), defaultLevel);
}

}  // namespace
