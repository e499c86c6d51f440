#include "sheets/target_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ref_counted.h"
#include "core/session.h"
#include "core/states.h"
#include "platform/clock.h"
#include "settings/ini_file.h"
#include "settings/mirror_preset.h"
#include "sheets/filter_rules.h"
#include "sheets/source_rules.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

// ---- the download-path suggestion ----

struct SuggestCase {
  const char* name;
  // Chooses the path rules for the row, so both kinds are tested whatever system the test runs on.
  bool windows;
  // In the order R0, R1, R2 that the row names and remarks refer to.
  std::vector<std::string> recent;
  // Empty when no suggestion may be made, which is different from suggesting an empty path.
  std::optional<std::string> expected;
};

// Step 1 compares the prefix of R0 and R1 with that of R1 and R2. In "/srv/Download",
// "/srv/Downloads", "/srv/Download" both are "/srv", so "/srv/" wins although R0 and R2 are equal.
// In the first row they differ, "C:\Download\a" against "C:\Download", and the result is the
// folder that R0 and R2 share. The separator added at the end is the one of the rules, not of the
// paths, hence "/data/Photos\" and "C:/Download\" on the Windows rule.
const SuggestCase kSuggestCases[] = {
    {"the example of three paths",
     true,
     {"C:\\Download\\a\\x", "C:\\Download\\a\\y", "C:\\Download\\b"},
     "C:\\Download\\"},
    {"the same with POSIX paths",
     false,
     {"/home/u/Download/a/x", "/home/u/Download/a/y", "/home/u/Download/b"},
     "/home/u/Download/"},
    {"R0 and R1 agree with R1 and R2",
     true,
     {"C:\\Dl\\a\\x", "C:\\Dl\\a\\y", "C:\\Dl\\a\\z"},
     "C:\\Dl\\a\\"},
    {"only two paths", true, {"C:\\Download\\a", "C:\\Download\\b"}, std::nullopt},
    {"no path at all", false, {}, std::nullopt},
    // Step 1's two prefixes differ only in case (R0's and R1's spelling): step 2 decides, with
    // the longer prefix that R0 and R2 share.
    {"step 1 fails on case", true, {"C:\\A\\b\\x", "c:\\a\\y", "C:\\A\\b\\z"}, "C:\\A\\b\\"},
    // On POSIX 'Photos' and 'photos' are two folders: only '/data' is shared by all three.
    {"POSIX components are case-sensitive",
     false,
     {"/data/Photos/a", "/data/photos/b", "/data/Photos/c"},
     "/data/"},
    {"the same paths on the Windows rule",
     true,
     {"/data/Photos/a", "/data/photos/b", "/data/Photos/c"},
     "/data/Photos\\"},
    {"no common prefix", true, {"C:\\a", "D:\\b", "E:\\c"}, std::nullopt},
    {"no common prefix, relative POSIX paths", false, {"a/x", "b/y", "c/z"}, std::nullopt},
    {"a component that only begins alike",
     false,
     {"/srv/Download", "/srv/Downloads", "/srv/Download"},
     "/srv/"},
    {"a root already ends in its separator", false, {"/a", "/b", "/c"}, "/"},
    {"a drive root already ends in its separator", true, {"C:\\a", "C:\\b", "c:\\c"}, "C:\\"},
    {"Windows takes both separators",
     true,
     {"C:/Download/a/x", "C:\\Download\\a\\y", "C:\\Download\\b"},
     "C:/Download\\"},
    {"a backslash is no separator on POSIX", false, {"/d/a\\x", "/d/a\\y", "/d/b"}, "/d/"},
};

TEST(SuggestDownloadPath, FollowsTheThreeStepsOnEitherRule) {
  for (const SuggestCase& c : kSuggestCases) {
    const PathRules rules = c.windows ? WindowsPathRules() : PosixPathRules();
    EXPECT_EQ(SuggestDownloadPath(c.recent, rules), c.expected) << c.name;
  }
}

