// The queue limit on the session's side: an Image Scan whose range would pass it is refused
// before anything is built, and the limit's notice is logged once.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/session.h"
#include "core_fakes.h"
#include "settings/messages.h"
#include "support/session_builder.h"

namespace {

using namespace core_test;

// Checks the limit at two levels: the range arithmetic alone, fed from this table, and then whole
// sessions that build a queue from an image series. The session tests lower the limit to five, so
// that ranges of five and six numbers show both sides of it. A range that runs backwards holds
// nothing and therefore fits. The last test calls the notice directly, without building a queue.
struct RangeCase {
  int32_t first;
  int32_t last;
  int64_t count;
  bool fits;  // under MaxQueuedEntries
};

TEST(ImageRangeLimitTest, CountsAndTheProductionLimit) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // Both ends belong to a range: -999'999..0 holds 0 + 999'999 + 1 = 1'000'000 numbers and just
  // fits, while 0..1'000'000 holds one more and does not. The full int32 range holds 2^32 numbers,
  // so the count has to be worked out in 64 bits.
  const RangeCase cases[] = {
      {5, 4, 0, true},
      {7, 7, 1, true},
      {1, 1'000'000, 1'000'000, true},
      {0, 1'000'000, 1'000'001, false},
      {-999'999, 0, 1'000'000, true},
      {kMax - 999'999, kMax, 1'000'000, true},
      {kMin, kMax, int64_t{1} << 32, false},
      {kMax, kMin, 0, true},
  };
  EXPECT_EQ(MaxQueuedEntries, 1'000'000u);
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    EXPECT_EQ(ImageRangeCount(c.first, c.last), c.count);
    EXPECT_EQ(ImageRangeWithinLimit(c.first, c.last), c.fits);
  }
}

class QueueLimitTest : public CoreTest {};

TEST_F(QueueLimitTest, ImageScanPastTheLimitIsRefusedBeforeItIsBuilt) {
  struct Case {
    int32_t first;
    int32_t last;
    bool built;
  };
  // -2..2 crosses zero and counts five, so it is built; -2..3 counts six and is refused. 3..1
  // counts as built with no entries, and the overrides still apply to it.
  const Case cases[] = {{1, 5, true}, {1, 6, false}, {-2, 2, true}, {-2, 3, false}, {3, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    CSession s;
    support::SessionBuilder(SessionImageScan)
        .With([](SessionSettings& settings) {
          settings.DuplicateAction = DuplicateRename;
          settings.UseImageFileNameFilter = true;
        })
        .Series("http://h/p%d.jpg", c.first, c.last)
        .SetUp(s);
    s.m_nQueueLimit = 5;
    EXPECT_EQ(s.BuildQueue(), c.built);
    const size_t entries = static_cast<size_t>(ImageRangeCount(c.first, c.last));
    EXPECT_EQ(s.m_queue.size(), c.built ? entries : 0u);
    EXPECT_EQ(s.KnownUrlCount(), c.built ? entries : 0u);
    // A refused scan changes nothing, not even the settings an Image Scan overrides.
    EXPECT_EQ(s.m_settings.DuplicateAction, c.built ? DuplicateOverwrite : DuplicateRename);
    EXPECT_EQ(s.m_settings.UseImageFileNameFilter, !c.built);
  }
}

TEST_F(QueueLimitTest, TheNoticeIsLoggedOncePerSession) {
  CSession a;
  CSession b;
  for (int k = 0; k < 3; ++k) a.NoteQueueLimitReached();
  b.NoteQueueLimitReached();
  // Session a noted the limit three times and b once, yet each log holds one record: the notice is
  // remembered for each session apart.
  for (CSession* s : {&a, &b}) {
    const auto log = s->LogSnapshot();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, LogWarning);
    EXPECT_EQ(log[0].stringId, IDS_QUEUE_LIMIT);
    EXPECT_EQ(log[0].argument, "");
    EXPECT_EQ(FormatMessage(log[0].stringId, log[0].argument),
              "Queue limit reached; further links were not queued.");
  }
}

}  // namespace
