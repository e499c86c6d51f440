// A session and the page item that finds links on it, for the scanner and admission tests: the
// page sits at level 1 of an HTML Scan, and the queue is read back entry by entry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "support/session_builder.h"

// What one queue entry looked like when the test read it.
struct QueuedEntry {
  std::string url;
  std::string referer;
  int16_t level;
  bool bFile;
  int32_t priority;
  ItemState state;
};

class MessageRecorder : public FrameSink {
 public:
  void Post(const FrameMessage& message) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(message);
  }
  std::vector<FrameMessage> Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<FrameMessage> m_messages;
};

class LinkTest : public ::testing::Test {
 protected:
  static constexpr const char* kPageUrl = "http://h/dir/index.html";

  LinkTest()
      : m_session(support::SessionBuilder(SessionHtmlScan)
                      .With([](SessionSettings& s) { s.DownloadLevel = 3; })
                      .Build()) {
    m_page.Init(*m_session, kPageUrl, std::string(), false, 1);
    SetFrameSink(&m_recorder);
  }
  ~LinkTest() override { SetFrameSink(nullptr); }

  CSession& Session() { return *m_session; }
  SessionSettings& Settings() { return m_session->m_settings; }

  std::vector<QueuedEntry> Queue() {
    CSession::Guard queue(m_session->m_csQueue);
    std::vector<QueuedEntry> entries;
    for (const CDownloadItem* item : m_session->m_queue) {
      entries.push_back({item->m_strUrl, item->m_strReferer, item->m_nLevel, item->m_bFile,
                         item->m_nPriority, item->m_nState});
    }
    return entries;
  }
  std::vector<std::string> QueuedUrls() {
    std::vector<std::string> urls;
    for (const QueuedEntry& entry : Queue()) urls.push_back(entry.url);
    return urls;
  }

  CRefHolder<CSession> m_session;
  CDownloadItem m_page;
  MessageRecorder m_recorder;
};
