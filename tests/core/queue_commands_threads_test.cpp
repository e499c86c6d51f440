// The queue commands run on the user interface's thread while the session's worker takes and
// fetches entries, as in the running program. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/queue_commands.h"
#include "core/session.h"
#include "core_fakes.h"
#include "settings/messages.h"
#include "support/sandbox.h"
#include "support/session_builder.h"
#include "take_reference.h"

namespace {

using namespace core_test;

constexpr int kEntries = 400;
constexpr int kCommands = 400;

class QueueCommandThreadsTest : public CoreTest {};

size_t IndexFromUrl(const std::string& url) { return std::stoul(url.substr(1)); }

TEST_F(QueueCommandThreadsTest, CommandsFromTheInterfaceWhileTheWorkerTakesEntries) {
  CSession s;
  support::SessionBuilder(SessionHtmlScan).SetUp(s);
  std::vector<std::unique_ptr<FakeTransfer>> transfers;
  for (int k = 0; k < kEntries; ++k) {
    AddEntry(s, "e" + std::to_string(k));
    transfers.push_back(std::make_unique<FakeTransfer>());
  }

  std::atomic<bool> interfaceDone{false};
  std::atomic<int> commandsRun{0};
  std::vector<int> takes(kEntries, 0);  // the worker's own
  std::atomic<int> abortedEnds{0};

  std::thread worker([&] {
    for (;;) {
      CRefHolder<CDownloadItem> item = s.TakeNextItem();
      if (!item) {
        if (interfaceDone.load() && !s.TakeNextItem()) break;
        std::this_thread::yield();
        continue;
      }
      const size_t index = IndexFromUrl(item->m_strUrl);
      ++takes[index];
      {
        CSession::Guard lock(s.m_csSession);
        item->m_nState = ItemConnecting;
        item->m_pFile = transfers[index].get();
        s.m_pCurrentItem = item.Get();
      }
      item->m_nState = ItemReceiving;
      // The "read" lasts while the interface runs two more commands, so that a Delete often
      // finds a transfer open; it ends early when aborted, and at once when the commands end.
      const int begun = commandsRun.load();
      while (!item->m_bAborted && commandsRun.load() < begun + 2 && !interfaceDone.load())
        std::this_thread::yield();
      {
        CSession::Guard lock(s.m_csSession);
        item->m_pFile = nullptr;
        s.m_pCurrentItem = nullptr;
      }
      if (item->m_bAborted) ++abortedEnds;
      item->m_nState = item->m_bAborted ? ItemFailed : ItemDone;
    }
  });

  std::mt19937 rng(7);
  std::set<std::string> deleted;
  int openAborts = 0;
  int failures = 0;
  for (int c = 0; c < kCommands; ++c) {
    size_t size;
    {
      CSession::Guard queue(s.m_csQueue);
      size = s.m_queue.size();
    }
    std::vector<size_t> rows;
    const size_t picks = 1 + rng() % 3;
    for (size_t p = 0; p < picks; ++p)
      rows.push_back(size ? rng() % (size + 1) : 0);  // sometimes one past the end
    switch (rng() % 6) {
      case 0:
      case 1: {
        const QueueRows mode = rng() % 2 ? QueueRows::Status : QueueRows::Files;
        if (mode == QueueRows::Status) {
          rows = {0};
          // The worker's entry is the first active one: wait until it has one in hand, so that
          // deleting a transfer in progress happens whatever the scheduling of the two threads.
          EXPECT_TRUE(WaitFor([&] {
            CSession::Guard lock(s.m_csSession);
            CSession::Guard queue(s.m_csQueue);
            if (s.m_pCurrentItem) return true;
            return std::none_of(s.m_queue.begin(), s.m_queue.end(),
                                [](const CDownloadItem* e) { return e->m_nState == ItemWaiting; });
          }));
        }
        // Both locks are held across the command: the queue's order is the interface's alone, and
        // the worker cannot withdraw a transfer (and let go of its entry) before the check. States
        // may still change meanwhile, so what was removed is read off the queue itself.
        CSession::Guard lock(s.m_csSession);
        CSession::Guard queue(s.m_csQueue);
        struct Seen {
          CDownloadItem* item;
          std::string url;
          bool open;
        };
        std::vector<Seen> before;
        for (CDownloadItem* e : s.m_queue)
          before.push_back({e, e->m_strUrl, e->m_pFile != nullptr});
        DeleteEntries(s, rows, mode);
        const std::set<CDownloadItem*> after(s.m_queue.begin(), s.m_queue.end());
        for (const Seen& seen : before) {
          if (after.count(seen.item)) continue;
          deleted.insert(seen.url);
          if (!seen.open) continue;  // may be gone already: not touched
          ++openAborts;
          if (!seen.item->m_bAborted || transfers[IndexFromUrl(seen.url)]->Aborts() != 1)
            ++failures;
        }
        break;
      }
      case 2:
        DownloadNow(s, rows);
        break;
      case 3:
        MoveToTop(s, rows);
        break;
      case 4:
        MoveToBottom(s, rows);
        break;
      default:
        RandomizeQueue(s);
        break;
    }
    ++commandsRun;
  }
  interfaceDone = true;
  worker.join();

  EXPECT_EQ(failures, 0);
  EXPECT_GT(openAborts, 0);
  EXPECT_GT(deleted.size(), 0u);
  EXPECT_EQ(abortedEnds.load(), openAborts);
  // Every entry is either removed or finished, none twice, and the worker found nothing left.
  std::set<std::string> remaining;
  {
    CSession::Guard queue(s.m_csQueue);
    for (const CDownloadItem* e : s.m_queue) {
      EXPECT_TRUE(e->m_nState == ItemDone || e->m_nState == ItemFailed) << e->m_strUrl;
      EXPECT_TRUE(remaining.insert(e->m_strUrl).second) << e->m_strUrl;
      EXPECT_EQ(deleted.count(e->m_strUrl), 0u) << e->m_strUrl;
    }
  }
  EXPECT_EQ(remaining.size() + deleted.size(), static_cast<size_t>(kEntries));
  for (int k = 0; k < kEntries; ++k) {
    EXPECT_LE(takes[k], 1) << k;
    if (remaining.count("e" + std::to_string(k))) {
      EXPECT_EQ(takes[k], 1) << k;
    }
  }
  EXPECT_TRUE(TakeMatches(s));
}

TEST_F(QueueCommandThreadsTest, TheLimitNoticeIsLoggedOnceWhateverTheThreads) {
  constexpr int kThreads = 8;
  CSession s;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int k = 0; k < 100; ++k) s.NoteQueueLimitReached();
    });
  }
  for (std::thread& t : threads) t.join();
  const auto log = s.LogSnapshot();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].stringId, IDS_QUEUE_LIMIT);
  EXPECT_EQ(log[0].kind, LogWarning);
}

}  // namespace