TEST(RecentDownloadPaths, KeepsTheLastThreeOldestFirst) {
  // The list belongs to no object and outlives a test, so it is emptied before the first path goes
  // in and again at the end.
  ClearRecentDownloadPaths();
  for (const char* path : {"/p1", "/p2", "/p3", "/p4"}) AddRecentDownloadPath(path);
  EXPECT_EQ(RecentDownloadPaths(), (std::vector<std::string>{"/p2", "/p3", "/p4"}));
  ClearRecentDownloadPaths();
  EXPECT_TRUE(RecentDownloadPaths().empty());
}

// ---- the folder name from a selection ----

TEST(FolderNameFromSelection, CapitalisesRemovesAndStops) {
  // A separator may be kept or removed, and it may or may not raise the next letter. "-" and "&"
  // stay and raise it; "_", "+", "%20" and the backslash go and raise it; "=", "|", brackets and
  // quotes go without raising, so "a=b" begins "Ab". The x in "xhttp:y" keeps the h from being the
  // first letter, which would be capitalised and then no longer match the stop word.
  const struct {
    const char* selection;
    const char* expected;
  } cases[] = {
      {"my-holiday_photos", "My-HolidayPhotos"},
      // The second separator takes the upper-casing, the letter after it stays.
      {"my__photos", "Myphotos"},
      {"a/-b", "A-b"},
      {"summer%20trip", "SummerTrip"},
      {"rock&roll+more", "Rock&RollMore"},
      {"a=b|c(d)'e\"f\\g", "AbcdefG"},
      // A non-ASCII letter is kept as it is.
      {"\xC3\xA6"
       "ble_tr\xC3\xA6",
       "\xC3\xA6"
       "bleTr\xC3\xA6"},
      {"", ""},
      // The six stop words, each after the capitalisation and the removal.
      {"index.htm", ""},
      {"view.php", ""},
      {"http://www.host", ""},
      {"xhttp:y", ""},
      {"xhttps:y", ""},
      {"xfile:y", ""},
      // Case-sensitive: a capitalised word is no stop word.
      {"www.host", "Www.host"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderNameFromSelection(c.selection), c.expected) << c.selection;
  }
}

// Time stands still until a test sets m_tick, so the intervals below are exact and nothing really
// waits.
class FixedClock : public Clock {
 public:
  std::time_t Now() const override { return 0; }
  uint32_t TickCount() const override { return m_tick; }
  void Sleep(uint32_t) const override {}
  uint32_t m_tick = 0;
};

class FolderNameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The memory is shared by the whole process; a text left by an earlier test could otherwise
    // suppress the first insertion here.
    TheFolderNameMemory().Reset();
    SetClock(&m_clock);
  }
  void TearDown() override {
    // The global clock points at a member of this fixture, so it has to be withdrawn before the
    // fixture is destroyed.
    SetClock(nullptr);
    TheFolderNameMemory().Reset();
  }
  std::optional<std::string> At(uint32_t tick, const char* selection) {
    m_clock.m_tick = tick;
    return FolderNameToInsert(selection);
  }
  FixedClock m_clock;
};

TEST_F(FolderNameClockTest, TheSameTextInside300MsInsertsNothing) {
  EXPECT_EQ(At(1000, "my-holiday_photos"), "My-HolidayPhotos");
  EXPECT_EQ(At(1200, "my-holiday_photos"), std::nullopt);
  // Every offer is remembered: 300 ms count from the previous one, not from the insertion.
  EXPECT_EQ(At(1500, "my-holiday_photos"), std::nullopt);
  // This is 301 ms after the offer at 1500. That one came exactly 300 ms after the offer at 1200,
  // so the limit itself still counts as too soon.
  EXPECT_EQ(At(1801, "my-holiday_photos"), "My-HolidayPhotos");
  // Another text inserts at once; so does the first one again right after it.
  EXPECT_EQ(At(1802, "beach"), "Beach");
  EXPECT_EQ(At(1803, "my-holiday_photos"), "My-HolidayPhotos");
  // A selection that gives no name inserts nothing, and counts as the previous text.
  EXPECT_EQ(At(1804, "www.x.htm"), std::nullopt);
  // Only 2 ms have passed since this text was inserted, but the nameless selection in between has
  // taken its place as the previous text.
  EXPECT_EQ(At(1805, "my-holiday_photos"), "My-HolidayPhotos");
}

