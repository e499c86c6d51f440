// The window-free rules of the views' progress display: rows found again by their keys, the log's
// newest-first rows, the speed meter, the session list's phases, percentages, elapsed times,
// stored column widths and sort order.
#include "ui/progress_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sandbox.h"
#include "support/wine.h"

namespace {

// Keys stand for rows here: the result holds row positions in ascending row order, whatever order
// the keys were given in. Key 20 is at row 3 and key 40 at row 0, so {20, 40} gives {0, 3}.
TEST(RowsOfKeys, FindsEachKeyOnceAndDropsKeysThatHaveGone) {
  const std::vector<uintptr_t> rows = {40, 10, 30, 20, 10};
  EXPECT_EQ(RowsOfKeys(rows, {20, 40}), (std::vector<long>{0, 3}));
  // Key 10 stands at rows 1 and 4, and the first row alone is given.
  EXPECT_EQ(RowsOfKeys(rows, {10}), (std::vector<long>{1}));
  EXPECT_EQ(RowsOfKeys(rows, {99, 30}), (std::vector<long>{2}));
  EXPECT_TRUE(RowsOfKeys(rows, {}).empty());
  EXPECT_TRUE(RowsOfKeys({}, {1}).empty());
}

TEST(LogRows, NewestFirstAndARecordKeepsItsRowAsRecordsArrive) {
  // Row r of n shows record n - 1 - r, so with 10 records row 0 is record 9 and row 9 is record 0.
  EXPECT_EQ(LogRecordOfRow(10, 0), 9u);
  EXPECT_EQ(LogRecordOfRow(10, 9), 0u);
  // A row or record outside the log gives an empty result, so callers must test it before they
  // dereference it.
  EXPECT_FALSE(LogRecordOfRow(10, 10));
  EXPECT_FALSE(LogRecordOfRow(10, -1));
  EXPECT_FALSE(LogRowOfRecord(10, 10));
  EXPECT_FALSE(LogRowOfRecord(0, 0));
  // Record 7 at row 2 of 10 is at row 5 once three more have come.
  EXPECT_EQ(LogRowOfRecord(13, *LogRecordOfRow(10, 2)), 5);
}

TEST(SpeedMeter, BytesPerSecondOverTheLastSeconds) {
  SpeedMeter meter;
  EXPECT_EQ(meter.BytesPerSecond(), 0u);
  // The first sample is only a starting point: a speed needs two samples with enough time between
  // them.
  meter.Add(1000, 0);
  EXPECT_EQ(meter.BytesPerSecond(), 0u);
  meter.Add(1100, 5000);  // too short a span to tell
  EXPECT_EQ(meter.BytesPerSecond(), 0u);
  // The count rose from 0 to 20,000 between 1000 and 3000 ms: 20,000 bytes in 2 s.
  meter.Add(3000, 20000);
  EXPECT_EQ(meter.BytesPerSecond(), 10000u);
  // Only the last five seconds count: a stall there shows as a falling speed.
  for (uint64_t t = 4000; t <= 12000; t += 1000) meter.Add(t, 20000);
  // The count has stood at 20,000 since 3000 ms, so the window from 7000 to 12000 ms holds no
  // growth.
  EXPECT_EQ(meter.BytesPerSecond(), 0u);
  meter.Add(13000, 30000);  // 10,000 bytes over the last five seconds
  EXPECT_EQ(meter.BytesPerSecond(), 2000u);
  // A count that falls (the transfer began again) starts afresh.
  meter.Add(14000, 100);
  // After the fall from 30,000 to 100 a single sample is left, which gives 0 and not a speed from
  // a negative difference.
  EXPECT_EQ(meter.BytesPerSecond(), 0u);
}

TEST(ResolvesInsideFolder, OnlyFilesThatLieBelowTheFolderOnceLinksAndDotsAreResolved) {
  if (const std::string wine = WineVersion(); !wine.empty()) {
    GTEST_SKIP() << "Wine " << wine << " makes no symbolic links, which this test needs";
  }
  Sandbox sandbox;
  const std::string folder = (sandbox.Path() / "download").string();
  // Writing the two files first also makes their folders, which the links below need.
  const std::filesystem::path inside = sandbox.Write("download/a/b.jpg", "x");
  const std::filesystem::path outside = sandbox.Write("other/c.jpg", "x");
  // Both links lie below the folder by name but lead out of it, so a comparison of the path texts
  // alone would accept them.
  std::filesystem::create_symlink(outside, sandbox.Path() / "download" / "link.jpg");
  std::filesystem::create_directory_symlink(sandbox.Path() / "other",
                                            sandbox.Path() / "download" / "away");
  EXPECT_TRUE(ResolvesInsideFolder(inside.string(), folder));
  EXPECT_TRUE(ResolvesInsideFolder(inside.string(), folder + "/"));
  EXPECT_TRUE(ResolvesInsideFolder(folder + "/a/../a/b.jpg", folder));
  EXPECT_FALSE(ResolvesInsideFolder(outside.string(), folder));
  EXPECT_FALSE(ResolvesInsideFolder(folder + "/../other/c.jpg", folder));
  EXPECT_FALSE(ResolvesInsideFolder(folder + "/link.jpg", folder));
  EXPECT_FALSE(ResolvesInsideFolder(folder + "/away/c.jpg", folder));
  EXPECT_FALSE(ResolvesInsideFolder(folder, folder));
  // The sibling's name merely begins with the folder's, so a match has to end at a path separator.
  EXPECT_FALSE(ResolvesInsideFolder(folder + "2/x.jpg", folder));
  EXPECT_FALSE(ResolvesInsideFolder("", folder));
  EXPECT_FALSE(ResolvesInsideFolder(inside.string(), ""));
}

TEST(SessionPhase, ByStateStopFlagAndCounters) {
  struct Case {
    int32_t state;
    bool stopped;
    int32_t downloaded, failed;
    SessionPhase phase;
  };
  // The counters and the stop flag matter in state 5: failures with no download at all mean
  // Failed, a single download is enough for Done, and a stop outranks Failed. In state 3 a stopped
  // session still counts as Running.
  const Case cases[] = {
      {0, false, 0, 0, SessionPhase::Waiting}, {1, false, 0, 0, SessionPhase::Waiting},
      {2, false, 0, 0, SessionPhase::Waiting}, {3, false, 5, 1, SessionPhase::Running},
      {3, true, 5, 1, SessionPhase::Running},  {5, false, 5, 1, SessionPhase::Done},
      {5, false, 0, 0, SessionPhase::Done},    {5, false, 0, 3, SessionPhase::Failed},
      {5, true, 0, 3, SessionPhase::Stopped},  {6, false, 0, 0, SessionPhase::Running},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhaseOfSession(c.state, c.stopped, c.downloaded, c.failed), c.phase) << c.state;
  }
}

