// A session's politeness towards a server, on its real worker thread: the pause between request
// starts, a Retry-After that is waited for (or, past the cap, not), and a stop that ends such a
// wait; and the pacer's turns when several threads ask it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crawl_fixture.h"
#include "fetch/host_pacer.h"
#include "platform/clock.h"

namespace fetch_test {
namespace {

using Clock = std::chrono::steady_clock;

// When each request reached the server, by path, in arrival order.
class StartTimes {
 public:
  void Note(const std::string& path) {
    std::lock_guard lock(m_lock);
    m_starts.push_back({path, Clock::now()});
  }
  std::vector<Clock::time_point> Of(const std::string& path) const {
    std::lock_guard lock(m_lock);
    std::vector<Clock::time_point> times;
    for (const auto& [p, t] : m_starts) {
      if (p == path) times.push_back(t);
    }
    return times;
  }
  std::vector<Clock::time_point> All() const {
    std::lock_guard lock(m_lock);
    std::vector<Clock::time_point> times;
    for (const auto& start : m_starts) times.push_back(start.second);
    return times;
  }

 private:
  mutable std::mutex m_lock;
  std::vector<std::pair<std::string, Clock::time_point>> m_starts;
};

std::chrono::milliseconds Between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a);
}

class PolitenessTest : public CrawlTest {
 protected:
  // /p/index.html links busy.jpg and then next.jpg; busy.jpg answers `busy` for its first
  // `busyTimes` requests, then the file; next.jpg answers at once.
  void ServeBusyFile(Reply busy, int busyTimes) {
    auto tries = std::make_shared<std::atomic<int>>(0);
    m_server.Route("/p/index.html",
                   Reply::Text("<html><img src=\"busy.jpg\"><img src=\"next.jpg\"></html>"));
    m_server.Route("/p/busy.jpg", [this, tries, busy, busyTimes](const RecordedRequest& r) {
      m_starts.Note(r.path);
      return ++*tries <= busyTimes ? busy : Reply{200, {}, ImageBytes(12000)};
    });
    m_server.Route("/p/next.jpg", [this](const RecordedRequest& r) {
      m_starts.Note(r.path);
      return Reply{200, {}, ImageBytes(12000)};
    });
    NewHtmlScan("/p/index.html");
    Settings().UseFileSizeFilter = false;
    Settings().HonorRetryAfter = true;
    Settings().DownloadRetries = 3;
    // Which requests a held server gets is asserted: with one connection none is in flight
    // before the hold is known.
    OneConnection();
  }

  // Runs the session to its end; one that does not end in time is stopped, so that a wait it
  // should not have made fails the test instead of holding it.
  void CrawlOrStop() {
    Start(m_pipeline);
    const bool ended = WorkerEnds(30s);
    if (!ended) Session().m_bStop = true;
    Join();
    EXPECT_TRUE(ended) << "the session waited";
  }

  StartTimes m_starts;
};

TEST_F(PolitenessTest, ARetryAfterOfOneSecondIsWaitedForThenTheFileArrives) {
  ServeBusyFile(Reply{429, {{"Retry-After", "1"}}, "slow down"}, 1);
  ASSERT_NO_FATAL_FAILURE(CrawlOrStop());

  const std::string busy = Url("/p/busy.jpg");
  EXPECT_EQ(Log(), (std::vector<Line>{{LogInfo, IDS_SESSION_STARTED, ""},
                                      {LogInfo, IDS_FILE_DOWNLOADED, Url("/p/index.html")},
                                      {LogError, IDS_FILE_TIMED_OUT, busy},
                                      {LogInfo, IDS_FILE_DOWNLOADED, Url("/p/next.jpg")},
                                      {LogInfo, IDS_BROKEN_RESCHEDULED, ""},
                                      {LogInfo, IDS_FILE_DOWNLOADED, busy},
                                      {LogInfo, IDS_SESSION_CLOSED, ""}}));
  CRefHolder<CDownloadItem> item = Find(busy);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->m_nState.Get(), ItemDone);
  EXPECT_EQ(item->m_nTries.Get(), 2);

  // Neither the retry nor the next file of the same server went before the second was over.
  const auto busyStarts = m_starts.Of("/p/busy.jpg");
  const auto nextStarts = m_starts.Of("/p/next.jpg");
  ASSERT_EQ(busyStarts.size(), 2u);
  ASSERT_EQ(nextStarts.size(), 1u);
  EXPECT_GE(Between(busyStarts[0], busyStarts[1]), 950ms);
  EXPECT_GE(Between(busyStarts[0], nextStarts[0]), 950ms);
}

// Past the longest wait honoured, the answer is an ordinary busy one: the entry is tried again at
// once, as often as the retries allow, and ends broken.
class OverlongRetryAfterTest : public PolitenessTest, public ::testing::WithParamInterface<int> {};

