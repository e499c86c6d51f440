/*
 * Runs transfers against a test server while other threads abort them, release them or stop the
 * server, and checks that blocked calls return soon with the right error. A Reader drives one
 * transfer on its own thread and publishes its progress through atomics. The test thread polls
 * these with WaitFor until the transfer has reached the wanted point, then acts. A further test
 * gives four workers a session each, lets them fetch the same entries and compares the connections
 * the server recorded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_session.h"
#include "support/sandbox.h"
#include "support/test_server.h"

namespace {

using std::chrono::seconds;

// The worker's side of a transfer on a thread of its own: send, then read to the end.
class Reader {
 public:
  // The thread keeps a reference to the transfer, so the transfer must outlive this object. The
  // tests ensure that by declaring the Reader after it, often in an inner block.
  explicit Reader(Transfer& transfer) : m_thread([this, &transfer] { Run(transfer); }) {}
  ~Reader() {
    // Blocks until Run returns, also when a failed ASSERT leaves the test early, so the thread
    // never touches a destroyed transfer.
    if (m_thread.joinable()) m_thread.join();
  }

  bool Done() const { return m_done; }
  size_t Received() const { return m_received; }
  // After Done().
  bool Sent() const { return m_sent; }
  // 0 after a body read to its end, -1 after a failed read. It is also 0 when the send failed,
  // since no read took place, so check Sent() as well.
  int64_t Last() const { return m_last; }

 private:
  void Run(Transfer& transfer) {
    m_sent = transfer.SendRequest();
    if (m_sent) {
      char block[2048];
      for (;;) {
        m_last = transfer.Read(block, 2047);
        if (m_last <= 0) break;
        m_received += static_cast<size_t>(m_last);
      }
    }
    // Set last: whoever sees true here also sees the final m_sent, m_last and m_received.
    m_done = true;
  }

  std::atomic<bool> m_done{false};
  std::atomic<size_t> m_received{0};
  std::atomic<bool> m_sent{false};
  std::atomic<int64_t> m_last{0};
  // Must stay the last member: members are initialised in declaration order, and Run uses the
  // atomics above as soon as the thread starts.
  std::thread m_thread;
};

class HttpSessionThreadsTest : public ::testing::Test {
 protected:
  TestServer m_server;
  HttpSession m_session;  // the fixed time-outs: 40 s without a byte before a read gives up
};

TEST_F(HttpSessionThreadsTest, AbortMakesABlockedReadReturnAtOnce) {
  // A read takes at most 2047 bytes, so the 3000 need at least two; the next read then blocks with
  // 2000 bytes outstanding.
  m_server.Route("/stall", Reply{.body = std::string(5000, 'x'), .stallAfter = 3000});
  std::unique_ptr<Transfer> transfer = m_session.OpenRequest(m_server.Url("/stall"));
  ASSERT_TRUE(transfer);
  {
    Reader reader(*transfer);
    // The server holds after 3000 bytes and the reader has all of them: it waits for more.
    ASSERT_TRUE(WaitFor([&] { return m_server.Stalled() == 1 && reader.Received() == 3000; }));
    EXPECT_FALSE(reader.Done());
    EXPECT_TRUE(transfer->Abort());
    // Far sooner than any time-out.
    ASSERT_TRUE(WaitFor([&] { return reader.Done(); }, seconds(5)));
    EXPECT_TRUE(reader.Sent());
    EXPECT_EQ(reader.Last(), -1);
    EXPECT_EQ(reader.Received(), 3000u);
  }
  // The inner block has joined the reader, so Error() and Close() cannot overlap with a Read().
  EXPECT_EQ(transfer->Error(), TransferError::Aborted);
  transfer->Close();
  EXPECT_FALSE(transfer->Abort());

  // The session serves the next entry on a new connection.
  m_server.Route("/next", Reply::Text("next"));
  transfer = m_session.OpenRequest(m_server.Url("/next"));
  ASSERT_TRUE(transfer && transfer->SendRequest());
  char block[2048];
  EXPECT_EQ(transfer->Read(block, 2047), 4);
  EXPECT_EQ(transfer->Read(block, 2047), 0);
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].Connection(), requests[1].Connection());
}

TEST_F(HttpSessionThreadsTest, AbortMakesASendWaitingForTheHeadReturnAtOnce) {
  m_server.Route("/silent", Reply{.body = "never", .stallHead = true});
  std::unique_ptr<Transfer> transfer = m_session.OpenRequest(m_server.Url("/silent"));
  ASSERT_TRUE(transfer);
  {
    Reader reader(*transfer);
    ASSERT_TRUE(WaitFor([&] { return m_server.Stalled() == 1; }));
    EXPECT_TRUE(transfer->Abort());
    ASSERT_TRUE(WaitFor([&] { return reader.Done(); }, seconds(5)));
    EXPECT_FALSE(reader.Sent());
  }
  EXPECT_EQ(transfer->Error(), TransferError::Aborted);
}

TEST_F(HttpSessionThreadsTest, AbortsFromSeveralThreadsDuringASlowBody) {
  // Aborts race the reads of a body that keeps coming; the transfer ends aborted, with no
  // data race, and the session stays usable.
  m_server.Route("/slow", Reply{.body = std::string(200000, 's'),
                                .paceBytes = 1000,
                                .paceDelay = std::chrono::milliseconds(5)});
  std::unique_ptr<Transfer> transfer = m_session.OpenRequest(m_server.Url("/slow"));
  ASSERT_TRUE(transfer);
  {
    Reader reader(*transfer);
    // Waiting for the first bytes makes the aborts hit the reads, not the send. The body comes in
    // 200 pieces 5 ms apart, about a second in all, which leaves time to cut it short.
    ASSERT_TRUE(WaitFor([&] { return reader.Received() > 0; }));
    std::vector<std::thread> aborters;
    for (int i = 0; i < 4; ++i) {
      aborters.emplace_back([&] {
        for (int n = 0; n < 50; ++n) transfer->Abort();
      });
    }
    for (auto& aborter : aborters) aborter.join();
    ASSERT_TRUE(WaitFor([&] { return reader.Done(); }, seconds(5)));
    EXPECT_EQ(reader.Last(), -1);
    EXPECT_LT(reader.Received(), 200000u);
  }
  EXPECT_EQ(transfer->Error(), TransferError::Aborted);
  transfer.reset();
  m_server.Route("/ok", Reply::Text("ok"));
  transfer = m_session.OpenRequest(m_server.Url("/ok"));
  ASSERT_TRUE(transfer);
  EXPECT_TRUE(transfer->SendRequest());
}

TEST_F(HttpSessionThreadsTest, WorkersFetchAtTheSameTimeEachOnItsOwnConnection) {
  constexpr int kWorkers = 4;
  constexpr int kEntries = 25;
  for (int i = 0; i < kEntries; ++i) {
    // Length and letter both depend on i: "/f3" is 3003 times 'd', so a body that reached the
    // wrong request would not match.
    m_server.Route("/f" + std::to_string(i), Reply::Text(std::string(3000 + i, 'a' + i % 26)));
  }
  std::atomic<int> good{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      HttpSessionOptions options;
      options.agentName = "worker" + std::to_string(w);
      HttpSession session(options);
      for (int i = 0; i < kEntries; ++i) {
        auto transfer = session.OpenRequest(m_server.Url("/f" + std::to_string(i)));
        // A failed entry is skipped, not reported here; it shows as a shortfall in the total of
        // 100 below.
        if (!transfer || !transfer->SendRequest()) continue;
        std::string body;
        char block[2048];
        int64_t n = 0;
        while ((n = transfer->Read(block, 2047)) > 0) body.append(block, static_cast<size_t>(n));
        // n == 0 rules out a transfer that ended with an error.
        if (n == 0 && body == std::string(3000 + i, 'a' + i % 26)) ++good;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(good, kWorkers * kEntries);

  // One connection per worker, none shared.
  std::map<std::string, std::set<std::string>> connectionsOf;
  for (const auto& request : m_server.Requests()) {
    // The agent name set per worker arrives as this header and tells whose request it was.
    connectionsOf[request.Header("User-Agent")].insert(request.Connection());
  }
  ASSERT_EQ(connectionsOf.size(), static_cast<size_t>(kWorkers));
  std::set<std::string> all;
  for (const auto& [agent, connections] : connectionsOf) {
    EXPECT_EQ(connections.size(), 1u) << agent;
    all.insert(connections.begin(), connections.end());
  }
  // The sizes above cannot reveal sharing: if two workers used the same connection, each set would
  // still hold one entry, but this union would hold three.
  EXPECT_EQ(all.size(), static_cast<size_t>(kWorkers));
}

TEST_F(HttpSessionThreadsTest, StalledBodyGoesOnWhenTheServerReleasesIt) {
  const std::string body(6000, 'r');
  m_server.Route("/held", Reply{.body = body, .stallAfter = 2000});
  std::unique_ptr<Transfer> transfer = m_session.OpenRequest(m_server.Url("/held"));
  ASSERT_TRUE(transfer);
  Reader reader(*transfer);
  ASSERT_TRUE(WaitFor([&] { return m_server.Stalled() == 1 && reader.Received() == 2000; }));
  m_server.ReleaseStalls();
  ASSERT_TRUE(WaitFor([&] { return reader.Done(); }));
  // The same Read() that was blocked carries on: the remaining 4000 bytes arrive and the body ends
  // normally.
  EXPECT_EQ(reader.Last(), 0);
  EXPECT_EQ(reader.Received(), body.size());
  EXPECT_EQ(m_server.Stalled(), 0u);
}

TEST(TestServerThreadsTest, StopCutsStallsAndIdleConnectionsAtOnce) {
  auto server = std::make_unique<TestServer>();
  server->Route("/idle", Reply::Text("kept alive"));
  server->Route("/stall", Reply{.body = std::string(1000, 's'), .stallAfter = 10});
  // One session keeps an idle connection open; another waits in a stalled body.
  HttpSession idle;
  {
    auto transfer = idle.OpenRequest(server->Url("/idle"));
    ASSERT_TRUE(transfer && transfer->SendRequest());
    char block[2048];
    // Reading up to the 0 finishes the response, which leaves the connection idle and open for
    // reuse.
    while (transfer->Read(block, 2047) > 0) {
    }
  }
  HttpSession waiting;
  std::unique_ptr<Transfer> transfer = waiting.OpenRequest(server->Url("/stall"));
  ASSERT_TRUE(transfer);
  Reader reader(*transfer);
  ASSERT_TRUE(WaitFor([&] { return server->Stalled() == 1; }));

  std::atomic<bool> stopped{false};
  // Stop() gets its own thread so that the wait below can time it.
  std::thread stopper([&] {
    server->Stop();
    stopped = true;
  });
  const bool stoppedSoon = WaitFor([&] { return stopped.load(); }, seconds(5));
  // Joined before any check that could return, because destroying a joinable std::thread
  // terminates the process.
  stopper.join();
  EXPECT_TRUE(stoppedSoon);
  // The stalled body was cut: the reader fails at once instead of waiting for a time-out.
  ASSERT_TRUE(WaitFor([&] { return reader.Done(); }, seconds(5)));
  EXPECT_EQ(reader.Last(), -1);
  // Nobody called Abort() here, so the cut counts as a network failure.
  EXPECT_EQ(transfer->Error(), TransferError::Network);
}

}  // namespace