TEST_F(FolderNameClockTest, TheTickCountsWrapIsNoWait) {
  // The interval has to be taken as an unsigned 32-bit difference: 0x00000010 - 0xFFFFFF00 is
  // 0x110, or 272. Comparing the two counts directly would see time running backwards.
  EXPECT_EQ(At(0xFFFFFF00u, "a"), "A");
  EXPECT_EQ(At(0x00000010u, "a"), std::nullopt);  // 272 ms later, across the wrap
  EXPECT_EQ(At(0x00000200u, "a"), "A");           // 496 ms after the previous offer
}

// An empty memory must not pass for an offer made at tick 0, or the first name would look like a
// repeat 0 ms later.
TEST_F(FolderNameClockTest, TheFirstNameIsInsertedEvenAtTimeZero) { EXPECT_EQ(At(0, "a"), "A"); }

// ---- path completion ----

class SubfolderCompletionTest : public SandboxedTest {
 protected:
  void SetUp() override {
    // Two names differ in the case of their first letter to tell the two path rules apart, and the
    // dot folder tests the hidden entries.
    for (const char* dir : {"Photos", "photos2", "Music", ".hidden"}) {
      std::filesystem::create_directories(m_sandbox.Path() / dir);
    }
    m_sandbox.Write("Pictures.txt", "not a folder");
    // The text after the last separator is the beginning of the name to complete; with the
    // separator at the end it is empty and the whole folder is listed.
    m_root = m_sandbox.Str() + "/";
  }
  std::string m_root;
};

TEST_F(SubfolderCompletionTest, ListsMatchingSubfoldersOnly) {
  const PathRules posix = PosixPathRules();
  // Pictures.txt also begins with P, but it is a file and must not appear.
  EXPECT_EQ(SubfolderCompletions(m_root + "P", 300, posix),
            (std::vector<std::string>{m_root + "Photos"}));
  EXPECT_EQ(SubfolderCompletions(m_root + "p", 300, posix),
            (std::vector<std::string>{m_root + "photos2"}));
  EXPECT_EQ(SubfolderCompletions(m_root + "p", 300, WindowsPathRules()),
            (std::vector<std::string>{m_root + "Photos", m_root + "photos2"}));
  // The hidden folder is left out here and appears below only because the typed text itself begins
  // with a dot.
  EXPECT_EQ(SubfolderCompletions(m_root, 300, posix),
            (std::vector<std::string>{m_root + "Music", m_root + "Photos", m_root + "photos2"}));
  EXPECT_EQ(SubfolderCompletions(m_root + ".h", 300, posix),
            (std::vector<std::string>{m_root + ".hidden"}));
  EXPECT_EQ(SubfolderCompletions(m_root, 2, posix).size(), 2u);
  EXPECT_TRUE(SubfolderCompletions(m_root + "missing/", 300, posix).empty());
  // A bare name has no folder part to search, so it gives nothing.
  EXPECT_TRUE(SubfolderCompletions("Photos", 300, posix).empty());
}

// ---- the page's construction ----

class TargetConstructionTest : public SandboxedTest {
 protected:
  void SetUp() override {
    // The ini file starts empty. Tests that need a site section write the same file again before
    // they construct the page values.
    m_ini = m_sandbox.Write("Netgarner.ini", "").string();
    SetIniPath(m_ini);
  }
  void TearDown() override { SetIniPath(""); }

