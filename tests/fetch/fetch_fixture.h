// A session downloading into the test's sandbox from the in-process test server, with the tools
// the fetch tests share: running an entry through Fetch or Process and reading back its outcome,
// its log and the frame messages posted meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "fetch/fetch.h"
#include "fetch/item_process.h"
#include "platform/http_session.h"
#include "platform/url_parts.h"
#include "settings/global_settings.h"
#include "settings/messages.h"
#include "support/recording_sink.h"
#include "support/sandbox.h"
#include "support/session_builder.h"
#include "support/test_server.h"

namespace fetch_test {

using RecordingSink = support::RecordingSink;

// One log line as the tests compare it.
struct Line {
  int32_t kind;
  int32_t id;
  std::string argument;
  bool operator==(const Line&) const = default;
};

inline void PrintTo(const Line& line, std::ostream* os) {
  *os << "{kind " << line.kind << ", id " << line.id << ", '" << line.argument << "'}";
}

class FetchFixture : public SandboxedTest {
 protected:
  FetchFixture() {
    SetFrameSink(&m_sink);
    NewSession(SessionHtmlScan);
  }
  ~FetchFixture() override { SetFrameSink(nullptr); }

  // A fresh session of the type on the test server, downloading into the sandbox: no size filter
  // and no outside-URL rule (entries may sit in any folder of the server) unless a test sets them.
  void NewSession(int32_t type) {
    m_session = support::SessionBuilder(static_cast<SessionType>(type))
                    .With([&](SessionSettings& s) {
                      s.DownloadPath = m_sandbox.Str();
                      s.UseFileSizeFilter = false;
                      s.PreventOutsideURL = false;
                      s.DownloadLevel = 3;
                    })
                    .Global(&m_global)
                    .Url(m_server.Url("/index.html"))
                    .Start("127.0.0.1", "/")
                    .Build();
  }

  CSession& Session() { return *m_session; }
  SessionSettings& Settings() { return m_session->m_settings; }

  // A new entry (level 2) of the session.
  CRefHolder<CDownloadItem> Item(const std::string& url, bool bFile) {
    auto item = CRefHolder<CDownloadItem>::Adopt(new CDownloadItem());
    item->Init(*m_session, url, m_server.Url("/index.html"), bFile, 2);
    return item;
  }

  // Fetches the entry with the URL parts the pipeline would give; body keeps what was received.
  // The entry is then ended as the pipeline ends it: with the outcome the fetch handed back, or,
  // fetched, counted as downloaded as one that is not written.
  bool RunFetch(CDownloadItem& item, HttpSession& http) {
    UrlParts parts;
    (void)ParseUrl(item.m_strUrl, parts);
    m_body.clear();
    const size_t logged = m_session->LogSnapshot().size();
    const FetchResult fetched = Fetch(item, *m_session, http, parts.server, parts.object,
                                      parts.port, parts.service, m_body, m_limits);
    // No step of the fetch ends the entry itself: nothing is logged and the entry is still in
    // transfer until its outcome is applied.
    EXPECT_EQ(m_session->LogSnapshot().size(), logged) << item.m_strUrl;
    if (!fetched.Fetched()) {
      EXPECT_TRUE(fetched.HasOutcome()) << item.m_strUrl;  // only a session gone has none
      const ItemState state = item.m_nState.Get();
      EXPECT_TRUE(state == ItemConnecting || state == ItemReceiving)
          << item.m_strUrl << " " << state;
    }
    return End(item, fetched);
  }
  bool RunFetch(CDownloadItem& item) { return RunFetch(item, m_http); }

  // Applies what a fetch handed back as the pipeline does. True when the entry was fetched.
  bool End(CDownloadItem& item, const FetchResult& fetched) {
    if (fetched.HasOutcome()) item.SetOutcome(*m_session, fetched.outcome());
    if (fetched.Fetched()) CountDownloaded(item, *m_session);
    return fetched.Fetched();
  }

  bool RunProcess(CDownloadItem& item, int32_t n = 1) {
    return Process(item, *m_session, m_http, n, m_limits);
  }

  // The log without its reason records: the outcomes alone.
  std::vector<Line> Log() const {
    std::vector<Line> lines;
    for (const Line& line : LogWithReasons()) {
      if (line.id != IDS_REASON) lines.push_back(line);
    }
    return lines;
  }
  std::vector<Line> LogWithReasons() const {
    std::vector<Line> lines;
    for (const LogRecord& record : m_session->LogSnapshot()) {
      lines.push_back({record.kind, record.stringId, record.argument});
    }
    return lines;
  }

  // The log holds exactly this one line about the entry, and the entry has the state.
  void ExpectOutcome(const CDownloadItem& item, ItemState state, int32_t kind, int32_t id) {
    EXPECT_EQ(item.m_nState.Get(), state) << item.m_strUrl;
    EXPECT_EQ(Log(), (std::vector<Line>{{kind, id, item.m_strUrl}})) << item.m_strUrl;
  }

  TestServer m_server;
  GlobalSettings m_global;
  RecordingSink m_sink;
  CRefHolder<CSession> m_session;
  HttpSession m_http;
  FetchLimits m_limits;
  std::string m_body;
};

// A session with lowered time-outs, for the tests of silent servers.
inline HttpSessionOptions QuickTimeouts() {
  HttpSessionOptions options;
  options.timeouts.connect = std::chrono::milliseconds(500);
  options.timeouts.send = std::chrono::milliseconds(500);
  options.timeouts.receive = std::chrono::milliseconds(500);
  return options;
}

// Bytes of a plausible image: a JPEG start and filler, without any of the sniffed markers.
inline std::string ImageBytes(size_t size) {
  std::string bytes = "\xFF\xD8\xFF\xE0";
  bytes.reserve(size);
  for (size_t i = bytes.size(); i < size; ++i) bytes += static_cast<char>('a' + i % 26);
  bytes.resize(size);
  return bytes;
}

}  // namespace fetch_test
