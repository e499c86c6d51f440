// The lines netgarner-cli writes: log records, summaries, the progress line, and the frame sink
// that queues messages for its main loop.
#include "cli/cli_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_sink.h"
#include "core/states.h"
#include "settings/messages.h"
#include "support/posix_env.h"

namespace {

// Log times are local; the test fixes the zone so that it can name them.
class CliOutputTest : public ::testing::Test {
 protected:
  // Saves the zone before replacing it. The value is copied into a string because setenv may
  // invalidate the pointer getenv returned, and tzset makes the C library take up the change.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    m_hadTz = tz != nullptr;
    if (tz) m_tz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // A variable that was not set must be removed again, since an empty TZ is not the same as none.
  void TearDown() override {
    if (m_hadTz) {
      setenv("TZ", m_tz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  bool m_hadTz = false;
  std::string m_tz;
};

// The URL is written whole, unlike in LogMessageText, which would cut this one to "/a/b.jpg?x=1".
TEST_F(CliOutputTest, LogLineHasIdTimeAndTheTextWithTheFullUrl) {
  const std::time_t t = 13 * 3600 + 1 * 60 + 2;
  EXPECT_EQ(FormatLogLine(4, {LogInfo, t, IDS_FILE_DOWNLOADED, "http://h/a/b.jpg?x=1"}),
            "[4] 13:01:02 - File http://h/a/b.jpg?x=1 has been successfully downloaded.");
  // The extra 86400 seconds move the record to the next day; the line still shows just the time of
  // day.
  EXPECT_EQ(FormatLogLine(12, {LogInfo, 86400 + 11 * 3600 + 59 * 60 + 59, IDS_SESSION_STARTED, ""}),
            "[12] 11:59:59 - Session started.");
  EXPECT_EQ(FormatLogLine(1, {LogError, 0, IDS_SERVER_ERROR, "http://h/x"}),
            "[1] 00:00:00 - Server error while downloading file http://h/x.");
}

TEST_F(CliOutputTest, ControlCharactersOfAUrlCannotBreakTheLineOrSteerTheTerminal) {
  // CR, LF, escape, DEL and tab each become a percent code, while the printable "[2J" after the
  // escape stays. EscapeControls leaves a plain "%" and the bytes of UTF-8 letters alone.
  const std::string line =
      FormatLogLine(2, {LogError, 0, IDS_FILE_NOT_FOUND, "http://h/a\r\nb\x1b[2J\x7f\tc"});
  EXPECT_EQ(line, "[2] 00:00:00 - File http://h/a%0D%0Ab%1B[2J%7F%09c was not found.");
  EXPECT_EQ(EscapeControls("caf\xc3\xa9 100%"), "caf\xc3\xa9 100%") << "other bytes as they are";
}

TEST(CliSummaryTest, SummaryLine) {
  SessionSummary s;
  s.id = 3;
  s.url = "http://h/index.html";
  s.started = true;
  s.downloaded = 12;
  s.skipped = 2;
  s.failed = 1;
  s.bytes = 75212;
  s.seconds = 4;
  EXPECT_EQ(FormatSummary(s),
            "[3] Summary: 12 downloaded, 2 skipped, 1 failed, 75212 bytes, 4 s - "
            "http://h/index.html");
  s.upToDate = 7;
  EXPECT_EQ(FormatSummary(s),
            "[3] Summary: 12 downloaded, 7 up to date, 2 skipped, 1 failed, 75212 bytes, 4 s - "
            "http://h/index.html");
  s.started = false;
  EXPECT_EQ(FormatSummary(s), "[3] Summary: not started - http://h/index.html");
}

TEST(CliSummaryTest, ByteSizesAndProgress) {
  EXPECT_EQ(HumanByteSize(0), "0 B");
  EXPECT_EQ(HumanByteSize(1023), "1023 B");
  EXPECT_EQ(HumanByteSize(1024), "1.0 KB");
  EXPECT_EQ(HumanByteSize(1536), "1.5 KB");
  EXPECT_EQ(HumanByteSize(5u * 1024 * 1024), "5.0 MB");
  // 2^64 - 1 bytes divided by 2^60 round to 16.0, so EB is the largest unit a 64-bit count needs.
  // Below 1024 the number has no decimals.
  EXPECT_EQ(HumanByteSize(UINT64_MAX), "16.0 EB");

  ProgressInfo p;
  p.running = 2;
  p.waiting = 3;
  p.done = 15;
  p.queued = 40;
  p.bytes = 1536;
  p.bytesPerSecond = 2048;
  // Entries are shown as done/queued, and the rate is scaled like the size: 2048 gives 2.0 KB/s.
  EXPECT_EQ(FormatProgress(p), "running 2, waiting 3 | entries 15/40 | 1.5 KB | 2.0 KB/s");
}

TEST(CliSummaryTest, AnEarlierSessionIsToldWithItsCountsGrouped) {
  for (const auto& [n, text] :
       std::vector<std::pair<uint64_t, std::string>>{{0, "0"},
                                                     {999, "999"},
                                                     {1000, "1,000"},
                                                     {2310, "2,310"},
                                                     {1000000, "1,000,000"},
                                                     {UINT64_MAX, "18,446,744,073,709,551,615"}}) {
    EXPECT_EQ(GroupThousands(n), text);
  }
  EXPECT_EQ(FormatEarlierSession(1204, 2310),
            "an earlier session of this URL stopped at 1,204 of 2,310 entries; --resume "
            "continues it");
}

// Only a message equal in all its fields counts as a duplicate: the second 0x8006 is dropped,
// while 0x8005 stays twice because 7 and 8 differ.
TEST(CliSinkTest, QueuesInOrderDropsWaitingDuplicatesAndReturnsAtTheDeadline) {
  CliFrameSink sink;
  sink.Post({0x8006, 0, 0});
  sink.Post({0x8005, 7, 0});
  sink.Post({0x8006, 0, 0});  // already waiting
  sink.Post({0x8005, 8, 0});
  // This deadline has passed by the time it is used, so the call on the empty queue returns at
  // once instead of blocking the test.
  const auto now = CliFrameSink::Clock::now();
  EXPECT_EQ(sink.WaitAndTake(now),
            (std::vector<FrameMessage>{{0x8006, 0, 0}, {0x8005, 7, 0}, {0x8005, 8, 0}}));
  EXPECT_TRUE(sink.WaitAndTake(now).empty()) << "taken means gone";
  sink.Post({0x8006, 0, 0});
  EXPECT_EQ(sink.WaitAndTake(now).size(), 1u) << "queued again once taken";
}

}  // namespace