  CRefHolder<CSession> Session(int32_t type, const std::string& url) {
    support::SessionBuilder builder(static_cast<SessionType>(type));
    builder.Settings(m_defaults).Global(&m_globals);
    if (type == SessionImageScan) {
      builder.ImageUrl(url);
    } else {
      builder.Url(url);
    }
    return builder.Build();
  }

  SessionSettings m_defaults;
  GlobalSettings m_globals;
  std::string m_ini;
  // These paths lead to the suggestion "/dl/". A test that passes them and expects another path
  // shows that the suggestion was not used.
  const std::vector<std::string> m_recent = {"/dl/a/x", "/dl/a/y", "/dl/b"};
};

TEST_F(TargetConstructionTest, ANewScanGetsTheSuggestion) {
  m_defaults.DownloadPath = "/elsewhere";
  CRefHolder<CSession> s = Session(SessionHtmlScan, "http://www.example.com/");
  const TargetValues v = ConstructTargetValues(*s, false, m_recent, PosixPathRules());
  EXPECT_EQ(v.downloadPath, "/dl/");
  EXPECT_EQ(v.urlText, "http://www.example.com/");
  // The suggestion is the page's, not yet the session's.
  EXPECT_EQ(s->m_settings.DownloadPath.Get(), "/elsewhere");
  EXPECT_EQ(v.downloadLevel, m_defaults.DownloadLevel.Get());
}

TEST_F(TargetConstructionTest, ASiteDownloadPathIsShownAndNoSuggestionMade) {
  m_sandbox.Write("Netgarner.ini", "[example.com]\nDownloadPath=/site/path\nLevel=7\n");
  CRefHolder<CSession> s = Session(SessionHtmlScan, "http://www.example.com/");
  SheetSetUp setUp(*s);
  ASSERT_TRUE(setUp.Accept(CleanStartSource(SessionHtmlScan, "http://www.example.com/", "", "")));
  EXPECT_TRUE(setUp.SiteGavePath());
  const TargetValues v =
      ConstructTargetValues(*s, setUp.SiteGavePath(), m_recent, PosixPathRules());
  EXPECT_EQ(v.downloadPath, "/site/path");
  EXPECT_EQ(v.downloadLevel, 7);
  // The site section went into the session at once.
  EXPECT_EQ(s->m_settings.DownloadPath.Get(), "/site/path");
}

// The sample of an Image Scan names its site as an HTML Scan's URL does.
TEST_F(TargetConstructionTest, AnImageScanGetsItsSiteSection) {
  m_sandbox.Write("Netgarner.ini", "[example.com]\nDownloadPath=/site/pics\nLevel=5\nTimeout=9\n");
  const std::string sample = "http://www.example.com/pics/img01.jpg";
  CRefHolder<CSession> s = Session(SessionImageScan, sample);
  SheetSetUp setUp(*s);
  ASSERT_TRUE(setUp.Accept(CleanStartSource(SessionImageScan, sample, "", "")));
  const TargetValues v =
      ConstructTargetValues(*s, setUp.SiteGavePath(), m_recent, PosixPathRules());
  EXPECT_EQ(v.downloadPath, "/site/pics");
  EXPECT_EQ(v.downloadLevel, 5);
  EXPECT_EQ(v.downloadTime, 9);
}

