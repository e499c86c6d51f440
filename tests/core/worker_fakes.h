// Fakes for driving session workers without a network: a pipeline whose entries behave as their
// URLs say, a frame sink that records what was posted and a clock whose sleeps cost no time.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/item_pipeline.h"
#include "core/session.h"
#include "platform/clock.h"
#include "platform/transfer.h"
#include "settings/global_settings.h"
#include "settings/messages.h"
#include "support/recording_sink.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace worker_test {

// Calendar time fixed; the tick count moves only by the sleeps, each of which yields for a
// moment of real time, so polling loops stay bounded but never wait for real.
class FakeClock final : public Clock {
 public:
  std::time_t Now() const override { return 1700000000; }
  uint32_t TickCount() const override { return m_ticks.load(); }
  void Sleep(uint32_t ms) const override {
    m_sleeps.fetch_add(1);
    m_ticks.fetch_add(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int Sleeps() const { return m_sleeps.load(); }

 private:
  mutable std::atomic<uint32_t> m_ticks{0};
  mutable std::atomic<int> m_sleeps{0};
};

using RecordingSink = support::RecordingSink;

// An entry that blocks as an open transfer would: it ends when the test lets it finish or when
// someone aborts it through the entry (as the scheduler does with AbortCurrentItem).
class FakeGate final : public Transfer {
 public:
  // Only the abort matters here: the fake pipeline never sends a request.
  void AddRequestHeaders(std::string_view) override {}
  bool SendRequest() override { return false; }
  int32_t StatusCode() const override { return 0; }
  const std::string& RawHeaders() const override { return m_empty; }
  int64_t ContentLength() const override { return -1; }
  int64_t Read(char*, size_t) override { return -1; }
  void Close() override {}
  TransferError Error() const override { return TransferError::Aborted; }
  const std::string& ErrorText() const override { return m_empty; }

  bool Abort() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_aborted = true;
    }
    m_cv.notify_all();
    return true;
  }
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_finished = true;
    }
    m_cv.notify_all();
  }
  // True when finished, false when aborted (or, as a test failure, when nothing came).
  bool Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::seconds(30),
                       [this] { return m_aborted || m_finished; })) {
      ADD_FAILURE() << "a blocking entry was neither finished nor aborted";
    }
    return m_finished && !m_aborted;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_aborted = false;
  bool m_finished = false;
  const std::string m_empty;
};

class FakeContext final : public WorkerContext {
 public:
  explicit FakeContext(std::atomic<int>& open) : m_open(open) { m_open.fetch_add(1); }
  ~FakeContext() override { m_open.fetch_sub(1); }

 private:
  std::atomic<int>& m_open;
};

// The entry's behaviour comes from its URL:
//   ".../ok..."      downloaded (131)
//   ".../fail..."    not found (132), failed
//   ".../flakyN..."  broken (134) on its first N tries, then downloaded; "flaky" alone: always
//   ".../block..."   receiving until finished (then downloaded) or aborted (138, failed)
//   ".../throw..."   throws std::runtime_error; ".../throwint..." throws an int
class FakePipeline final : public ItemPipeline {
 public:
  enum OpenMode { OpenOk, OpenNull, OpenThrow };

  struct Call {
    int32_t sessionId;
    std::string url;
    int32_t n;
  };

