// The Ignore commands: what they append to the application's banner keywords, that the built-in
// and ini keywords still come first, and how the banner recognition then judges entries.
#include "links/queue_ignore.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "links/prefetch_filter.h"
#include "platform/url_parts.h"
#include "settings/global_settings.h"
#include "settings/ini_file.h"
#include "settings/messages.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

// Two HTML Scans sharing one application's settings: the queue of the first holds the entries
// the commands act on; the second shows that a keyword counts in every session.
class QueueIgnoreTest : public SandboxedTest {
 protected:
  QueueIgnoreTest()
      : m_first(CRefHolder<CSession>::Adopt(new CSession())),
        m_second(CRefHolder<CSession>::Adopt(new CSession())) {
    SetIniPath(m_sandbox.Write("Netgarner.ini", "[BannerProviders]\n1=sponsor\n").string());
    const auto builder = support::SessionBuilder(SessionHtmlScan)
                             .With([](SessionSettings& s) {
                               s.PreventOutsideURL = false;
                               s.PreventOutsideDomain = false;
                               s.SkipBanners = true;
                             })
                             .Global(&m_global)
                             .Url("http://start.example/index.html");
    for (CSession* s : {m_first.Get(), m_second.Get()}) {
      builder.SetUp(*s);
      s->OnThreadStart();
    }
    for (const char* url : {"http://Host.Example:8080/Pics/Ad1.GIF?x=1", "not a url",
                            "http://host.example/pics/ad1.gif?x=1", "http://banner/x.gif",
                            "http://other.example/b.jpg"}) {
      auto* item = new CDownloadItem();
      item->m_strUrl = url;
      m_first->AppendItem(item);
    }
  }
  ~QueueIgnoreTest() override { SetIniPath(std::string()); }

  // The keywords after the built-in table and the ini's one.
  std::vector<std::string> Added() {
    const auto list = m_global.BannerKeywords.Get();
    EXPECT_GE(list->size(), std::size(kBuiltInBannerKeywords) + 1);
    for (size_t k = 0; k < std::size(kBuiltInBannerKeywords); ++k) {
      EXPECT_EQ(list->at(k), kBuiltInBannerKeywords[k]) << k;
    }
    EXPECT_EQ(list->at(std::size(kBuiltInBannerKeywords)), "sponsor");
    return std::vector<std::string>(list->begin() + std::size(kBuiltInBannerKeywords) + 1,
                                    list->end());
  }

  // The message the banner gate skips an entry of the session with, 0 when it lets it through.
  int32_t Gate(CSession& session, const std::string& url) {
    CDownloadItem item;
    item.Init(session, url, "", true, 2);
    UrlParts parts;
    EXPECT_TRUE(ParseUrl(url, parts));
    CSession::Guard lock(session.m_csSession);
    const StepResult gate = CheckBeforeFetch(item, session, parts.server, parts.object);
    return gate.Passed() ? 0 : gate.outcome().messageId;
  }

  GlobalSettings m_global;
  CRefHolder<CSession> m_first;
  CRefHolder<CSession> m_second;
};

TEST_F(QueueIgnoreTest, IgnoreFilenameAppendsThePathWithItsQueryAfterTheLoadedLists) {
  ASSERT_EQ(m_global.BannerKeywords.Size(), 0u);  // nothing fetched yet: the lists are unloaded
  EXPECT_EQ(IgnoreFileNames(*m_first, {0, 1, 2, 99}), 1u);
  // Lower-cased, as the recognition looks for keywords in the lower-cased path; the same path in
  // another spelling and the URL that does not split add nothing.
  EXPECT_EQ(Added(), std::vector<std::string>{"/pics/ad1.gif?x=1"});
  EXPECT_EQ(m_global.ImageHostKeywords.Size(), std::size(kBuiltInImageHosts));

  for (CSession* s : {m_first.Get(), m_second.Get()}) {
    EXPECT_EQ(Gate(*s, "http://host.example/pics/ad1.gif?x=1"), IDS_IDENTIFIED_BANNER);
    EXPECT_EQ(Gate(*s, "http://elsewhere.example/Pics/AD1.gif?x=1"), IDS_IDENTIFIED_BANNER);
    EXPECT_EQ(Gate(*s, "http://host.example/pics/ad1.gif?x=2"), 0);
    EXPECT_EQ(Gate(*s, "http://host.example/pics/ad2.gif"), 0);
  }
  // Ignoring it again changes nothing.
  EXPECT_EQ(IgnoreFileNames(*m_first, {2}), 0u);
  EXPECT_EQ(Added().size(), 1u);
}

TEST_F(QueueIgnoreTest, IgnoreDomainAppendsTheServerName) {
  EXPECT_EQ(IgnoreServers(*m_first, {0, 2, 3, 4}), 2u);
  // "banner" is a built-in keyword already; the port is not part of the server.
  EXPECT_EQ(Added(), (std::vector<std::string>{"host.example", "other.example"}));
  // The recognition looks in the path: the server name skips the entries that name it there.
  EXPECT_EQ(Gate(*m_second, "http://redirect.example/out?to=other.example/b.jpg"),
            IDS_IDENTIFIED_BANNER);
  EXPECT_EQ(Gate(*m_second, "http://other.example/b.jpg"), 0);
}

TEST_F(QueueIgnoreTest, KeywordInTheStartUrlIsIgnoredForThatSession) {
  auto* item = new CDownloadItem();
  item->m_strUrl = "http://start.example/index.html";
  m_first->AppendItem(item);
  EXPECT_EQ(IgnoreServers(*m_first, {5}), 1u);
  EXPECT_EQ(Gate(*m_first, "http://x.example/start.example/a.jpg"), 0);
  auto third = support::SessionBuilder(SessionHtmlScan)
                   .Settings(m_first->m_settings)
                   .Global(&m_global)
                   .Url("http://elsewhere.example/")
                   .Build();
  third->OnThreadStart();
  EXPECT_EQ(Gate(*third, "http://x.example/start.example/a.jpg"), IDS_IDENTIFIED_BANNER);
}

TEST_F(QueueIgnoreTest, NothingHappensWithoutSelectionOrApplicationSettings) {
  EXPECT_EQ(IgnoreFileNames(*m_first, {}), 0u);
  EXPECT_EQ(IgnoreServers(*m_first, {1, 42}), 0u);
  EXPECT_TRUE(Added().empty());  // the lists were loaded all the same

  auto orphan = CRefHolder<CSession>::Adopt(new CSession());
  auto* item = new CDownloadItem();
  item->m_strUrl = "http://h/x.gif";
  orphan->AppendItem(item);
  EXPECT_EQ(IgnoreFileNames(*orphan, {0}), 0u);
  EXPECT_TRUE(Added().empty());
}

}  // namespace
