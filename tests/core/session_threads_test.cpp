// One session shared the way the program shares it: its worker takes and finishes entries,
// link admission appends, other threads log, the user interface re-prioritises, shuffles and
// aborts, and the views read. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/frame_sink.h"
#include "core/session.h"
#include "core_fakes.h"
#include "settings/messages.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

using namespace core_test;

// Puts one CSession under load from many threads at once and checks the totals after all of them
// are joined. The worker ends by itself once the appenders have finished and nothing is left to
// take or retry; the interface, peeker and reader loops run until the stop flag is raised. Further
// tests race the last Release of a session and the handing out of session ids. The fixture's sink
// receives the frame messages and is removed in TearDown, so every thread that logs must be joined
// before its test returns.
class SessionThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFrameSink(&m_sink); }
  void TearDown() override { SetFrameSink(nullptr); }
  RecordingSink m_sink;
};

// These sizes fix the totals checked at the end: 200 + 2 * 300 = 800 entries and 2 * 500 = 1000
// logger records.
constexpr int kInitial = 200;
constexpr int kAppenders = 2;
constexpr int kPerAppender = 300;
constexpr int kLoggers = 2;
constexpr int kPerLogger = 500;
constexpr int kMaxTries = 3;

TEST_F(SessionThreadsTest, WorkerAppendersLoggersInterfaceAndReadersShareOneSession) {
  CSession s;
  support::SessionBuilder(SessionHtmlScan).Url("http://site.example/start.html").SetUp(s);
  for (int k = 0; k < kInitial; ++k) {
    const std::string url = "http://site.example/seed" + std::to_string(k);
    // Known first, queued second, here as in the appenders: the readers rely on the known set
    // never being smaller than the queue.
    s.AddKnownUrl(url);
    AddEntry(s, url);
  }

  std::atomic<int> appendersLeft{kAppenders};
  std::atomic<int> loggersLeft{kLoggers};
  std::atomic<bool> workerDone{false};
  std::atomic<bool> stop{false};
  std::atomic<int> processed{0};
  FakeTransfer transfer;

  // The session's one worker.
  std::thread worker([&] {
    s.OnThreadStart();
    s.SetState(SessionRunning);
    for (;;) {
      // Taking does not mark the entry; it stays waiting until the state is set below. That is
      // sound only because a single thread processes what it takes.
      CRefHolder<CDownloadItem> item = s.TakeNextItem();
      if (!item) {
        // Broken entries are retried only when nothing is waiting. This has to come before the
        // exit check, or entries with tries left would be abandoned.
        if (s.RescheduleBroken(kMaxTries)) {
          s.Log(LogInfo, IDS_BROKEN_RESCHEDULED, "");
          continue;
        }
        if (appendersLeft == 0) {
          // Appends may have landed between the take and the check.
          if (!s.TakeNextItem()) break;
        }
        std::this_thread::yield();
        continue;
      }
      {
        // The current item and its transfer change together under the session lock, the same lock
        // the interface thread holds while it aborts.
        CSession::Guard session(s.m_csSession);
        s.m_pCurrentItem = item.Get();
        item->m_pFile = &transfer;
        s.m_nBytes.Add(100);
      }
      item->m_nState = ItemConnecting;
      // Raised before the hash below, so that a retry of the same URL can come out differently.
      item->m_nTries = static_cast<int16_t>(item->m_nTries + 1);
      item->m_nBytes = 100;
      // The outcome follows from the URL and the try, not from timing. If the URL's hash divides
      // by 3, try 1 leaves remainder 1 and breaks the entry; try 2 leaves remainder 2 and skips
      // it.
      const size_t h = std::hash<std::string>{}(item->m_strUrl) + item->m_nTries;
      if (h % 3 == 0) {
        item->m_nState = ItemDone;
        s.m_nDownloaded.Add(1);
        s.Log(LogInfo, IDS_FILE_DOWNLOADED, item->m_strUrl);
      } else if (h % 3 == 1) {
        // For broken and skipped entries SetOutcome does the counting and logging that the branch
        // above does by hand; the totals at the end depend on both.
        item->SetOutcome(s, {ItemBroken, IDS_FILE_TIMED_OUT});
      } else {
        item->SetOutcome(s, {ItemSkipped, IDS_IDENTIFIED_BANNER});
      }
      {
        CSession::Guard session(s.m_csSession);
        // Detached before the loop drops its reference to the item, so a later abort finds neither
        // the item nor the transfer.
        item->m_pFile = nullptr;
        s.m_pCurrentItem = nullptr;
      }
      ++processed;
    }
    s.OnThreadEnd();
    // Set last, so whoever sees it true also finds the session closed.
    workerDone = true;
  });

  // Link admission: new URLs are checked against the known set and appended.
  std::vector<std::thread> appenders;
  for (int a = 0; a < kAppenders; ++a) {
    // The index is captured by value because the loop variable changes and goes away while the
    // thread runs.
    appenders.emplace_back([&, a] {
      for (int k = 0; k < kPerAppender; ++k) {
        const std::string url =
            "http://site.example/a" + std::to_string(a) + "/p" + std::to_string(k);
        // One lock spans the check, the entry in the known set and the append, so no other holder
        // of the queue lock sees a URL half admitted.
        CSession::Guard queue(s.m_csQueue);
        if (s.IsKnownUrl(url)) continue;
        s.AddKnownUrl(url);
        // Every seventh entry, from k = 0 to 294, gets file priority: 43 of the 300.
        AddEntry(s, url, ItemWaiting, k % 7 == 0 ? PriorityFile : PriorityNormal);
      }
      // Counted down only after the last append, so zero tells the worker that no more entries
      // will come.
      --appendersLeft;
    });
  }

  std::vector<std::thread> loggers;
  for (int l = 0; l < kLoggers; ++l) {
    loggers.emplace_back([&, l] {
      for (int k = 0; k < kPerLogger; ++k) {
        // The argument is logger and sequence number, such as 1:37, which the order check at the
        // end takes apart again.
        s.Log(LogWarning, IDS_SESSION_INTERRUPTED, std::to_string(l) + ":" + std::to_string(k));
      }
      --loggersLeft;
    });
  }

  // The user interface: Download now, filter changes, shuffles, moves, aborts, settings edits.
  std::thread ui([&] {
    std::mt19937 rng(5);
    while (!stop) {
      {
        CSession::Guard queue(s.m_csQueue);
        if (!s.m_queue.empty()) {
          // The priority and the pending flag change under one lock, so no holder of the queue
          // lock sees one without the other.
          s.m_queue[rng() % s.m_queue.size()]->m_nPriority = PriorityDownloadNow;
          s.m_settings.PriorityPending = true;
        }
      }
      // These settings are written without a lock while other threads read them, so the fields
      // have to synchronise themselves.
      s.m_settings.UsePriorityFilter = (rng() % 2) == 0;
      s.m_settings.DownloadPath = "/tmp/dl" + std::to_string(rng() % 10);
      {
        CSession::Guard queue(s.m_csQueue);
        // The size is read under the same lock as the move, which keeps both positions in range;
        // the test on n also avoids a modulo by zero.
        const size_t n = s.m_queue.size();
        if (n > 1) s.MoveItem(rng() % n, rng() % n);
      }
      if (rng() % 20 == 0) s.Randomize(1);
      {
        CSession::Guard session(s.m_csSession);
        bool aborted = false;
        s.AbortCurrentItem(aborted);
      }
      std::this_thread::yield();
    }
  });

  // A second taker that only looks, as a view asking what comes next would.
  std::thread peeker([&] {
    while (!stop) {
      // The holder keeps the entry alive while its URL is read, even though other threads go on
      // using the queue.
      CRefHolder<CDownloadItem> next = s.TakeNextItem();
      if (next) (void)next->m_strUrl.size();
      std::this_thread::yield();
    }
  });

  // The views: log, counters, queue, known set, settings.
  std::atomic<size_t> readerPasses{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      size_t seen = 0;
      int32_t lastDone = 0;
      while (!stop) {
        // Asks only for records from position seen onwards, so adding up the pieces gives the
        // number read so far.
        const auto fresh = s.LogSnapshot(seen);
        seen += fresh.size();
        EXPECT_LE(seen, s.LogSize());
        // Counters only grow; every queued URL was entered in the known set first.
        const int32_t done = s.m_nDownloaded + s.m_nSkipped + s.m_nFailed;
        // The three counters are not read as one snapshot, but as none of them shrinks, a later
        // sum cannot be smaller than an earlier one.
        EXPECT_GE(done, lastDone);
        lastDone = done;
        size_t queued = 0;
        {
          CSession::Guard queue(s.m_csQueue);
          queued = s.m_queue.size();
          for (const CDownloadItem* e : s.m_queue) {
            (void)e->m_strUrl.size();
            (void)e->m_nState.Get();
            (void)e->m_nPriority.Get();
          }
        }
        // Compared after the lock is released: the known set can only have grown since the queue
        // was counted, so the relation still holds.
        EXPECT_GE(s.KnownUrlCount(), queued);
        EXPECT_TRUE(s.IsKnownUrl("http://site.example/seed0"));
        EXPECT_GE(s.KnownUrlCount(), static_cast<size_t>(kInitial));
        EXPECT_FALSE(s.m_settings.DownloadPath.Get().empty());
        (void)s.m_strServer.Get();
        (void)s.m_nState.Get();
        (void)s.m_nBytes.Get();
        ++readerPasses;
        std::this_thread::yield();
      }
    });
  }

  // Not fatal on timeout, because the threads below must be stopped and joined either way. Waiting
  // for reader passes makes sure the readers really ran.
  EXPECT_TRUE(WaitFor([&] { return workerDone && loggersLeft == 0 && readerPasses > 10; },
                      std::chrono::seconds(120)));
  stop = true;
  worker.join();
  for (auto& t : appenders) t.join();
  for (auto& t : loggers) t.join();
  ui.join();
  peeker.join();
  for (auto& t : readers) t.join();

  // Every entry was queued once and ended for good.
  constexpr size_t kEntries = kInitial + kAppenders * kPerAppender;
  ASSERT_EQ(s.m_queue.size(), kEntries);
  EXPECT_EQ(s.KnownUrlCount(), kEntries);
  std::set<std::string> urls;
  int done = 0, skipped = 0, broken = 0;
  for (const CDownloadItem* e : s.m_queue) {
    urls.insert(e->m_strUrl);
    switch (e->m_nState) {
      case ItemDone:
        ++done;
        break;
      case ItemSkipped:
        ++skipped;
        break;
      case ItemBroken:
        ++broken;
        // A broken entry may remain only when its tries are used up; with any left, the worker
        // would have put it back to waiting.
        EXPECT_GE(e->m_nTries, kMaxTries);
        break;
      default:
        ADD_FAILURE() << e->m_strUrl << " ended in state " << e->m_nState;
    }
  }
  EXPECT_EQ(urls.size(), kEntries);
  EXPECT_EQ(s.m_nDownloaded, done);
  EXPECT_EQ(s.m_nSkipped, skipped);
  EXPECT_GE(s.m_nFailed, broken);  // every broken attempt counted, also those retried
  EXPECT_EQ(s.m_nState, SessionClosed);

  // The log holds every record once, each logger's in its own order, and one frame message each.
  const auto log = s.LogSnapshot();
  std::map<int32_t, int> byId;
  std::vector<int> nextOf(kLoggers, 0);
  for (const LogRecord& r : log) {
    ++byId[r.stringId];
    if (r.stringId == IDS_SESSION_INTERRUPTED) {
      const size_t colon = r.argument.find(':');
      const int l = std::stoi(r.argument.substr(0, colon));
      // Records of the two loggers may interleave, but each logger's numbers must rise by one:
      // after 1:36 the next from logger 1 is 1:37.
      EXPECT_EQ(std::stoi(r.argument.substr(colon + 1)), nextOf[l]++);
    }
  }
  EXPECT_EQ(byId[IDS_SESSION_INTERRUPTED], kLoggers * kPerLogger);
  EXPECT_EQ(byId[IDS_FILE_DOWNLOADED], s.m_nDownloaded);
  EXPECT_EQ(byId[IDS_IDENTIFIED_BANNER], s.m_nSkipped);
  EXPECT_EQ(byId[IDS_FILE_TIMED_OUT], s.m_nFailed);
  EXPECT_EQ(byId[IDS_SESSION_STARTED], 1);
  EXPECT_EQ(byId[IDS_SESSION_CLOSED], 1);
  EXPECT_EQ(m_sink.Count(WM_APP_QUEUECHANGED), log.size());
  // Each processed attempt added 100 bytes, retries included, so the total follows attempts and
  // not entries.
  EXPECT_EQ(s.m_nBytes, static_cast<uint64_t>(processed) * 100);
}