  std::unique_ptr<WorkerContext> OpenWorker(CSession& session,
                                            const WorkerOptions& options) override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_options.push_back(options);
    }
    (void)session;
    switch (m_openMode.load()) {
      case OpenNull:
        return nullptr;
      case OpenThrow:
        throw std::runtime_error("no internet session");
      default:
        return std::make_unique<FakeContext>(m_openContexts);
    }
  }

  void Process(CDownloadItem& item, CSession& session, WorkerContext& worker, int32_t n) override {
    (void)worker;
    const std::string url = item.m_strUrl;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.push_back({session.m_nId, url, n});
    }
    item.m_nTries.Add(1);
    item.m_nState = ItemConnecting;
    if (Has(url, "/throwint")) throw 42;
    if (Has(url, "/throw")) throw std::runtime_error("pipeline failure");
    if (Has(url, "/fail")) {
      item.SetOutcome(session, {ItemFailed, IDS_FILE_NOT_FOUND});
      return;
    }
    if (Has(url, "/flaky")) {
      const size_t at = url.find("/flaky") + 6;
      const int breaks =
          at < url.size() && isdigit(static_cast<unsigned char>(url[at])) ? url[at] - '0' : 1000;
      if (item.m_nTries <= breaks) {
        item.SetOutcome(session, {ItemBroken, IDS_FILE_TIMED_OUT});
        return;
      }
    }
    if (Has(url, "/block")) {
      std::shared_ptr<FakeGate> gate = Gate(url);
      {
        CSession::Guard lock(session.m_csSession);
        item.m_pFile = gate.get();
        session.m_pCurrentItem = &item;
        item.m_nState = ItemReceiving;
      }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entered.push_back(url);
      }
      const bool finished = gate->Wait();
      {
        CSession::Guard lock(session.m_csSession);
        item.m_pFile = nullptr;
        session.m_pCurrentItem = nullptr;
      }
      if (!finished) {
        item.SetOutcome(session, {ItemFailed, IDS_DOWNLOAD_INTERRUPTED});
        return;
      }
    }
    item.m_nState = ItemDone;
    session.m_nDownloaded.Add(1);
    session.Log(LogInfo, IDS_FILE_DOWNLOADED, url);
  }

  // Lets a blocking entry end as downloaded (also before it has started).
  void Finish(const std::string& url) { Gate(url)->Finish(); }
  // Waits until a blocking entry has its transfer open.
  bool WaitEntered(const std::string& url) {
    return WaitFor([&] {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (const auto& u : m_entered) {
        if (u == url) return true;
      }
      return false;
    });
  }

  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  std::vector<std::string> Urls() const {
    std::vector<std::string> urls;
    for (const auto& c : Calls()) urls.push_back(c.url);
    return urls;
  }
  std::vector<WorkerOptions> Options() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_options;
  }

  std::atomic<int> m_openMode{OpenOk};
  std::atomic<int> m_openContexts{0};  // internet sessions open right now

 private:
  static bool Has(const std::string& url, const char* needle) {
    return url.find(needle) != std::string::npos;
  }
  std::shared_ptr<FakeGate> Gate(const std::string& url) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& gate = m_gates[url];
    if (!gate) gate = std::make_shared<FakeGate>();
    return gate;
  }

  mutable std::mutex m_mutex;
  std::vector<Call> m_calls;
  std::vector<WorkerOptions> m_options;
  std::vector<std::string> m_entered;
  std::map<std::string, std::shared_ptr<FakeGate>> m_gates;
};

// An HTML Scan whose queue holds the given URLs in order, the first as its start page.
inline CSession* MakeSession(GlobalSettings& global, const std::vector<std::string>& urls,
                             int32_t retries = 5) {
  auto* session = new CSession();
  support::SessionBuilder(SessionHtmlScan)
      .With([&](SessionSettings& s) { s.DownloadRetries = retries; })
      .Global(&global)
      .Url(urls.at(0))
      .SetUp(*session);
  session->BuildQueue();
  for (size_t i = 1; i < urls.size(); ++i) {
    auto* item = new CDownloadItem();
    item->Init(*session, urls[i], std::string(), false, 2);
    session->AppendItem(item);
  }
  return session;
}

inline std::vector<int32_t> LogIds(const CSession& session) {
  std::vector<int32_t> ids;
  for (const auto& record : session.LogSnapshot()) ids.push_back(record.stringId);
  return ids;
}

inline std::vector<ItemState> ItemStates(const CSession& session) {
  CSession::Guard lock(session.m_csQueue);
  std::vector<ItemState> states;
  for (const CDownloadItem* item : session.m_queue) states.push_back(item->m_nState);
  return states;
}

// Installs the fake clock and the recording sink for one test, and restores the system ones.
// Every thread that uses them must have ended before the fixture goes.
class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&m_clock);
    SetFrameSink(&m_sink);
  }
  void TearDown() override {
    SetFrameSink(nullptr);
    SetClock(nullptr);
  }

  FakeClock m_clock;
  RecordingSink m_sink;
  GlobalSettings m_global;
  FakePipeline m_pipeline;
};

}  // namespace worker_test
