// A session as the tests make one: its type, its settings (a new session's defaults unless a
// test changes them), the application's settings, its start URL or image series, and where its
// start page is, each set in one chain:
//   auto s = support::SessionBuilder(SessionHtmlScan)
//                .With([](SessionSettings& s) { s.DownloadLevel = 3; })
//                .Global(&global)
//                .Url("http://h/index.html")
//                .Build();
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/ref_counted.h"
#include "core/session.h"
#include "core/states.h"
#include "settings/global_settings.h"
#include "settings/session_settings.h"

namespace support {

class SessionBuilder {
 public:
  explicit SessionBuilder(SessionType type = SessionHtmlScan) : m_type(type) {}

  // Changes to the settings record before the session copies it; each runs in turn.
  SessionBuilder& With(const std::function<void(SessionSettings&)>& change) {
    change(m_settings);
    return *this;
  }
  // One transfer in flight at a time, for a test that asserts what is asked for, in which order
  // or on which connection, while the session runs, is stopped or stalls: with several the
  // requests of entries taken ahead arrive in no fixed order.
  SessionBuilder& OneConnection() {
    m_settings.Connections = 1;
    return *this;
  }
  // The whole record, in place of a new session's defaults (changes made so far are lost).
  SessionBuilder& Settings(const SessionSettings& settings) {
    m_settings = settings;
    return *this;
  }
  SessionBuilder& Global(GlobalSettings* global) {
    m_pGlobal = global;
    return *this;
  }
  // m_strUrl: an HTML Scan's start page, an Image Scan's template.
  SessionBuilder& Url(std::string url) {
    m_url = std::move(url);
    return *this;
  }
  // m_strServer and m_strBasePath as the start of the session would set them.
  SessionBuilder& Start(std::string server, std::string basePath) {
    m_start = std::make_pair(std::move(server), std::move(basePath));
    return *this;
  }
  // An Image Scan's numbered series: m_strImageFormat, m_nImageFirst, m_nImageLast.
  SessionBuilder& Series(std::string format, int32_t first, int32_t last) {
    m_series = Range{std::move(format), first, last};
    return *this;
  }
  // m_strImageUrl: the sample as the Image Path page keeps it.
  SessionBuilder& ImageUrl(std::string sample) {
    m_imageUrl = std::move(sample);
    return *this;
  }

  // Sets up a session made by the caller (one on the stack, say) that nothing shares yet.
  void SetUp(CSession& session) const {
    session.CopySettings(m_type, m_settings, m_pGlobal);
    if (m_url) session.m_strUrl = *m_url;
    if (m_imageUrl) session.m_strImageUrl = *m_imageUrl;
    if (m_series) {
      session.m_strImageFormat = m_series->format;
      session.m_nImageFirst = m_series->first;
      session.m_nImageLast = m_series->last;
    }
    if (m_start) {
      session.m_strServer = m_start->first;
      session.m_strBasePath = m_start->second;
    }
  }
  // A new session, held once.
  CRefHolder<CSession> Build() const {
    CRefHolder<CSession> session = CRefHolder<CSession>::Adopt(new CSession());
    SetUp(*session);
    return session;
  }

 private:
  struct Range {
    std::string format;
    int32_t first;
    int32_t last;
  };

  SessionType m_type;
  SessionSettings m_settings;
  GlobalSettings* m_pGlobal = nullptr;
  std::optional<std::string> m_url;
  std::optional<std::string> m_imageUrl;
  std::optional<Range> m_series;
  std::optional<std::pair<std::string, std::string>> m_start;
};

}  // namespace support
