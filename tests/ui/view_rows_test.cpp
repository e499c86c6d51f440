// The window-free rules of the two list views: number formatters, the display text of raw bytes,
// the state icons by state, the log and status row texts, the totals, the column widths and the
// Files-mode walk with its current position.
#include "ui/view_rows.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/download_item.h"
#include "core/session.h"
#include "core/states.h"
#include "platform/wx_library.h"
#include "settings/messages.h"
#include "support/posix_env.h"
#include "ui/display_text.h"
#include "ui/number_format.h"
#include "ui/progress_rules.h"
#include "ui/state_icons.h"

namespace {

constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();
constexpr uint64_t kMaxUint64 = std::numeric_limits<uint64_t>::max();

TEST(FormatCount, GroupsByThreesWithTheSeparatorGiven) {
  struct Case {
    int64_t value;
    const char* separator;
    const char* expected;
  };
  const Case cases[] = {
      {0, ",", "0"},
      {999, ",", "999"},
      {1000, ",", "1,000"},
      {1234567, ",", "1,234,567"},
      {1234567, ".", "1.234.567"},
      {1234567, "\xc2\xa0",
       "1\xc2\xa0"
       "234\xc2\xa0"
       "567"},                   // a no-break space
      {1234567, "", "1234567"},  // the C locale's
      {-1, ",", "-1"},
      {-999, ",", "-999"},
      {-1000, ",", "-1,000"},
      {-1234567, ".", "-1.234.567"},
      {100000, ",", "100,000"},
      {kMaxInt64, ",", "9,223,372,036,854,775,807"},
      {std::numeric_limits<int64_t>::min(), ",", "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatCount(c.value, c.separator), c.expected) << c.value << " '" << c.separator;
  }
}

TEST(FormatCount, TheCLocaleHasNoGroupingSeparator) {
  // This test program runs in the C locale, as the program does where the user's is unknown.
  WxLibrary wx;
  ASSERT_TRUE(wx.Ok());
  EXPECT_EQ(UserGroupSeparator(), "");
  EXPECT_EQ(FormatCount(1234567), "1234567");
  EXPECT_EQ(FormatByteSize(1340), "1.30 KB");
}

TEST(FormatByteSize, ThreeDigitsCutNotRoundedOnPowersOf1024) {
  struct Case {
    uint64_t bytes;
    const char* expected;
  };
  constexpr uint64_t KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024, PB = TB * 1024,
                     EB = PB * 1024;
  const Case cases[] = {
      {0, "0 bytes"},
      {1, "1 bytes"},
      {1023, "1023 bytes"},
      {1024, "1.00 KB"},
      {1340, "1.30 KB"},  // 1.308...
      {1535, "1.49 KB"},  // 1.499...: cut, where rounding would give 1.50
      {10 * KB - 1, "9.99 KB"},
      {10 * KB, "10.0 KB"},
      {23506, "22.9 KB"},  // 22.95...
      {100 * KB, "100 KB"},
      {1023999, "999 KB"},
      {1024000, "0.97 MB"},  // 1000 KB would need four digits
      {MB - 1, "0.99 MB"},
      {MB, "1.00 MB"},
      {1048576 + 10 * KB, "1.00 MB"},
      {GB - 1, "0.99 GB"},
      {GB, "1.00 GB"},
      {5 * GB + GB / 2, "5.50 GB"},
      {TB - 1, "0.99 TB"},
      {TB, "1.00 TB"},
      {PB - 1, "0.99 PB"},
      {PB, "1.00 PB"},
      {EB - 1, "0.99 EB"},
      {EB, "1.00 EB"},
      {kMaxUint64, "15.9 EB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatByteSize(c.bytes, "."), c.expected) << c.bytes;
  }
  EXPECT_EQ(FormatByteSize(1340, ","), "1,30 KB");
  EXPECT_EQ(FormatByteSize(23506, ","), "22,9 KB");
  EXPECT_EQ(FormatByteSize(1023999, ","), "999 KB");
}

TEST(FormatLogTime, IsTheLocalTimeOfDay) {
  const char* old = getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatLogTime(3723), "01:02:03");  // %X in the C locale
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(FormatLogTime(3723), "02:02:03");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(DisplayText, KeepsValidUtf8AndEscapesEveryByteOfAnInvalidSequence) {
  struct Case {
    std::string bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"http://a/b.jpg", "http://a/b.jpg"},
      {"http://a/caf\xc3\xa9.jpg", "http://a/caf\xc3\xa9.jpg"},  // UTF-8 stays
      {"http://a/caf\xe9.jpg", "http://a/caf%E9.jpg"},           // a Latin-1 page's link
      {"\xe2\x82", "%E2%82"},                                    // cut short at the end
      {"\xe2\x82x", "%E2%82x"},
      {"\xc0\xaf", "%C0%AF"},                    // overlong '/'
      {"\xed\xa0\x80", "%ED%A0%80"},             // a surrogate
      {"\xf4\x90\x80\x80", "%F4%90%80%80"},      // above U+10FFFF
      {"\x80\xbf", "%80%BF"},                    // lone continuation bytes
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // four bytes, valid
      {"\xff\xc3\xa9", "%FF\xc3\xa9"},           // the valid sequence after a bad byte survives
      {"100%", "100%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeInvalidUtf8(c.bytes), c.expected) << c.expected;
    // Never the empty string the library's conversion gives for invalid input.
    const wxString shown = DisplayText(c.bytes);
    EXPECT_EQ(std::string(shown.utf8_str()), c.expected);
  }
}

TEST(GetSessionIcon, ByStateAndForAClosedSessionByItsCounters) {
  struct Case {
    SessionState state;
    int32_t downloaded, failed;
    size_t queue;
    int32_t icon;
  };
  const Case cases[] = {
      {SessionNew, 0, 0, 0, 0},
      {SessionWaiting, 0, 0, 1, 1},
      {SessionStarting, 0, 0, 1, 2},
      {SessionRunning, 10, 9, 50, 3},
      {SessionRemoving, 50, 0, 50, 0},
      {static_cast<SessionState>(99), 0, 0, 0, 0},
      // Closed, 50 queued files: 40 downloaded, 4 failed (6 skipped); 5 failed; all downloaded.
      {SessionClosed, 40, 4, 50, 15},
      {SessionClosed, 40, 5, 50, 16},
      {SessionClosed, 50, 0, 50, 4},
      {SessionClosed, 0, 0, 0, 4},     // nothing queued, nothing downloaded
      {SessionClosed, 9, 1, 10, 16},   // 1 > 9 / 10 = 0
      {SessionClosed, 10, 1, 20, 15},  // 1 is not > 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetSessionIcon(c.state, c.downloaded, c.failed, c.queue), c.icon)
        << c.state << " " << c.downloaded << "/" << c.failed << "/" << c.queue;
  }
}

TEST(GetItemIcon, EveryStateAndAnUnknownValue) {
  const std::pair<ItemState, int32_t> cases[] = {
      {ItemWaiting, 1},
      {ItemConnecting, 17},
      {ItemReceiving, 3},
      {ItemParsing, 22},
      {ItemDone, 4},
      {ItemFailed, 16},
      {ItemSkipped, 15},
      {ItemNameClash, 21},
      {ItemBroken, 15},
      {static_cast<ItemState>(9), 1},
      {static_cast<ItemState>(-1), 1},
  };
  for (const auto& [state, icon] : cases) EXPECT_EQ(GetItemIcon(state), icon) << state;
}

TEST(StateIcons, EveryIconTheRulesGiveHasAPicture) {
  for (int32_t state = -1; state <= 9; ++state) {
    EXPECT_NE(StateIconName(GetItemIcon(static_cast<ItemState>(state))), nullptr) << state;
  }
  for (SessionState state : {SessionWaiting, SessionStarting, SessionRunning}) {
    EXPECT_NE(StateIconName(GetSessionIcon(state, 0, 0, 0)), nullptr) << state;
  }
  for (int32_t icon : {IconPageReceiving, IconFileReceiving, IconLogLine, IconFileConnecting,
                       IconPageConnecting, IconSomeFailed, IconManyFailed, IconDone}) {
    EXPECT_NE(StateIconName(icon), nullptr) << icon;
  }
  int named = 0;
  for (int32_t i = 0; i < kStateIconCount; ++i) named += StateIconName(i) != nullptr;
  EXPECT_EQ(named, 14);  // the nine others are never shown
  EXPECT_EQ(StateIconName(kStateIconCount), nullptr);
}

TEST(LogRowText, TheSuccessMessageShowsThePathOnly) {
  struct Case {
    int32_t id;
    const char* argument;
    const char* expected;
  };
  const Case cases[] = {
      {IDS_FILE_DOWNLOADED, "http://example.com/a/b.html",
       "12:00:00 - File /a/b.html has been successfully downloaded."},
      {IDS_FILE_DOWNLOADED, "https://h/x.jpg",  // the '/' at index 7 is no cut; index 9 is
       "12:00:00 - File /x.jpg has been successfully downloaded."},
      {IDS_FILE_DOWNLOADED, "http://a/b",  // '/' before index 8 only, then at 8
       "12:00:00 - File /b has been successfully downloaded."},
      {IDS_FILE_DOWNLOADED, "ab/cdefghij",
       "12:00:00 - File ab/cdefghij has been successfully downloaded."},
      {IDS_FILE_DOWNLOADED, "http://host",
       "12:00:00 - File http://host has been successfully downloaded."},
      {IDS_FILE_NOT_FOUND, "http://example.com/a/b.html",
       "12:00:00 - File http://example.com/a/b.html was not found."},
      {IDS_CONNECTION_FAILED, "http://example.com/",
       "12:00:00 - Server connection failed for http://example.com/."},
      {IDS_SESSION_STARTED, "", "12:00:00 - Session started."},
      {IDS_FILE_NOT_FOUND, "http://h/%s.html", "12:00:00 - File http://h/%s.html was not found."},
      {139, "x", "12:00:00 - "},  // an id without a text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogRowText("12:00:00", c.id, c.argument), c.expected) << c.argument;
  }
  // From a record: its local time through "%X".
  const char* old = getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  const LogRecord record{LogInfo, 3723, IDS_FILE_DOWNLOADED, "http://h.example/p.png"};
  EXPECT_EQ(LogRowText(record), "01:02:03 - File /p.png has been successfully downloaded.");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(StatusRows, TextsWithTheirBlanksAndIconsByKind) {
  struct Case {
    ItemState state;
    bool file;
    const char* expected;
    int32_t icon;
  };
  const Case cases[] = {
      {ItemConnecting, true, " http://h/a.jpg   (Connecting)", 18},
      {ItemConnecting, false, " http://h/a.jpg   (Connecting)", 19},
      {ItemReceiving, true, " http://h/a.jpg   (1,234,567 bytes downloaded)", 9},
      {ItemReceiving, false, " http://h/a.jpg   (1,234,567 bytes downloaded)", 0},
      {ItemParsing, false, " http://h/a.jpg  (Parsing)", 22},
      {ItemWaiting, false, "", 0},
      {ItemDone, true, "", 0},
  };
  for (const Case& c : cases) {
    const StatusRow row = MakeStatusRow(c.state, "http://h/a.jpg", 1234567, c.file, ",");
    EXPECT_EQ(row.text, c.expected) << c.state << c.file;
    EXPECT_EQ(row.icon, c.icon) << c.state << c.file;
  }
  // A URL that holds "%s" itself keeps it; the count goes where the message has its place.
  EXPECT_EQ(MakeStatusRow(ItemReceiving, "http://h/%s", 0, false, ",").text,
            " http://h/%s   (0 bytes downloaded)");
}

TEST(TotalsText, FillsBothPlacesOfMessage160) {
  WxLibrary wx;
  ASSERT_TRUE(wx.Ok());
  EXPECT_EQ(TotalsText(0, 0), "\tDownloaded files: 0,  0 bytes");
  EXPECT_EQ(TotalsText(1234, 23506), "\tDownloaded files: 1234,  22.9 KB");  // the C locale
  EXPECT_EQ(FillPlaceholders("%s and %s and %s", {"a%s", "b"}), "a%s and b and %s");
}

TEST(SessionColumns, TheFirstThreeWidthsReadAsSscanfReadsThem) {
  struct Widths {
    int32_t item, files, bytes;
    bool operator==(const Widths&) const = default;
  };
  const Widths defaults{300, 100, 100};
  struct Case {
    const char* text;
    Widths widths;
  };
  const Case cases[] = {
      {"300,100,100", defaults},
      {"120,80,90", {120, 80, 90}},
      {" 120, 80, 90 and more", {120, 80, 90}},  // blanks before numbers, the rest ignored
      {"120,80,90,70", {120, 80, 90}},
      {"-1,+5,0", {-1, 5, 0}},
      {"120,80", defaults},
      {"120 ,80,90", defaults},  // no blank before a comma
      {"a,b,c", defaults},
      {"", defaults},
      {"99999999999,1,1", defaults},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> w = ParseColumnWidths(c.text);
    EXPECT_EQ((Widths{w[0], w[1], w[2]}), c.widths) << c.text;
  }
}

// A queue of entries in the given states, released when the fixture goes.
class FilesWalk : public ::testing::Test {
 protected:
  ~FilesWalk() override {
    for (CDownloadItem* item : m_queue) item->Release();
  }
  void Make(const std::vector<ItemState>& states) {
    for (ItemState state : states) {
      auto* item = new CDownloadItem;
      item->m_strUrl = "http://h/" + std::to_string(m_queue.size());
      item->m_nState = state;
      m_queue.push_back(item);
    }
  }
  std::vector<int32_t> Walk(bool priority = false) {
    std::vector<int32_t> changed;
    WalkFilesQueue(m_queue, priority, m_current, changed);
    return changed;
  }
  std::vector<CDownloadItem*> m_queue;
  int32_t m_current = -1;
};

TEST_F(FilesWalk, RedrawsOnlyTheRowsWhoseIconChanged) {
  Make({ItemDone, ItemWaiting, ItemWaiting, ItemFailed});
  EXPECT_EQ(Walk(), (std::vector<int32_t>{0, 1, 2, 3}));  // nothing drawn yet
  EXPECT_EQ(m_queue[1]->m_nIconIndex.Get(), 1);
  EXPECT_TRUE(Walk().empty());
  m_queue[2]->m_nState = ItemReceiving;
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2}));
  EXPECT_EQ(m_queue[2]->m_nIconIndex.Get(), 3);
  // Connecting and receiving show different icons; broken and skipped the same one.
  m_queue[2]->m_nState = ItemConnecting;
  m_queue[3]->m_nState = ItemBroken;
  m_queue[0]->m_nState = ItemSkipped;
  EXPECT_EQ(Walk(), (std::vector<int32_t>{0, 2, 3}));
  m_queue[3]->m_nState = ItemSkipped;
  EXPECT_TRUE(Walk().empty());
}

TEST_F(FilesWalk, CurrentItemIsTheLastActivePositionBelowTheLimit) {
  struct Case {
    std::vector<ItemState> states;
    bool priority;
    int32_t before, after;
  };
  const ItemState W = ItemWaiting, C = ItemConnecting, R = ItemReceiving, P = ItemParsing,
                  D = ItemDone;
  const std::vector<ItemState> twelve = {D, R, D, W, W, W, W, W, W, W, W, W};
  const Case cases[] = {
      {{W, R, W, P, W}, false, -1, 3},
      {{W, C, W, W, R}, false, -1, 1},  // the last position (n - 1) does not count
      {{W, W, W}, false, 7, 7},         // none active: unchanged
      {{R}, false, 5, 5},               // n - 1 = 0: nothing is below it
      {{}, false, 2, 2},
      {twelve, true, -1, 1},                               // below n - 10 = 2
      {{D, D, R, W, W, W, W, W, W, W, W, W}, true, 4, 4},  // position 2 is not below 2
      {{D, D, R, W, W, W, W, W, W, W, W, W}, false, 4, 2},
      {{R, W, W}, true, 9, 9},  // n - 10 is negative
  };
  for (const Case& c : cases) {
    for (CDownloadItem* item : m_queue) item->Release();
    m_queue.clear();
    Make(c.states);
    m_current = c.before;
    Walk(c.priority);
    EXPECT_EQ(m_current, c.after) << c.states.size() << " " << c.priority;
  }
  EXPECT_EQ(CurrentItemLimit(12, true), 2);
  EXPECT_EQ(CurrentItemLimit(12, false), 11);
  EXPECT_EQ(CurrentItemLimit(0, false), -1);
}

TEST_F(FilesWalk, WithSeveralInFlightTheOldestIsCurrent) {
  const ItemState W = ItemWaiting, C = ItemConnecting, R = ItemReceiving;
  Make({R, C, C, W, C, W, W, W, W, W, W, W});
  CDownloadItem stranger;  // deleted from the queue meanwhile
  struct Case {
    CDownloadItem* oldest;
    bool priority;
    int32_t position;
  };
  const Case cases[] = {
      {m_queue[0], false, 0}, {m_queue[2], false, 2}, {m_queue[11], false, -1},
      {m_queue[1], true, 1},  {m_queue[2], true, -1},  // not below n - 10 = 2
      {&stranger, false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OldestInFlightPosition(m_queue, c.priority, c.oldest), c.position) << c.position;
  }
  // The walk alone takes the last active position, not the oldest.
  Walk();
  EXPECT_EQ(m_current, 4);
}

}  // namespace