// Counts destructions in a counter that lives outside the object, since the count is read after
// the session is gone.
class CountedSession : public CSession {
 public:
  explicit CountedSession(std::atomic<int>& destroyed) : m_destroyed(destroyed) {}
  ~CountedSession() override { ++m_destroyed; }

 private:
  std::atomic<int>& m_destroyed;
};

TEST_F(SessionThreadsTest, TheLastReleaseDestroysOnWhicheverThreadMakesIt) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> destroyed{0};
    auto* session = new CountedSession(destroyed);
    auto* item = new CDownloadItem();
    session->AppendItem(item);
    // Nine parties: the eight holders and the creating thread.
    std::latch go(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      session->AddRef();  // each holder brings its own reference along
      // The reference was added on the creating thread, before this one starts. Adding it inside
      // the thread could come too late, after the creator's release.
      threads.emplace_back([&go, session] {
        go.arrive_and_wait();
        for (int k = 0; k < 100; ++k) {
          // Unlike Adopt, this constructor adds a reference, and the holder returns it at the end
          // of each pass, before the thread gives up its own.
          CRefHolder<CSession> again(session);
          CRefHolder<CDownloadItem> entry = again->TakeNextItem();
          EXPECT_TRUE(IsValidSession(again.Get()));
        }
        session->Release();
      });
    }
    // The latch is still closed here, so eight references remain and the last of the eight threads
    // to release destroys the session.
    session->Release();  // the creator lets go first
    go.arrive_and_wait();
    for (auto& t : threads) t.join();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(IsValidSession(session));
  }
}

TEST_F(SessionThreadsTest, SessionsMadeOnManyThreadsHaveDistinctIds) {
  constexpr int kThreads = 6;
  constexpr int kEach = 200;
  // Sized up front, so each thread appends to its own inner vector and the outer one never moves.
  std::vector<std::vector<int32_t>> ids(kThreads);
  std::latch go(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      go.arrive_and_wait();
      for (int k = 0; k < kEach; ++k) {
        auto* s = new CSession();
        ids[t].push_back(s->m_nId);
        EXPECT_TRUE(IsValidSession(s));
        s->Log(LogInfo, IDS_SESSION_STARTED, "");
        // The session is gone after this, but its id stays in the list, so an id handed out again
        // later would show as a duplicate.
        s->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<int32_t> all;
  for (const auto& v : ids) all.insert(v.begin(), v.end());
  // Six threads with 200 sessions each must leave 1200 different ids.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(m_sink.Count(WM_APP_QUEUECHANGED), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