TEST_P(OverlongRetryAfterTest, EndsBrokenAfterTheRetries) {
  ServeBusyFile(Reply{GetParam(), {{"Retry-After", "3600"}}, "come back in an hour"}, 100);
  ASSERT_NO_FATAL_FAILURE(CrawlOrStop());

  CRefHolder<CDownloadItem> item = Find(Url("/p/busy.jpg"));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->m_nState.Get(), ItemBroken);
  EXPECT_EQ(item->m_nTries.Get(), 3);
  EXPECT_EQ(m_starts.Of("/p/busy.jpg").size(), 3u);
  EXPECT_EQ(m_starts.Of("/p/next.jpg").size(), 1u);
  EXPECT_EQ(Session().m_nFailed.Get(), 3);
}

INSTANTIATE_TEST_SUITE_P(Statuses, OverlongRetryAfterTest, ::testing::Values(503, 429));

TEST_F(PolitenessTest, AStopEndsTheWaitForAHeldServer) {
  ServeBusyFile(Reply{503, {{"Retry-After", "100"}}, "busy"}, 100);
  Start(m_pipeline);
  // The next file waits for the server's hundred seconds.
  ASSERT_TRUE(WaitFor([&] {
    CRefHolder<CDownloadItem> next = Find(Url("/p/next.jpg"));
    return next && next->m_nState.Get() == ItemConnecting;
  }));
  Session().m_bStop = true;
  EXPECT_TRUE(WorkerEnds(30s)) << "the stop did not end the wait";
  Join();

  EXPECT_TRUE(m_starts.Of("/p/next.jpg").empty());
  const std::string next = Url("/p/next.jpg");
  // The entry in hand ends as one stopped during its transfer does, and the session stops.
  const std::vector<Line> log = Log();
  const std::vector<Line> stopped{{LogInfo, IDS_USER_SKIPPED, next},
                                  {LogWarning, IDS_SESSION_INTERRUPTED, ""}};
  EXPECT_NE(std::search(log.begin(), log.end(), stopped.begin(), stopped.end()), log.end())
      << ::testing::PrintToString(log);
}

TEST_F(CrawlTest, PauseBetweenRequestsSpacesTheirStarts) {
  auto starts = std::make_shared<StartTimes>();
  m_server.Route("/w/index.html", [starts](const RecordedRequest& r) {
    starts->Note(r.path);
    return Reply::Text("<html><img src=\"a.jpg\"><img src=\"b.jpg\"><img src=\"c.jpg\"></html>");
  });
  for (const char* name : {"/w/a.jpg", "/w/b.jpg", "/w/c.jpg"}) {
    m_server.Route(name, [starts](const RecordedRequest& r) {
      starts->Note(r.path);
      return Reply{200, {}, ImageBytes(12000)};
    });
  }
  NewHtmlScan("/w/index.html");
  Settings().PauseBetweenRequests = 400;
  ASSERT_NO_FATAL_FAILURE(Crawl());

  EXPECT_EQ(Session().m_nDownloaded.Get(), 4);
  const auto times = starts->All();
  ASSERT_EQ(times.size(), 4u);
  for (size_t i = 1; i < times.size(); ++i) {
    // A generous bound: the server sees each start some time after the session makes it, the
    // first one (which opens the connection) the longest.
    EXPECT_GE(Between(times[i - 1], times[i]), 200ms) << "request " << i;
  }
}

// The tick count moves only when someone sleeps: turns are counted in its time alone.
class SleepDrivenClock final : public ::Clock {
 public:
  std::time_t Now() const override { return 1700000000; }
  uint32_t TickCount() const override { return m_ticks.load(); }
  void Sleep(uint32_t ms) const override {
    m_ticks.fetch_add(ms);
    std::this_thread::yield();
  }

 private:
  mutable std::atomic<uint32_t> m_ticks{0};
};

TEST(HostPacerTest, ThreadsAskingAtOnceTakeOneTurnEach) {
  SleepDrivenClock clock;
  SetClock(&clock);
  HostPacer pacer;
  constexpr uint32_t kPause = 1000;
  constexpr int kThreads = 4;
  constexpr int kTurnsEach = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pacer] {
      for (int i = 0; i < kTurnsEach; ++i) {
        EXPECT_TRUE(pacer.WaitForTurn("Host.example", kPause, [] { return false; }));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Twenty turns a pause apart each: at least nineteen pauses went by, however the threads ran.
  EXPECT_GE(clock.TickCount(), (kThreads * kTurnsEach - 1) * kPause);
  // Another host is not held by this one's turns.
  const uint32_t before = clock.TickCount();
  EXPECT_TRUE(pacer.WaitForTurn("other.example", kPause, [] { return false; }));
  EXPECT_EQ(clock.TickCount(), before);
  SetClock(nullptr);
}

}  // namespace
}  // namespace fetch_test
