// The fetch with other threads: an abort from another thread ends a blocked transfer at once, a
// stop request ends a running one after its block, the application's totals lose nothing when
// two workers count at once, and a whole session runs on its worker through the HTTP pipeline.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/session_thread.h"
#include "fetch/http_pipeline.h"
#include "fetch_fixture.h"
#include "support/session_builder.h"

namespace fetch_test {
namespace {

class FetchThreadsTest : public FetchFixture {
 protected:
  // Runs the entry through the pipeline on a thread of its own.
  void Start(CDownloadItem& item) {
    m_done = false;
    m_worker = std::thread([this, &item] {
      m_result = RunProcess(item);
      m_done = true;
    });
  }
  void Join() {
    if (m_worker.joinable()) m_worker.join();
  }
  ~FetchThreadsTest() override {
    m_server.Stop();  // a worker still blocked (after a failed expectation) ends too
    Join();
  }

  bool Abort() {
    bool aborted = false;
    CSession::Guard lock(Session().m_csSession);
    Session().AbortCurrentItem(aborted);
    return aborted;
  }

  std::thread m_worker;
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_result{false};
};

TEST_F(FetchThreadsTest, AnAbortEndsAStalledTransferAtOnce) {
  // The fixture keeps the real time-outs: only the abort can end these within the wait below.
  m_server.Route("/w/body.jpg", Reply{.body = ImageBytes(50000), .stallAfter = 6000});
  m_server.Route("/w/head.jpg", Reply{.body = ImageBytes(50000), .stallHead = true});
  for (const char* path : {"/w/body.jpg", "/w/head.jpg"}) {
    SCOPED_TRACE(path);
    NewSession(SessionHtmlScan);
    auto item = Item(m_server.Url(path), true);
    const size_t stalled = m_server.Stalled();  // the server may still hold the earlier case
    Start(*item);
    const bool inBody = std::string(path) == "/w/body.jpg";
    ASSERT_TRUE(WaitFor([&] {
      return m_server.Stalled() > stalled &&
             (inBody ? item->m_nBytes.Get() == 6000 : item->m_nState.Get() == ItemConnecting);
    }));
    EXPECT_TRUE(Abort());
    EXPECT_TRUE(WaitFor([&] { return m_done.load(); }, std::chrono::seconds(5)));
    Join();
    EXPECT_FALSE(m_result);
    ExpectOutcome(*item, ItemFailed, LogError, IDS_DOWNLOAD_FAILED);
    EXPECT_EQ(item->m_pFile, nullptr);
    EXPECT_EQ(Session().m_pCurrentItem, nullptr);
    EXPECT_TRUE(m_sandbox.Files().empty());
    // Nothing is left to abort once the fetch has ended.
    EXPECT_FALSE(Abort());
  }
  m_server.ReleaseStalls();
}

TEST_F(FetchThreadsTest, AStopRequestEndsTheEntryAfterTheBlockInHand) {
  m_server.Route("/w/slow.jpg", Reply{.body = ImageBytes(400000),
                                      .paceBytes = 1000,
                                      .paceDelay = std::chrono::milliseconds(5)});
  auto item = Item(m_server.Url("/w/slow.jpg"), true);
  Start(*item);
  ASSERT_TRUE(WaitFor([&] { return item->m_nBytes.Get() > 0; }));
  Session().m_bStop = true;
  ASSERT_TRUE(WaitFor([&] { return m_done.load(); }));
  Join();
  EXPECT_FALSE(m_result);
  ExpectOutcome(*item, ItemSkipped, LogInfo, IDS_USER_SKIPPED);
  EXPECT_LT(item->m_nBytes.Get(), 400000u);
  EXPECT_TRUE(m_sandbox.Files().empty());
}

TEST_F(FetchThreadsTest, TwoWorkersCountEveryFileInTheApplicationTotals) {
  constexpr int kFiles = 40;
  uint64_t expectedBytes = 0;
  for (int i = 0; i < kFiles; ++i) {
    const size_t size = 1000 + 37 * i;
    m_server.Route("/w/f" + std::to_string(i) + ".jpg", Reply{200, {}, ImageBytes(size)});
    expectedBytes += 2 * size;
  }
  auto run = [this](CSession& session) {
    HttpSession http;
    for (int i = 0; i < kFiles; ++i) {
      CDownloadItem item;
      item.Init(session, m_server.Url("/w/f" + std::to_string(i) + ".jpg"), "", true, 2);
      UrlParts parts;
      (void)ParseUrl(item.m_strUrl, parts);
      std::string body;
      const bool fetched =
          Fetch(item, session, http, parts.server, parts.object, parts.port, parts.service, body)
              .Fetched();
      EXPECT_TRUE(fetched);
      // Counted as the pipeline counts an entry once it is saved.
      if (fetched) CountDownloaded(item, session);
    }
  };
  CRefHolder<CSession> other =
      support::SessionBuilder(SessionHtmlScan).Settings(Settings()).Global(&m_global).Build();
  std::thread first([&] { run(Session()); });
  std::thread second([&] { run(*other); });
  first.join();
  second.join();
  EXPECT_EQ(m_global.TotalFiles.Get(), 2 * kFiles);
  EXPECT_EQ(m_global.TotalBytes.Get(), expectedBytes);
  EXPECT_EQ(Session().m_nDownloaded.Get(), kFiles);
  EXPECT_EQ(other->m_nDownloaded.Get(), kFiles);
}

TEST_F(FetchThreadsTest, ASessionRunsToItsEndOnTheHttpPipeline) {
  m_server.Route("/s/index.html",
                 Reply::Text("<html><body><img src=\"a.jpg\"><a href=\"b.jpg\">b</a>"
                             "<img src=\"missing.jpg\"></body></html>"));
  m_server.Route("/s/a.jpg", Reply{200, {}, ImageBytes(3000)});
  m_server.Route("/s/b.jpg", Reply{200, {}, ImageBytes(4000)});
  NewSession(SessionHtmlScan);
  Session().m_strUrl = m_server.Url("/s/index.html");
  Settings().Connections = 1;  // its requests are asserted on one connection
  ASSERT_TRUE(Session().BuildQueue());

  HttpItemPipeline pipeline;
  int exitCode = -1;
  std::thread worker([&] { exitCode = SessionThreadProc(m_session.Get(), pipeline); });
  worker.join();

  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Session().m_nState.Get(), SessionClosed);
  EXPECT_EQ(m_sandbox.Files(), (std::vector<std::string>{"a.jpg", "b.jpg", "index.html"}));
  const std::vector<Line> log = Log();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log.front().id, IDS_SESSION_STARTED);
  EXPECT_EQ(log[1], (Line{LogInfo, IDS_FILE_DOWNLOADED, m_server.Url("/s/index.html")}));
  EXPECT_EQ(log[4], (Line{LogError, IDS_FILE_NOT_FOUND, m_server.Url("/s/missing.jpg")}));
  EXPECT_EQ(log.back().id, IDS_SESSION_CLOSED);
  // One worker, one connection for the entries that were read to their end.
  const std::vector<RecordedRequest> requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].path, "/s/index.html");
  EXPECT_EQ(requests[1].Connection(), requests[0].Connection());
  EXPECT_EQ(requests[2].Connection(), requests[0].Connection());
}

}  // namespace
}  // namespace fetch_test
