// Whole sessions crawling the in-process test server: a session downloading into the sandbox
// from the server on 127.0.0.1 (with a second one whose 127.0.0.2 side is the second host), run by
// SessionThreadProc through the HTTP pipeline on a worker thread of its own, or on the test's own
// thread; and the tools to read back its requests, queue, log and files.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/item_pipeline.h"
#include "core/session_thread.h"
#include "fetch/http_pipeline.h"
#include "fetch_fixture.h"
#include "support/session_builder.h"

namespace fetch_test {

using namespace std::chrono_literals;

// Time-outs that keep a silent server from holding a crawl for a minute. No test here waits for
// one to run out: they only bound a failing run.
inline HttpTimeouts SafetyTimeouts() {
  HttpTimeouts timeouts;
  timeouts.connect = 5s;
  timeouts.send = 5s;
  timeouts.receive = 5s;
  return timeouts;
}

// A GIF of the given size; animated ones carry the looping extension advertising banners use.
inline std::string GifBytes(size_t size, bool animated) {
  std::string gif("GIF89a\x10\x00\x10\x00\x00", 11);
  if (animated) gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  gif += ImageBytes(size).substr(gif.size());
  return gif;
}

class CrawlTest : public FetchFixture {
 protected:
  CrawlTest() : m_other(TestServer::Options{.secondHost = true}), m_pipeline(SafetyTimeouts()) {
    m_global.AgentName = "Netgarner-crawl-test";
  }
  ~CrawlTest() override {
    // A worker still blocked (after a failed expectation) ends with the servers.
    m_server.Stop();
    m_other.Stop();
    Join();
  }

  // An HTML Scan of the path on the test server with a new session's default settings,
  // downloading into the download folder (the sandbox unless given).
  void NewHtmlScan(const std::string& startPath, const std::string& download = {}) {
    const std::string folder = download.empty() ? m_sandbox.Str() : download;
    m_session = support::SessionBuilder(SessionHtmlScan)
                    .With([&](SessionSettings& s) { s.DownloadPath = folder; })
                    .Global(&m_global)
                    .Url(m_server.Url(startPath))
                    .Build();
  }

  // The session fetches one entry at a time (see SessionBuilder::OneConnection).
  void OneConnection() { Settings().Connections = 1; }

  // Builds the queue and starts the session's worker on a thread of its own.
  void Start(ItemPipeline& pipeline) {
    ASSERT_TRUE(Session().BuildQueue());
    m_done = false;
    CSession* session = m_session.Get();
    m_worker = std::thread([this, session, &pipeline] {
      m_exitCode = SessionThreadProc(session, pipeline);
      m_done = true;
    });
  }
  bool WorkerEnds(std::chrono::milliseconds limit) {
    return WaitFor([this] { return m_done.load(); }, limit);
  }
  void Join() {
    if (m_worker.joinable()) m_worker.join();
  }
  // Runs the session on the calling thread to its end, as its worker would.
  void CrawlHere() {
    ASSERT_TRUE(Session().BuildQueue());
    m_exitCode = SessionThreadProc(m_session.Get(), m_pipeline);
    EXPECT_EQ(m_exitCode.load(), 0);
    EXPECT_EQ(Session().m_nState.Get(), SessionClosed);
  }
  // Runs the session on its worker thread to its end.
  void Crawl() {
    Start(m_pipeline);
    ASSERT_TRUE(WorkerEnds(60s)) << "the worker did not end";
    Join();
    EXPECT_EQ(m_exitCode.load(), 0);
    EXPECT_EQ(Session().m_nState.Get(), SessionClosed);
  }

  std::string Url(const std::string& path) const { return m_server.Url(path); }
  std::string OtherUrl(const std::string& path) const { return m_other.Url(path, "127.0.0.2"); }

  // The targets a server was asked for, in arrival order.
  static std::vector<std::string> Targets(const TestServer& server) {
    std::vector<std::string> targets;
    for (const RecordedRequest& request : server.Requests()) targets.push_back(request.target);
    return targets;
  }

  // Every queue entry as "url state level".
  std::vector<std::string> QueueEntries() {
    CSession::Guard queue(Session().m_csQueue);
    std::vector<std::string> entries;
    for (const CDownloadItem* item : Session().m_queue) {
      entries.push_back(item->m_strUrl + " " + std::to_string(ToInt(item->m_nState.Get())) + " " +
                        std::to_string(item->m_nLevel));
    }
    return entries;
  }
  size_t QueueSize() {
    CSession::Guard queue(Session().m_csQueue);
    return Session().m_queue.size();
  }
  CRefHolder<CDownloadItem> Find(const std::string& url) {
    CSession::Guard queue(Session().m_csQueue);
    for (CDownloadItem* item : Session().m_queue) {
      if (item->m_strUrl == url) return CRefHolder<CDownloadItem>(item);
    }
    return {};
  }

  static std::string Entry(const std::string& url, ItemState state, int level) {
    return url + " " + std::to_string(ToInt(state)) + " " + std::to_string(level);
  }

  // The log of a run in which every URL was downloaded, in this order.
  static std::vector<Line> DownloadedLog(const std::vector<std::string>& urls) {
    std::vector<Line> lines{{LogInfo, IDS_SESSION_STARTED, ""}};
    for (const std::string& url : urls) lines.push_back({LogInfo, IDS_FILE_DOWNLOADED, url});
    lines.push_back({LogInfo, IDS_SESSION_CLOSED, ""});
    return lines;
  }

  TestServer m_other;  // its 127.0.0.2 side is the second host
  HttpItemPipeline m_pipeline;
  std::thread m_worker;
  std::atomic<bool> m_done{false};
  std::atomic<int> m_exitCode{-1};
};

}  // namespace fetch_test
