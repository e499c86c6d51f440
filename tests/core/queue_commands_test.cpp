// The queue view's commands on a session's queue: which entries each one touches, what it does
// to them, and that the worker's next take still agrees with the plain scan from the head.
#include "core/queue_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/frame_sink.h"
#include "core/session.h"
#include "core_fakes.h"
#include "take_reference.h"

namespace {

using namespace core_test;

struct Row {
  const char* name;
  // Entry tokens as for the take tests, labelled e0, e1, ... from the head; a trailing '!'
  // gives the entry an open transfer.
  const char* queue;
  // Steps: "delete F|S ROWS...", "now ROWS...", "top ROWS...", "bottom ROWS...", "count N"
  // (what the last command returned), "order eK...", "take eK|-|?", "state eK X",
  // "pending? 0|1", "prio? eK P", "aborted eK 0|1".
  std::vector<const char*> steps;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class QueueCommandRowTest : public CoreTest, public ::testing::WithParamInterface<Row> {
 protected:
  std::vector<std::unique_ptr<FakeTransfer>> m_transfers;
  std::map<std::string, FakeTransfer*> m_transferOf;
  std::map<std::string, CRefHolder<CDownloadItem>> m_entries;  // keeps removed entries readable
};

std::vector<size_t> Rows(std::istringstream& in) {
  std::vector<size_t> rows;
  size_t row;
  while (in >> row) rows.push_back(row);
  return rows;
}

TEST_P(QueueCommandRowTest, CommandsChangeTheQueueAndTakesFollowTheScan) {
  const Row& row = GetParam();
  CSession s;
  {
    std::istringstream in(row.queue);
    std::string token;
    int label = 0;
    while (in >> token) {
      CDownloadItem* e = AddToken(s, token, label++);
      m_entries[e->m_strUrl].Reset(e);
      if (token.back() == '!') {
        m_transfers.push_back(std::make_unique<FakeTransfer>());
        e->m_pFile = m_transfers.back().get();
        m_transferOf[e->m_strUrl] = m_transfers.back().get();
      }
    }
  }
  size_t count = 0;
  for (const char* step : row.steps) {
    SCOPED_TRACE(step);
    std::istringstream in(step);
    std::string op;
    in >> op;
    if (op == "delete") {
      std::string mode;
      in >> mode;
      count = DeleteEntries(s, Rows(in), mode == "S" ? QueueRows::Status : QueueRows::Files);
    } else if (op == "now") {
      DownloadNow(s, Rows(in));
    } else if (op == "top") {
      count = MoveToTop(s, Rows(in));
    } else if (op == "bottom") {
      count = MoveToBottom(s, Rows(in));
    } else if (op == "count") {
      size_t n;
      in >> n;
      EXPECT_EQ(count, n);
    } else if (op == "order") {
      std::vector<std::string> expected;
      std::string label;
      while (in >> label) expected.push_back(label);
      EXPECT_EQ(QueueUrls(s), expected);
    } else if (op == "take") {
      std::string expected;
      in >> expected;
      CDownloadItem* taken = nullptr;
      ASSERT_TRUE(TakeMatches(s, &taken));
      if (expected != "?") {
        EXPECT_EQ(Name(taken), expected);
      }
    } else if (op == "state") {
      std::string label, state;
      in >> label >> state;
      SetState(s, IndexOf(s, label), StateOf(state[0]));
    } else if (op == "pending?") {
      int pending;
      in >> pending;
      EXPECT_EQ(s.m_settings.PriorityPending, pending == 1);
    } else if (op == "prio?") {
      std::string label;
      int32_t priority;
      in >> label >> priority;
      EXPECT_EQ(m_entries.at(label)->m_nPriority, priority);
    } else if (op == "aborted") {
      std::string label;
      int aborted;
      in >> label >> aborted;
      EXPECT_EQ(m_entries.at(label)->m_bAborted, aborted == 1);
      if (m_transferOf.count(label)) {
        EXPECT_EQ(m_transferOf[label]->Aborts(), aborted);
      }
    } else {
      FAIL() << "unknown step";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, QueueCommandRowTest,
    ::testing::Values(
        Row{"DeleteFilesRowsAbortsOpenTransfers",
            "D R! W W C! W",
            {"delete F 5 1 3 1 17", "count 3", "order e0 e2 e4", "aborted e1 1", "aborted e4 0",
             "aborted e3 0", "take e2", "state e2 D", "take -"}},
        Row{"DeleteStatusRowCountsActiveEntriesOnly",
            "D R! W R! C! W",
            {"delete S 1", "count 1", "order e0 e1 e2 e4 e5", "aborted e3 1", "aborted e1 0",
             "aborted e4 0", "take e2"}},
        Row{"DeleteStatusRowsPastTheActiveOnesTouchNothing",
            "W R! D",
            {"delete S 1 2", "count 0", "order e0 e1 e2", "aborted e1 0", "take e0"}},
        Row{"DeleteAheadOfTheCursor",
            "D D W W",
            {"take e2", "delete F 0 1", "order e2 e3", "take e2", "state e2 D", "take e3",
             "delete F 1", "take -"}},
        Row{"DeleteWithNothingSelected", "W", {"delete F", "count 0", "order e0", "take e0"}},
        Row{"DownloadNowIsTakenNextThenTheNormalOrderReturns",
            "D W W W W",
            {"take e1", "now 3", "pending? 1", "prio? e3 20", "take e3", "pending? 1", "state e3 D",
             "take e1", "pending? 0"}},
        Row{"DownloadNowFirstOfEqualsAndActiveEntriesKeepTheirPriority",
            "W R W W",
            {"now 3 1 2 9", "prio? e1 20", "prio? e2 20", "prio? e3 20", "prio? e0 0", "take e2",
             "state e2 D", "take e3", "state e3 C", "take e0", "pending? 0"}},
        Row{"MoveToTopReversesTheSelection",
            "W W W W W W W W W W W W",
            {"top 9 3 7", "count 3", "order e9 e7 e3 e0 e1 e2 e4 e5 e6 e8 e10 e11", "take e9"}},
        Row{"MoveToBottomKeepsTheSelectionOrder",
            "W W W W W W W W W W W W",
            {"bottom 7 3 9", "count 3", "order e0 e1 e2 e4 e5 e6 e8 e10 e11 e3 e7 e9", "take e0"}},
        Row{"MoveToTopLeavesAnActiveEntryInPlace",
            "D D D W W W W R W W",
            {"take e3", "top 3 7 9", "count 2", "order e9 e3 e0 e1 e2 e4 e5 e6 e7 e8", "take e9",
             "state e9 D", "take e3"}},
        Row{"MoveToBottomBehindTheCursorAndOfFinishedEntries",
            "D W D W",
            {"take e1", "state e1 D", "take e3", "bottom 0 3 1", "count 3", "order e2 e0 e1 e3",
             "take e3", "state e3 D", "take -"}},
        Row{"MoveToBottomFromAheadOfTheCursor",
            "D D W W",
            {"take e2", "bottom 0", "order e1 e2 e3 e0", "take e2"}},
        Row{"MoveToTopOfAFinishedEntryBringsBackNothing",
            "W D W",
            {"state e0 D", "take e2", "top 1 0", "order e1 e0 e2", "take e2"}},
        Row{"MovesIgnoreRowsPastTheEnd",
            "W W",
            {"top 5", "count 0", "bottom 2 1", "count 1", "order e0 e1", "take e0"}}));

// A removed entry that the worker still holds survives the removal; its URL stays known, the
// counters stay, and the frame is asked for a tick.
class CountedEntry : public CDownloadItem {
 public:
  explicit CountedEntry(int& destroyed) : m_destroyed(destroyed) {}
  ~CountedEntry() override { ++m_destroyed; }

 private:
  int& m_destroyed;
};

class QueueCommandTest : public CoreTest {};

TEST_F(QueueCommandTest, DeleteReleasesTheQueuesReferenceOnlyAndPostsATick) {
  int destroyed = 0;
  CSession s;
  FakeTransfer transfer;
  auto* held = new CountedEntry(destroyed);
  held->m_strUrl = "held";
  s.AppendItem(held);
  auto* idle = new CountedEntry(destroyed);
  idle->m_strUrl = "idle";
  s.AppendItem(idle);
  s.AddKnownUrl("held");
  s.AddKnownUrl("idle");
  s.m_nDownloaded = 4;

  CRefHolder<CDownloadItem> worker = s.TakeNextItem();  // the worker's own reference
  ASSERT_EQ(worker.Get(), held);
  {
    CSession::Guard lock(s.m_csSession);
    held->m_nState = ItemReceiving;
    held->m_pFile = &transfer;
    s.m_pCurrentItem = held;
  }
  m_sink.Clear();
  EXPECT_EQ(DeleteEntries(s, {0, 1}, QueueRows::Files), 2u);
  EXPECT_TRUE(s.m_queue.empty());
  EXPECT_EQ(destroyed, 1);  // the idle entry went with the queue's reference
  EXPECT_EQ(transfer.Aborts(), 1);
  EXPECT_TRUE(held->m_bAborted);
  EXPECT_EQ(held->RefCount(), 1);
  EXPECT_TRUE(s.IsKnownUrl("held"));
  EXPECT_TRUE(s.IsKnownUrl("idle"));
  EXPECT_EQ(s.m_nDownloaded, 4);
  EXPECT_EQ(m_sink.Count(WM_APP_TICKNOW), 1u);
  {
    CSession::Guard lock(s.m_csSession);
    held->m_pFile = nullptr;
    s.m_pCurrentItem = nullptr;
  }
  worker.Reset();
  EXPECT_EQ(destroyed, 2);

  m_sink.Clear();
  EXPECT_EQ(DeleteEntries(s, {}, QueueRows::Status), 0u);
  EXPECT_EQ(m_sink.Count(WM_APP_TICKNOW), 1u);  // also with nothing selected
}

// Randomize with the view's budget: the entries stay the same, entries that do not wait keep
// their relative order, the positions before the start stay, the queue is really shuffled, and
// the worker's next take still agrees with the scan.
TEST_F(QueueCommandTest, RandomizeKeepsTheEntriesAndShufflesTheWaitingOnes) {
  CSession s;
  const std::string tokens = "WWDWDWWCWWWWFWWWWWWWWDWWWWWWSWWWWWWWWWWW";
  std::vector<std::string> fixed;
  for (size_t k = 0; k < tokens.size(); ++k) {
    CDownloadItem* e = AddToken(s, std::string(1, tokens[k]), static_cast<int>(k));
    if (e->m_nState != ItemWaiting) fixed.push_back(e->m_strUrl);
  }
  const std::vector<std::string> before = QueueUrls(s);
  s.m_nDownloaded = 2;  // the shuffle starts past the first two positions
  RandomizeQueue(s);

  const std::vector<std::string> after = QueueUrls(s);
  EXPECT_NE(after, before);
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 2),
            std::vector<std::string>(before.begin(), before.begin() + 2));
  std::vector<std::string> sortedBefore = before, sortedAfter = after;
  std::sort(sortedBefore.begin(), sortedBefore.end());
  std::sort(sortedAfter.begin(), sortedAfter.end());
  EXPECT_EQ(sortedAfter, sortedBefore);
  std::vector<std::string> fixedAfter;
  for (const std::string& url : after) {
    if (std::find(fixed.begin(), fixed.end(), url) != fixed.end()) fixedAfter.push_back(url);
  }
  EXPECT_EQ(fixedAfter, fixed);
  // The step clock advances one millisecond a reading: the budget is the view's 2000 ms.
  EXPECT_GE(m_clock.TickCalls(), RandomizeBudgetMs);
  EXPECT_LE(m_clock.TickCalls(), RandomizeBudgetMs + 3);
  EXPECT_TRUE(TakeMatches(s));
}

}  // namespace
