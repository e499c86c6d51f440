// The clipboard listener's once-only rule: each change examined at most once, and a change
// noticed while the listener is off never examined.
#include "settings/clipboard_change_gate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace {

struct Ask {
  uint64_t change;
  bool listenerOn;
  bool examine;       // the answer expected
  uint64_t examined;  // LastExamined afterwards
};

struct GateCase {
  const char* name;
  uint64_t start;
  std::vector<Ask> asks;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class ClipboardChangeGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(ClipboardChangeGateTest, Answers) {
  ClipboardChangeGate gate(GetParam().start);
  size_t step = 0;
  for (const Ask& ask : GetParam().asks) {
    EXPECT_EQ(gate.ShouldExamine(ask.change, ask.listenerOn), ask.examine) << "step " << step;
    EXPECT_EQ(gate.LastExamined(), ask.examined) << "step " << step;
    ++step;
  }
}

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardChangeGateTest,
    ::testing::Values(
        GateCase{"NewChangesOnceEach", 0, {{1, true, true, 1}, {2, true, true, 2}}},
        GateCase{"SameNumberTwiceExaminedOnce", 0, {{1, true, true, 1}, {1, true, false, 1}}},
        GateCase{"StartingContentNeverExamined", 7, {{7, true, false, 7}, {8, true, true, 8}}},
        // Off: nothing examined or recorded; turned on, that copy still does not count, the
        // next one does.
        GateCase{"CopyWhileOffNeverCounts",
                 0,
                 {{1, false, false, 0}, {1, true, false, 0}, {2, true, true, 2}}},
        GateCase{
            "OffBetweenTwoCopies",
            0,
            {{1, true, true, 1}, {2, false, false, 1}, {2, true, false, 1}, {3, true, true, 3}}},
        // Several changes before one examination: the latest is examined once, the queued
        // examinations after it find nothing new.
        GateCase{"BurstExaminedOnce", 0, {{3, true, true, 3}, {3, true, false, 3}}},
        GateCase{"CounterWraps", kMax, {{0, true, true, 0}, {1, true, true, 1}}}));

}  // namespace
