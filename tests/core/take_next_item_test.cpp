// TakeNextItem keeps a cursor past the processed head of the queue. These tests mix takes with
// every kind of queue change and compare each take against the plain scan from the head.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/session.h"
#include "core_fakes.h"
#include "take_reference.h"

namespace {

using namespace core_test;

// Checks the cursor in two ways that share TakeMatches, which makes the comparison and hands the
// taken entry back. The row test interprets small scripts from a table, each pinning down one
// situation; the mix test draws 4000 steps from a seeded generator. A take leaves the entry's
// state alone, so the same entry keeps coming back until a step changes the queue, a state, a
// priority or a setting. For this reason the tests play the worker's part themselves and set the
// states.
struct Row {
  const char* name;
  const char* queue;  // entry tokens, labelled e0, e1, ... from the head
  bool usePriority;
  bool pending;
  // Steps: "take eK" / "take -" / "take ?" (any answer the scan agrees with), "state eK X",
  // "move FROM TO", "erase POS", "resched MAX", "prio eK P", "pending 0|1", "usepri 0|1",
  // "append TOKEN", "randomize BUDGET", "pending? 0|1".
  std::vector<const char*> steps;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class TakeRowTest : public CoreTest, public ::testing::WithParamInterface<Row> {};

TEST_P(TakeRowTest, EveryTakeMatchesTheScanFromTheHead) {
  const Row& row = GetParam();
  CSession s;
  s.m_settings.UsePriorityFilter = row.usePriority;
  s.m_settings.PriorityPending = row.pending;
  // Runs on through later appends, so a label belongs to an entry and not to a position: the first
  // append to a queue of four is e4, wherever it moves afterwards.
  int labels = 0;
  {
    std::istringstream in(row.queue);
    std::string token;
    while (in >> token) AddToken(s, token, labels++);
  }
  for (const char* step : row.steps) {
    SCOPED_TRACE(step);
    // Words that a step does not have stay empty, so "resched 5" leaves b unused.
    std::istringstream in(step);
    std::string op, a, b;
    in >> op >> a >> b;
    if (op == "take") {
      CDownloadItem* taken = nullptr;
      // Fatal, because after a wrong take the remaining steps would run on a queue the row did not
      // mean.
      ASSERT_TRUE(TakeMatches(s, &taken));
      // After a shuffle the row cannot name the entry, so agreement with the scan is the whole
      // check.
      if (a != "?") {
        EXPECT_EQ(Name(taken), a);
      }
    } else if (op == "state") {
      // States and priorities are addressed by label and looked up anew, while move and erase take
      // plain positions counted from the head at that moment.
      SetState(s, IndexOf(s, a), StateOf(b[0]));
    } else if (op == "move") {
      s.MoveItem(std::stoul(a), std::stoul(b));
    } else if (op == "erase") {
      s.EraseItem(std::stoul(a));
    } else if (op == "resched") {
      s.RescheduleBroken(std::stoi(a));
    } else if (op == "prio") {
      // Held over both the lookup and the write, so the index still fits the queue when it is
      // used.
      CSession::Guard queue(s.m_csQueue);
      s.m_queue[IndexOf(s, a)]->m_nPriority = std::stoi(b);
    } else if (op == "pending") {
      s.m_settings.PriorityPending = a == "1";
    } else if (op == "usepri") {
      s.m_settings.UsePriorityFilter = a == "1";
    } else if (op == "append") {
      AddToken(s, a, labels++);
    } else if (op == "randomize") {
      s.Randomize(static_cast<uint32_t>(std::stoul(a)));
    } else if (op == "pending?") {
      // Checks the flag without setting it, which shows whether the take before it cleared the
      // flag.
      EXPECT_EQ(s.m_settings.PriorityPending, a == "1");
    } else {
      // A misspelt step fails the row instead of being passed over.
      FAIL() << "unknown step";
    }
  }
}

// In MovedBackBehindTheCursor, e1 is taken and left connecting, and the next take goes on to e4 at
// position 4. Moving position 1 to 4 shifts e4 down to 3, and moving it to 0 puts it at the head;
// both times it must still be found. In the pending row, e1 and e2 at priority 20 go first and
// leave the flag set; the take that finds only e0 clears it. In the reschedule row, resched 5
// revives e1 with 1 try but not e4 with 5.
INSTANTIATE_TEST_SUITE_P(
    Rows, TakeRowTest,
    ::testing::Values(
        Row{"NothingWaiting", "D F S N B C", false, false, {"take -"}},
        Row{"EmptyQueue", "", true, true, {"take -", "pending? 1"}},
        Row{"PrioritiesOffTakeTheHead", "D W W:20", false, false, {"take e1", "take e1"}},
        Row{"PendingTakesTheFirstTwentyAndKeepsPending",
            "W W:20 W:20",
            false,
            true,
            {"take e1", "pending? 1", "state e1 D", "take e2", "pending? 1", "state e2 D",
             "take e0", "pending? 0", "take e0"}},
        Row{"BelowTwentyTheHighestWinsAndPendingClears",
            "W:0 W:10 W:12 W:12",
            false,
            true,
            {"take e2", "pending? 0", "take e0"}},
        Row{"PriorityFilterFirstOfEquals",
            "D W:10 W:12 W:12",
            true,
            false,
            {"take e2", "state e2 D", "take e3", "state e3 D", "take e1"}},
        Row{"PriorityOfAFinishedEntryDoesNothing",
            "D:20 W",
            true,
            false,
            {"take e1", "prio e0 20", "take e1"}},
        Row{"RewaitingBehindTheCursor",
            "D D W W",
            false,
            false,
            {"take e2", "state e2 D", "take e3", "state e3 D", "take -", "state e0 W", "take e0"}},
        Row{"MovedToTheHead",
            "D D D W",
            false,
            false,
            {"take e3", "state e3 D", "append W", "take e4", "move 4 0", "take e4", "state e4 D",
             "take -"}},
        Row{"MovedBackBehindTheCursor",
            "D W D D W",
            false,
            false,
            {"take e1", "state e1 C", "take e4", "move 1 4", "take e4", "move 3 0", "take e4"}},
        Row{"ErasedAheadOfTheCursor",
            "D D W W",
            false,
            false,
            {"take e2", "erase 0", "take e2", "erase 1", "take e3", "erase 0", "erase 0",
             "take -"}},
        Row{"RescheduledBehindTheCursor",
            "D B#1 D W B#5",
            false,
            false,
            {"take e3", "state e3 D", "take -", "resched 5", "take e1", "state e1 B", "resched 1",
             "take -"}},
        Row{"DownloadNowAfterTheHead",
            "D D W W W",
            false,
            false,
            {"take e2", "prio e4 20", "pending 1", "take e4", "pending? 1", "state e4 D", "take e2",
             "pending? 0"}},
        Row{"ShuffledMidway",
            "D D W W W W D W",
            false,
            false,
            {"take e2", "randomize 6", "take ?", "state e3 D", "randomize 6", "take ?", "append W",
             "usepri 1", "prio e8 12", "take e8"}}));

// A long seeded mix of every queue operation, each take checked against the scan.
class TakeMixTest : public CoreTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(TakeMixTest, SeededOperationsAgreeWithTheScanFromTheHead) {
  std::mt19937 rng(GetParam());
  // n must not be zero; the size limits in the loop keep at least five entries in the queue for
  // the steps that pick one.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  const int32_t priorities[] = {PriorityNormal, PriorityNormal, PriorityPage, PriorityFile,
                                PriorityDownloadNow};
  // Repeated values act as weights: three of the eight are done and two are broken, which keeps
  // the reschedule steps supplied.
  const ItemState outcomes[] = {ItemDone,    ItemDone,      ItemDone,   ItemFailed,
                                ItemSkipped, ItemNameClash, ItemBroken, ItemBroken};