TEST_F(TargetConstructionTest, ALocalSourceGetsItsDefaultsUnlessTheSiteGavePath) {
  for (const char* url : {"file:///home/u/site/index.html", "C:\\site\\index.html"}) {
    CRefHolder<CSession> s = Session(SessionHtmlScan, url);
    SheetSetUp setUp(*s);
    ASSERT_TRUE(setUp.Accept(CleanStartSource(SessionHtmlScan, url, "", ""))) << url;
    const TargetValues v = ConstructTargetValues(*s, setUp.SiteGavePath(), {}, PosixPathRules());
    EXPECT_EQ(v.downloadLevel, 3) << url;
    EXPECT_TRUE(v.appendSourcePath) << url;
    EXPECT_FALSE(v.appendParentPath) << url;
    EXPECT_FALSE(v.preventOutsideURL) << url;
    EXPECT_FALSE(v.preventOutsideDomain) << url;
    // In the session too, as the command line sets it up.
    EXPECT_EQ(s->m_settings.DownloadLevel.Get(), 3) << url;
  }
  // An image scan's source is its sample while the template is empty.
  CRefHolder<CSession> image = Session(SessionImageScan, "file:///pics/img01.jpg");
  SheetSetUp setUp(*image);
  ASSERT_TRUE(setUp.Accept(CleanStartSource(SessionImageScan, "file:///pics/img01.jpg", "", "")));
  EXPECT_EQ(ConstructTargetValues(*image, false, {}, PosixPathRules()).downloadLevel, 3);
}

// Each accepted URL starts again from the settings the sheet opened with.
TEST_F(TargetConstructionTest, ASecondUrlLeavesNothingOfTheFirstSite) {
  m_sandbox.Write("Netgarner.ini",
                  "[example.com]\nDownloadPath=/site/path\nLevel=7\nExcludeFilter=*ad*\n"
                  "MaxThreads=9\n");
  m_defaults.DownloadPath = "/defaults";
  const int32_t threads = m_globals.Threads;
  CRefHolder<CSession> s = Session(SessionHtmlScan, "http://www.example.com/");
  SheetSetUp setUp(*s);
  ASSERT_TRUE(setUp.Accept(CleanStartSource(SessionHtmlScan, "http://www.example.com/", "", "")));
  ASSERT_EQ(s->m_settings.DownloadLevel.Get(), 7);
  ASSERT_EQ(m_globals.Threads.Get(), 9);
  ASSERT_TRUE(setUp.Accept(CleanStartSource(SessionHtmlScan, "file:///srv/index.html", "", "")));
  EXPECT_FALSE(setUp.SiteGavePath());
  EXPECT_EQ(s->m_settings.DownloadPath.Get(), "/defaults");
  EXPECT_EQ(s->m_settings.DownloadLevel.Get(), 3);
  EXPECT_EQ(s->m_settings.ExcludeFilter.Get(), m_defaults.ExcludeFilter.Get());
  EXPECT_EQ(s->m_settings.UseExcludeFilter.Get(), m_defaults.UseExcludeFilter.Get());
  EXPECT_EQ(m_globals.Threads.Get(), threads);
}

TEST_F(TargetConstructionTest, NeitherThePreferencesNorAnExistingSessionChange) {
  m_sandbox.Write("Netgarner.ini", "[example.com]\nDownloadPath=/site/path\n");
  m_defaults.DownloadPath = "/defaults";
  CRefHolder<CSession> prefs = Session(SessionTemporary, "file:///x");
  SheetSetUp prefsSetUp(*prefs);
  EXPECT_FALSE(prefsSetUp.Accept(CleanStartSource(SessionHtmlScan, "file:///x", "", "")));
  TargetValues v = ConstructTargetValues(*prefs, false, m_recent, PosixPathRules());
  EXPECT_EQ(v.downloadPath, "/defaults");
  EXPECT_EQ(v.downloadLevel, m_defaults.DownloadLevel.Get());

  CRefHolder<CSession> waiting = Session(SessionHtmlScan, "http://www.example.com/");
  waiting->m_nState = SessionWaiting;
  SheetSetUp waitingSetUp(*waiting);
  EXPECT_FALSE(
      waitingSetUp.Accept(CleanStartSource(SessionHtmlScan, "http://www.example.com/", "", "")));
  v = ConstructTargetValues(*waiting, false, m_recent, PosixPathRules());
  EXPECT_EQ(v.downloadPath, "/defaults");
  EXPECT_EQ(waiting->m_settings.DownloadPath.Get(), "/defaults");
}

