/*
 * Checks how SessionSettings and GlobalSettings are read from and written to a profile store. Two
 * hand-written tables drive the tests: helpers walk them to fill a record with chosen values, turn
 * its fields into text and build the list of store calls expected. A recording store shows which
 * calls a record makes, in what order and with which defaults, while the later tests use a real
 * file in a sandbox folder. The tables must keep the order in which the records call the store,
 * because the call logs are compared element by element.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/wx_library.h"
#include "settings/global_settings.h"
#include "settings/session_settings.h"
#include "support/sandbox.h"

namespace {

// The profile layout of both sections, written out here independently of the code's own tables:
// value name, the record member it belongs to, and its default as the profile stores it.
template <typename Record>
struct Value {
  const char* name;
  // The order of the alternatives is relied on by number: 0 is yes/no, 1 is integer and 2 is text
  // in IsText, Get, Set and Distinct. Reordering them means changing all four.
  std::variant<AtomicField<bool> Record::*, AtomicField<int32_t> Record::*, GuardedString Record::*>
      member;
  // The text form that Get produces, so a yes/no default is "0" or "1" and never "true". It is an
  // owned string because the DownloadPath default is computed at run time.
  std::string def;
  bool IsText() const { return member.index() == 2; }
};
using S = SessionSettings;
using G = GlobalSettings;

// Position matters twice: ExpectedCalls takes the call order from it, and Distinct derives values
// from it. The static table is built on the first call, so its DownloadPath default is the one the
// environment gave at that moment and stays fixed for the rest of the program.
const std::vector<Value<S>>& SessionValues() {
  static const std::vector<Value<S>> values = {
      {"DownloadPath", &S::DownloadPath, SessionSettings::DefaultDownloadPath()},
      {"AppendSourcePath", &S::AppendSourcePath, "0"},
      {"AppendParentPath", &S::AppendParentPath, "0"},
      {"DownloadLevel", &S::DownloadLevel, "2"},
      {"DownloadTime", &S::DownloadTime, "30"},
      {"DownloadRetries", &S::DownloadRetries, "5"},
      {"PreventOutsideURL", &S::PreventOutsideURL, "1"},
      {"PreventOutsideDomain", &S::PreventOutsideDomain, "1"},
      {"DontKeepHTML", &S::DontKeepHTML, "0"},
      {"PrettyPath", &S::PrettyPath, "0"},
      {"Randomize", &S::Randomize, "0"},
      {"FileExtensions", &S::FileExtensions, "mp3;jpg;jpeg;jpe;gif;bmp;png"},
      {"UseHtmlFileNameFilter", &S::UseHtmlFileNameFilter, "0"},
      {"HtmlFileNameFilter", &S::HtmlFileNameFilter, "*mypage*"},
      {"UseImageFileNameFilter", &S::UseImageFileNameFilter, "0"},
      {"ImageFileNameFilter", &S::ImageFileNameFilter, "*[0-9]*"},
      {"UseImageTagFilter", &S::UseImageTagFilter, "0"},
      {"ImageTagFilter", &S::ImageTagFilter, "*gallery*"},
      {"UseExcludeFilter", &S::UseExcludeFilter, "0"},
      {"ExcludeFilter", &S::ExcludeFilter, "*x250*"},
      {"UsePriorityFilter", &S::UsePriorityFilter, "0"},
      {"PriorityFilter", &S::PriorityFilter, "*/page/*"},
      {"UseFileSizeFilter", &S::UseFileSizeFilter, "1"},
      {"FileSizeFilter", &S::FileSizeFilter, "10"},
      {"SkipBanners", &S::SkipBanners, "1"},
      {"PreventRepeating", &S::PreventRepeating, "1"},
      {"DuplicateAction", &S::DuplicateAction, "0"},
      {"PrefixRename", &S::PrefixRename, "1"},
      {"PauseBetweenRequests", &S::PauseBetweenRequests, "0"},
      {"HonorRetryAfter", &S::HonorRetryAfter, "0"},
      {"FolderLayout", &S::FolderLayout, "0"},
      {"KeepQueryInName", &S::KeepQueryInName, "0"},
      {"AddHtmlExtension", &S::AddHtmlExtension, "0"},
      {"OutsideRule", &S::OutsideRule, "0"},
      {"FetchRequisites", &S::FetchRequisites, "0"},
      {"SpanHostsForRequisites", &S::SpanHostsForRequisites, "0"},
      {"ConvertLinks", &S::ConvertLinks, "0"},
      {"Connections", &S::Connections, "6"},
      {"KeepJournal", &S::KeepJournal, "1"},
  };
  return values;
}

// Holds just the fields that have a profile value. TotalFiles, TotalBytes and BannerKeywords are
// absent because reading and writing must not touch the store for them;
// ReadingZeroesWhatHasNoProfileValue covers them.
const std::vector<Value<G>>& GlobalValues() {
  static const std::vector<Value<G>> values = {
      {"Threads", &G::Threads, "4"},
      {"DeleteThreadWhenDone", &G::DeleteThreadWhenDone, "0"},
      {"ClipboardListener", &G::ClipboardListener, "1"},
      {"CompatibilityMode", &G::CompatibilityMode, "0"},
      {"QuitWhenDone", &G::QuitWhenDone, "0"},
      {"AgentName", &G::AgentName, "Sitevore"},
      {"UseProxy", &G::UseProxy, "0"},
      {"UseSSL", &G::UseSSL, "0"},
      {"Proxy", &G::Proxy, ""},
      {"Port", &G::Port, "8080"},
  };
  return values;
}

// Turns a field into the text the tables use, whatever its type, so that whole records can be
// compared as lists of strings. A yes/no gives "1" or "0", matching the integer form in which it
// is stored.
template <typename Record>
std::string Get(const Record& r, const Value<Record>& v) {
  switch (v.member.index()) {
    case 0:
      return (r.*std::get<0>(v.member)).Get() ? "1" : "0";
    case 1:
      return std::to_string((r.*std::get<1>(v.member)).Get());
    default:
      return (r.*std::get<2>(v.member)).Get();
  }
}

// The reverse of Get. A yes/no takes any text but "0" as true, and an integer field needs text
// that starts with a number, since std::stoi throws otherwise.
template <typename Record>
void Set(Record& r, const Value<Record>& v, const std::string& text) {
  switch (v.member.index()) {
    case 0:
      (r.*std::get<0>(v.member)).Set(text != "0");
      break;
    case 1:
      (r.*std::get<1>(v.member)).Set(std::stoi(text));
      break;
    default:
      (r.*std::get<2>(v.member)).Set(text);
      break;
  }
}

// A value for every field that differs from its default and from the other fields' values.
// Yes/no fields can only take 0 or 1, so the variant picks bit `bit` of the field's position:
// over bits 0..4 every pair of the (at most 31) yes/no fields differs at least once. Bit -1
// gives every yes/no field the opposite of its default.
template <typename Record>
std::string Distinct(const Value<Record>& v, size_t index, int bit) {
  switch (v.member.index()) {
    case 0:
      if (bit < 0) return v.def == "1" ? "0" : "1";
      // For AppendSourcePath at position 1 the number is 2, binary 10, so the field is 0 for bit
      // 0, 1 for bit 1 and 0 again for bits 2 to 4.
      return std::to_string(((index + 1) >> bit) & 1);
    case 1:
      // Steps of ten keep neighbours apart for bits -1 to 4: DownloadLevel at position 3 gets 1029
      // to 1034, and position 4 starts at 1039. Such numbers lie above the field's limit of 999,
      // which is fine here because reading and writing a profile apply no limits.
      return std::to_string(1000 + 10 * index + bit);
    default:
      return std::string("text ") + v.name + " " + std::to_string(bit);
  }
}

// Records every call in order as "section/name=value" (reads log the default they pass).
class RecordingStore final : public ProfileStore {
 public:
  int32_t GetInt(std::string_view section, std::string_view key, int32_t def) override {
    // Logged before the inner store is asked, so the entry holds the default the record passed and
    // not the value it got back.
    Log("int", section, key, std::to_string(def));
    return m_inner.GetInt(section, key, def);
  }
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view def) override {
    Log("text", section, key, std::string(def));
    return m_inner.GetString(section, key, def);
  }
  void WriteInt(std::string_view section, std::string_view key, int32_t value) override {
    Log("int", section, key, std::to_string(value));
    m_inner.WriteInt(section, key, value);
  }
  void WriteString(std::string_view section, std::string_view key,
                   std::string_view value) override {
    Log("text", section, key, std::string(value));
    m_inner.WriteString(section, key, value);
  }
  // The inner store lives in memory, so there is nothing to write out. The call is not logged and
  // therefore never shows up in a comparison.
  bool Flush() override { return true; }

  MemoryProfileStore& Inner() { return m_inner; }
  // Hands over the log and leaves it empty, so the next comparison sees only the calls made after
  // this one. The stored values stay, which lets a test write, check the calls and then read back.
  std::vector<std::string> Take() { return std::exchange(m_calls, {}); }

 private:
  void Log(const char* type, std::string_view section, std::string_view key, std::string value) {
    // A read and a write of the same value give the same entry, such as "int
    // Session/DownloadLevel=2", so ExpectedCalls serves both directions.
    m_calls.push_back(std::string(type) + " " + std::string(section) + "/" + std::string(key) +
                      "=" + value);
  }
  MemoryProfileStore m_inner;
  std::vector<std::string> m_calls;
};

// The calls expected for a section: every value in table order, yes/no and integers as int.
template <typename Record>
std::vector<std::string> ExpectedCalls(const char* section,
                                       const std::vector<Value<Record>>& values,
                                       const std::vector<std::string>& texts) {
  // The texts run parallel to the values and must be at least as many: the defaults when checking
  // a read, the record's own contents when checking a write.
  std::vector<std::string> calls;
  for (size_t i = 0; i < values.size(); ++i) {
    calls.push_back(std::string(values[i].IsText() ? "text " : "int ") + section + "/" +
                    values[i].name + "=" + texts[i]);
  }
  return calls;
}

// Keeps table order, so the result can be compared with Defaults or with another record's texts,
// and can be passed to ExpectedCalls.
template <typename Record>
std::vector<std::string> AllOf(const Record& r, const std::vector<Value<Record>>& values) {
  std::vector<std::string> texts;
  for (const auto& v : values) texts.push_back(Get(r, v));
  return texts;
}

template <typename Record>
std::vector<std::string> Defaults(const std::vector<Value<Record>>& values) {
  std::vector<std::string> texts;
  for (const auto& v : values) texts.push_back(v.def);
  return texts;
}

template <typename Record>
void MakeDistinct(Record& r, const std::vector<Value<Record>>& values, int bit) {
  for (size_t i = 0; i < values.size(); ++i) Set(r, values[i], Distinct(values[i], i, bit));
}

#ifdef _WIN32
TEST(SettingsProfileTest, DefaultDownloadPath) {
  EXPECT_EQ(SessionSettings::DefaultDownloadPath(), "C:\\Download");
}
#else
// The desktop's download folder where the user has one, else ~/Downloads; a stored DownloadPath
// is read over it as before.
TEST(SettingsProfileTest, DefaultDownloadPathIsTheDesktopsDownloadFolder) {
  const char* savedHome = std::getenv("HOME");
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because the setenv calls below may invalidate the pointers that getenv
  // returned. Afterwards savedConfig only tells whether the variable existed.
  const std::string oldHome = savedHome ? savedHome : "";
  const std::string oldConfig = savedConfig ? savedConfig : "";
  Sandbox sandbox;
  for (const char* name : {"plain", "desktop"}) {
    const std::filesystem::path home = sandbox.Path() / name;
    std::filesystem::create_directories(home / ".config");
    setenv("HOME", home.c_str(), 1);
    // An inherited value would lead the lookup to a configuration folder outside the sandbox.
    unsetenv("XDG_CONFIG_HOME");
    if (std::string(name) == "desktop") {
      // The file holds the literal text $HOME, which the lookup has to replace with the home
      // folder set above. The space in the folder name must survive as well.
      sandbox.Write(std::string(name) + "/.config/user-dirs.dirs",
                    "XDG_DOWNLOAD_DIR=\"$HOME/Hentede filer\"\n");
      EXPECT_EQ(SessionSettings::DefaultDownloadPath(), (home / "Hentede filer").string());
    } else {
      EXPECT_EQ(SessionSettings::DefaultDownloadPath(), (home / "Downloads").string());
    }
  }
  // Later tests compare fresh records with the DownloadPath default kept in the table, so the home
  // folder must be back in place by then.
  setenv("HOME", oldHome.c_str(), 1);
  // Nothing to do when it was not set before, as the loop has already unset it.
  if (savedConfig) setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
}
#endif

TEST(SettingsProfileTest, CleanProfileGivesTheDefaults) {
  // Fresh records already hold the defaults; a clean profile must also reset changed ones.
  SessionSettings fresh;
  GlobalSettings freshGlobals;
  EXPECT_EQ(AllOf(fresh, SessionValues()), Defaults(SessionValues()));
  EXPECT_EQ(AllOf(freshGlobals, GlobalValues()), Defaults(GlobalValues()));

  RecordingStore store;
  SessionSettings s;
  GlobalSettings g;
  // With bit -1 the yes/no fields are flipped and the numbers and texts replaced, so a field that
  // ReadProfile skipped would keep a wrong value and show up below.
  MakeDistinct(s, SessionValues(), -1);
  MakeDistinct(g, GlobalValues(), -1);
  s.ReadProfile(store);
  // The store is empty, so this checks the defaults that ReadProfile passes, along with the names,
  // the types and the order of the calls.
  EXPECT_EQ(store.Take(), ExpectedCalls("Session", SessionValues(), Defaults(SessionValues())));
  g.ReadProfile(store);
  EXPECT_EQ(store.Take(), ExpectedCalls("Settings", GlobalValues(), Defaults(GlobalValues())));
  EXPECT_EQ(AllOf(s, SessionValues()), Defaults(SessionValues()));
  EXPECT_EQ(AllOf(g, GlobalValues()), Defaults(GlobalValues()));
}

TEST(SettingsProfileTest, WritesEveryValueInOrder) {
  for (int bit = 0; bit < 5; ++bit) {
    RecordingStore store;
    SessionSettings s;
    GlobalSettings g;
    MakeDistinct(s, SessionValues(), bit);
    MakeDistinct(g, GlobalValues(), bit);
    // These fields have no profile value. They are set so that writing one by mistake would add a
    // call and break the exact comparison.
    s.SpecialTrick = 3;
    s.PriorityPending = true;
    g.TotalFiles = 5;
    g.TotalBytes = 6;
    s.WriteProfile(store);
    EXPECT_EQ(store.Take(), ExpectedCalls("Session", SessionValues(), AllOf(s, SessionValues())));
    g.WriteProfile(store);
    EXPECT_EQ(store.Take(), ExpectedCalls("Settings", GlobalValues(), AllOf(g, GlobalValues())));
    // And the values written read back into the right fields.
    SessionSettings s2;
    // The new records start from their defaults, so the values compared below must have come
    // through the store. Two fields that swapped names would show up wherever their values differ.
    GlobalSettings g2;
    s2.ReadProfile(store);
    g2.ReadProfile(store);
    EXPECT_EQ(AllOf(s2, SessionValues()), AllOf(s, SessionValues())) << bit;
    EXPECT_EQ(AllOf(g2, GlobalValues()), AllOf(g, GlobalValues())) << bit;
  }
}

TEST(SettingsProfileTest, ReadingZeroesWhatHasNoProfileValue) {
  MemoryProfileStore store;
  // Entries under the names of the unstored fields are bait: were they read, the fields would
  // become 5, true, 7 and 8 instead of zero.
  store.SetRaw("Session", "SpecialTrick", "5");
  store.SetRaw("Session", "PriorityPending", "1");
  store.SetRaw("Settings", "TotalFiles", "7");
  store.SetRaw("Settings", "TotalBytes", "8");
  SessionSettings s;
  GlobalSettings g;
  s.SpecialTrick = 3;
  s.PriorityPending = true;
  g.TotalFiles = 9;
  g.TotalBytes = 10;
  g.BannerKeywords.Append("kept");
  s.ReadProfile(store);
  g.ReadProfile(store);
  EXPECT_EQ(s.SpecialTrick, 0);
  EXPECT_FALSE(s.PriorityPending);
  EXPECT_EQ(g.TotalFiles, 0);
  EXPECT_EQ(g.TotalBytes, 0u);
  // The keyword list is the exception: reading the profile neither clears it nor adds to it.
  EXPECT_EQ(g.BannerKeywords.Size(), 1u);
}

TEST(SettingsProfileTest, OddValuesReadWithoutRangeChecks) {
  struct Case {
    const char* section;
    const char* name;
    std::string raw;
    // Given as a literal where the result is fixed. Where it comes from ParseProfileInt, the case
    // only requires ReadProfile to agree with that function, whatever number it yields. A yes/no
    // stored as "2" or "-1" is expected as "1", since anything but zero counts as true.
    std::string expected;  // the field afterwards, as the profile would store it
  } const cases[] = {
      {"Settings", "Threads", "-5", "-5"},
      {"Settings", "Threads", "0", "0"},
      {"Settings", "Port", "99999999", "99999999"},
      {"Settings", "Port", "12abc", "12"},
      {"Settings", "Port", " 7", "7"},
      {"Settings", "Port", "abc", std::to_string(ParseProfileInt("abc", 8080))},
      {"Settings", "Port", "", std::to_string(ParseProfileInt("", 8080))},
      {"Settings", "Port", "2147483648", std::to_string(ParseProfileInt("2147483648", 8080))},
      {"Settings", "Port", std::string(5000, '9'),
       std::to_string(ParseProfileInt(std::string(5000, '9'), 8080))},
      {"Settings", "UseProxy", "2", "1"},
      {"Settings", "UseProxy", "-1", "1"},
      {"Settings", "ClipboardListener", "0", "0"},
      {"Settings", "UseProxy", "yes", ParseProfileInt("yes", 0) != 0 ? "1" : "0"},
      {"Settings", "AgentName", "12", "12"},
      {"Settings", "Proxy", std::string(10000, 'p'), std::string(10000, 'p')},
      {"Session", "DownloadLevel", "-3", "-3"},
      {"Session", "DuplicateAction", "7", "7"},
      {"Session", "FileSizeFilter", "\xFF\xFE", std::to_string(ParseProfileInt("\xFF\xFE", 10))},
      {"Session", "DownloadPath", "", ""},
  };
  for (const auto& c : cases) {
    MemoryProfileStore store;
    store.SetRaw(c.section, c.name, c.raw);
    SessionSettings s;
    GlobalSettings g;
    s.ReadProfile(store);
    g.ReadProfile(store);
    // Stays in place when a case names a field that neither table has, so a misspelt name fails
    // instead of passing unnoticed.
    std::string actual = "<not found>";
    for (const auto& v : SessionValues()) {
      if (std::string(c.section) == "Session" && v.name == std::string(c.name)) actual = Get(s, v);
    }
    for (const auto& v : GlobalValues()) {
      if (std::string(c.section) == "Settings" && v.name == std::string(c.name)) actual = Get(g, v);
    }
    EXPECT_EQ(actual, c.expected) << c.name << "='" << c.raw << "'";
  }
}

// wx must be initialised for the file store; one initialiser serves the whole program.
void HoldWx() {
  // Built on the first call and kept until the program ends, so wx is not shut down and started
  // again between tests.
  static WxLibrary wx;
  // ASSERT_TRUE needs a function returning void. When it fails during SetUp, GoogleTest skips the
  // test body, so no store is opened without wx.
  ASSERT_TRUE(wx.Ok());
}

class FileProfileTest : public SandboxedTest {
 protected:
  void SetUp() override { HoldWx(); }
  std::string PathIn(const std::string& relative) const { return m_sandbox.Str() + "/" + relative; }
};

TEST_F(FileProfileTest, RoundTrip) {
  const std::string path = PathIn("config/Netgarner/Netgarner.conf");
  SessionSettings s;
  GlobalSettings g;
  MakeDistinct(s, SessionValues(), 1);
  MakeDistinct(g, GlobalValues(), 1);
  // Texts the file format must carry unchanged.
  s.DownloadPath = "$HOME/${USER}/%TEMP%\\dl";
  s.ExcludeFilter = "*a*;*b* ; #not a comment";
  s.PriorityFilter = " padded ";
  s.HtmlFileNameFilter = "say \"hi\" = \\n";
  g.AgentName = "caf\xC3\xA9 agent/1.0";
  // Empty is also the default, but g2 holds another text before it reads, so the field must still
  // be overwritten with nothing.
  g.Proxy = "";
  {
    // The block ends the first store's life before the file is opened again, so the values below
    // come from disk and not from a store still in memory.
    std::string error;
    auto store = OpenFileProfileStore(path, error);
    ASSERT_TRUE(store) << error;
    s.WriteProfile(*store);
    g.WriteProfile(*store);
    EXPECT_TRUE(store->Flush());
  }
  ASSERT_TRUE(std::filesystem::is_regular_file(path));  // its folder was created on Flush

  std::string error;
  auto store = OpenFileProfileStore(path, error);
  ASSERT_TRUE(store) << error;
  SessionSettings s2;
  GlobalSettings g2;
  MakeDistinct(s2, SessionValues(), 2);
  MakeDistinct(g2, GlobalValues(), 2);
  s2.ReadProfile(*store);
  g2.ReadProfile(*store);
  EXPECT_EQ(AllOf(s2, SessionValues()), AllOf(s, SessionValues()));
  EXPECT_EQ(AllOf(g2, GlobalValues()), AllOf(g, GlobalValues()));
  // Compared with the literal too, because the list comparison alone would not notice if setting
  // the field had already changed the text.
  EXPECT_EQ(s2.DownloadPath.Get(), "$HOME/${USER}/%TEMP%\\dl");
}

TEST_F(FileProfileTest, MissingFileGivesDefaultsAndDirectoryFails) {
  std::string error;
  auto store = OpenFileProfileStore(PathIn("none/Netgarner.conf"), error);
  // A file that does not exist is no error: the store opens empty and each read returns the
  // default passed to it.
  ASSERT_TRUE(store) << error;
  SessionSettings s;
  GlobalSettings g;
  MakeDistinct(s, SessionValues(), -1);
  MakeDistinct(g, GlobalValues(), -1);
  s.ReadProfile(*store);
  g.ReadProfile(*store);
  EXPECT_EQ(AllOf(s, SessionValues()), Defaults(SessionValues()));
  EXPECT_EQ(AllOf(g, GlobalValues()), Defaults(GlobalValues()));
  EXPECT_FALSE(std::filesystem::exists(PathIn("none")));  // reading creates nothing

  std::filesystem::create_directory(m_sandbox.Path() / "folder.conf");
  // The string is reused, so it is emptied to make sure the message checked below comes from this
  // call.
  error.clear();
  EXPECT_FALSE(OpenFileProfileStore(PathIn("folder.conf"), error));
  EXPECT_FALSE(error.empty());
}

TEST_F(FileProfileTest, HandEditedFileWithOddValues) {
  std::string garbage;
  // Zero is left out, but the bytes include line feed, carriage return, '=' and brackets, so the
  // garbage spreads over several lines. The [Session] section follows it to show that parsing
  // carries on afterwards.
  for (int i = 1; i < 256; ++i) garbage += static_cast<char>(i);
  const std::string path =
      m_sandbox
          .Write("odd.conf",
                 "[Settings]\nThreads=12abc\nPort=\nUseProxy=yes\nClipboardListener=0\n"
                 "AgentName=$HOME\n" +
                     garbage + "\n[Session]\nDownloadLevel=-1\n")
          .string();
  std::string error;
  auto store = OpenFileProfileStore(path, error);
  ASSERT_TRUE(store) << error;
  SessionSettings s;
  GlobalSettings g;
  s.ReadProfile(*store);
  g.ReadProfile(*store);
  // Leading digits count and the rest is dropped: "12abc" gives 12. The empty Port and the "yes"
  // are only held to what ParseProfileInt makes of them.
  EXPECT_EQ(g.Threads, 12);
  EXPECT_EQ(g.Port, ParseProfileInt("", 8080));
  EXPECT_EQ(g.UseProxy, ParseProfileInt("yes", 0) != 0);
  EXPECT_FALSE(g.ClipboardListener);
  EXPECT_EQ(g.AgentName.Get(), "$HOME");
  EXPECT_EQ(s.DownloadLevel, -1);
}

}  // namespace