TEST(Percent, RoundedDownAndNothingWhenNothingIsKnown) {
  EXPECT_FALSE(Percent(0, 0));
  EXPECT_EQ(Percent(0, 3), 0);
  // 200 / 3 is 66.67, cut to 66.
  EXPECT_EQ(Percent(2, 3), 66);
  EXPECT_EQ(Percent(3, 3), 100);
  // A count above the total is held at 100.
  EXPECT_EQ(Percent(5, 3), 100);
  // Multiplying by 100 first would overflow 64 bits here, and rounding would show 100 before the
  // end.
  EXPECT_EQ(Percent(UINT64_MAX - 1, UINT64_MAX), 99);
}

TEST(FormatElapsed, MinutesUnderAnHourThenHours) {
  EXPECT_EQ(FormatElapsed(0), "0:00");
  EXPECT_EQ(FormatElapsed(-5), "0:00");
  EXPECT_EQ(FormatElapsed(59), "0:59");
  EXPECT_EQ(FormatElapsed(3599), "59:59");
  EXPECT_EQ(FormatElapsed(3600), "1:00:00");
  // Hours run on past a day, and the 61 seconds left over become 01:01.
  EXPECT_EQ(FormatElapsed(100 * 3600 + 61), "100:01:01");
}

TEST(ColumnWidths, TheThreeWidthsOfOldStillReadAndNewColumnsTakeTheirDefaults) {
  const std::vector<int32_t> defaults(std::begin(kSessionColumnDefaults),
                                      std::end(kSessionColumnDefaults));
  std::vector<int32_t> old = defaults;
  old[0] = 120, old[1] = 80, old[2] = 90;
  EXPECT_EQ(ParseColumnWidths("120,80,90"), old);
  EXPECT_EQ(ParseColumnWidths("120,80,90,"), old);
  std::vector<int32_t> five = old;
  five[3] = 11, five[4] = 12;
  EXPECT_EQ(ParseColumnWidths("120,80,90,11,12"), five);
  // There are eight columns, so a ninth number is dropped.
  EXPECT_EQ(ParseColumnWidths("1,2,3,4,5,6,7,8,9"), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // With fewer than three readable widths the whole text is refused: "120,80" does not keep its
  // two numbers.
  for (const char* bad : {"", "120,80", "a,b,c", "120;80;90"}) {
    EXPECT_EQ(ParseColumnWidths(bad), defaults) << bad;
  }
  // All eight widths are written, the last three being the defaults that the five stored ones left
  // in place.
  EXPECT_EQ(FormatColumnWidths(five), "120,80,90,11,12,90,70,200");
  EXPECT_EQ(ParseColumnWidths(FormatColumnWidths(five)), five);
}

TEST(CompareSessions, EachColumnAscendingTiesByIdentity) {
  // The two keys differ in every column, and b has the larger id yet comes first in four of them,
  // so a comparison that fell through to the id would fail there.
  SessionSortKey a{.id = 1,
                   .url = "http://b/",
                   .processed = 5,
                   .bytes = 900,
                   .phase = 1,
                   .progressPermille = 500,
                   .speed = 10,
                   .elapsed = 60,
                   .folder = "/x"};
  SessionSortKey b{.id = 2,
                   .url = "http://a/",
                   .processed = 7,
                   .bytes = 100,
                   .phase = 0,
                   .progressPermille = 700,
                   .speed = 5,
                   .elapsed = 90,
                   .folder = "/y"};
  struct Case {
    SessionColumn column;
    bool aFirst;
  };
  const Case cases[] = {{SessionColumn::Item, false},    {SessionColumn::Files, true},
                        {SessionColumn::Bytes, false},   {SessionColumn::State, false},
                        {SessionColumn::Progress, true}, {SessionColumn::Speed, false},
                        {SessionColumn::Elapsed, true},  {SessionColumn::Folder, true}};
  for (const Case& c : cases) {
    const int ab = CompareSessions(a, b, c.column);
    EXPECT_EQ(ab < 0, c.aFirst) << static_cast<int>(c.column);
    // Swapping the arguments must flip the sign, or a sort would have no consistent order.
    EXPECT_EQ(CompareSessions(b, a, c.column), -ab) << static_cast<int>(c.column);
  }
  // With all but the id equal, the smaller id comes first, so 0 is left for a key compared with
  // itself.
  SessionSortKey same = a;
  same.id = 9;
  EXPECT_LT(CompareSessions(a, same, SessionColumn::Bytes), 0);
  EXPECT_EQ(CompareSessions(a, a, SessionColumn::Bytes), 0);
}

}  // namespace