  CSession s;
  // The fixture's random source follows the seed too, so that a failing seed can be replayed.
  m_random.Reseed(GetParam());
  int label = 0;
  for (int k = 0; k < 20; ++k) AddEntry(s, "e" + std::to_string(label++));
  size_t takes = 0;
  size_t found = 0;

  for (int step = 0; step < 4000; ++step) {
    const size_t size = s.m_queue.size();
    // The number picks an operation by bands of a hundred: below 35 is a take, 35 to 46 an append,
    // 47 to 54 a move, 55 to 60 an erase, and so on. A changed bound shifts the share of its
    // neighbour.
    int op = static_cast<int>(pick(100));
    // 40 lies in the append band and 55 in the erase band, so these two values must move along
    // with the bands.
    if (size < 5) op = 40;   // grow
    if (size > 80) op = 55;  // shrink
    SCOPED_TRACE("seed " + std::to_string(GetParam()) + " step " + std::to_string(step) + " op " +
                 std::to_string(op));
    if (op < 35) {
      CDownloadItem* taken = nullptr;
      ASSERT_TRUE(TakeMatches(s, &taken));
      ++takes;
      if (!taken) continue;
      ++found;
      // About 70 of 100 found entries are finished, 15 stay connecting, and 15 stay waiting, which
      // a following take must be able to return again.
      if (chance(70)) {  // the worker finishes it
        taken->m_nTries = static_cast<int16_t>(taken->m_nTries + 1);
        taken->m_nState = outcomes[pick(std::size(outcomes))];
      } else if (chance(50)) {  // the worker is still on it
        taken->m_nState = ItemConnecting;
      }  // else taken but not yet begun: still waiting
    } else if (op < 47) {
      auto* e = AddEntry(s, "e" + std::to_string(label++), chance(85) ? ItemWaiting : ItemDone,
                         priorities[pick(std::size(priorities))]);
      (void)e;
    } else if (op < 55) {
      s.MoveItem(pick(size), pick(size));
    } else if (op < 61) {
      s.EraseItem(pick(size));
    } else if (op < 65) {
      // The counters are set without regard to the real states: downloaded can reach size + 2 and
      // skipped 3, so Randomize also meets counts beyond the end of the queue.
      s.m_nDownloaded = static_cast<int32_t>(pick(size + 3));
      s.m_nSkipped = static_cast<int32_t>(pick(4));
      s.Randomize(static_cast<uint32_t>(pick(5)));
    } else if (op < 71) {
      // Limits from 0 to 6, so some passes revive nothing and others revive entries far behind the
      // cursor.
      s.RescheduleBroken(static_cast<int32_t>(pick(7)));
    } else if (op < 80) {
      // Re-prioritise, as "Download now" or a filter change would.
      CSession::Guard queue(s.m_csQueue);
      s.m_queue[pick(size)]->m_nPriority = priorities[pick(std::size(priorities))];
      if (chance(40)) s.m_settings.PriorityPending = true;
    } else if (op < 85) {
      // The entry may lie before the cursor, in the part already passed over, so the cursor has to
      // come back for it.
      SetState(s, pick(size), ItemWaiting);  // a command puts an entry back
    } else if (op < 95) {
      // The worker (or a skip command) ends some entry, wherever it is.
      s.m_queue[pick(size)]->m_nState = outcomes[pick(std::size(outcomes))];
    } else if (op < 98) {
      s.m_settings.UsePriorityFilter = !s.m_settings.UsePriorityFilter;
    } else {
      s.m_settings.PriorityPending = !s.m_settings.PriorityPending;
    }
  }
  // The mix must really have exercised both answers.
  EXPECT_GT(found, takes / 4);
  // At least one take must have found nothing, or the empty answer was never compared.
  EXPECT_LT(found, takes);
}

// Each seed is a test of its own, and std::mt19937 gives the same sequence on every platform.
INSTANTIATE_TEST_SUITE_P(Seeds, TakeMixTest, ::testing::Values(1u, 2u, 3u, 17u, 4242u, 90210u));

}  // namespace