TEST(TargetMergeTest, OnlyTheValuesTheUserLeftTakeTheNewSetUp) {
  TargetValues before;
  before.urlText = "http://a.example.com/";
  before.downloadPath = "/a/";
  before.downloadLevel = 4;
  before.downloadTime = 30;
  before.appendSourcePath = false;
  TargetValues shown = before;
  shown.downloadPath = "/mine/";  // edited
  shown.downloadTime = 45;        // edited
  TargetValues after = before;
  after.urlText = "file:///srv/index.html";
  after.downloadPath = "/b/";
  after.downloadLevel = 3;
  after.downloadTime = 10;
  after.appendSourcePath = true;
  MergeUneditedTargetValues(shown, before, after);
  EXPECT_EQ(shown.urlText, "file:///srv/index.html");
  EXPECT_EQ(shown.downloadPath, "/mine/");
  EXPECT_EQ(shown.downloadTime, 45);
  EXPECT_EQ(shown.downloadLevel, 3);
  EXPECT_TRUE(shown.appendSourcePath);
}

TEST_F(TargetConstructionTest, OkWritesEverythingButTheUrl) {
  CRefHolder<CSession> s = Session(SessionHtmlScan, "http://h/");
  TargetValues v = ConstructTargetValues(*s, false, {}, PosixPathRules());
  v.urlText = "http://other/";
  v.downloadPath = "/new";
  v.downloadLevel = 9;
  v.downloadTime = 60;
  v.downloadRetries = 0;
  v.appendSourcePath = !v.appendSourcePath;
  v.prettyPath = !v.prettyPath;
  WriteTargetValues(*s, v);
  const SessionSettings& st = s->m_settings;
  EXPECT_EQ(s->m_strUrl.Get(), "http://h/");
  EXPECT_EQ(st.DownloadPath.Get(), "/new");
  EXPECT_EQ(st.DownloadLevel.Get(), 9);
  EXPECT_EQ(st.DownloadTime.Get(), 60);
  EXPECT_EQ(st.DownloadRetries.Get(), 0);
  EXPECT_EQ(st.AppendSourcePath.Get(), v.appendSourcePath);
  EXPECT_EQ(st.PrettyPath.Get(), v.prettyPath);
}

}  // namespace

// The mirror choice: each page takes the preset's values of the settings it edits, and nothing
// else.
TEST(TakePresetValues, EachPageTakesThePresetsOwnSettingsOnly) {
  SessionSettings preset;
  ApplyMirrorPreset(preset);
  preset.DownloadPath = "/not/taken";
  preset.FileSizeFilter = 77;

  TargetValues target;
  target.downloadPath = "/mine";
  target.downloadLevel = 2;
  target.downloadRetries = 4;
  target.preventOutsideURL = true;
  TakePresetValues(target, preset);
  EXPECT_EQ(target.downloadLevel, 5);
  EXPECT_EQ(target.folderLayout, FolderLayoutHostTree);
  EXPECT_TRUE(target.keepQueryInName);
  EXPECT_TRUE(target.addHtmlExtension);
  EXPECT_EQ(target.outsideRule, OutsideStartFolderAndBelow);
  EXPECT_EQ(target.downloadPath, "/mine");
  EXPECT_EQ(target.downloadRetries, 4);
  EXPECT_TRUE(target.preventOutsideURL);

  FilterValues filters;
  filters.useFileSizeFilter = true;
  filters.fileSizeFilter = 10;
  filters.fileExtensions = "jpg";
  filters.skipBanners = true;
  TakePresetValues(filters, preset);
  EXPECT_FALSE(filters.useFileSizeFilter);
  EXPECT_FALSE(filters.skipBanners);
  EXPECT_EQ(filters.fileSizeFilter, 10);
  EXPECT_EQ(filters.fileExtensions, "jpg");
}
