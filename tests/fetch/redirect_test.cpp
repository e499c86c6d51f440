// Redirections against the outside rules: a hop that leaves the session's server is skipped
// before its target is asked and nothing is saved, ordinary hops (a folder's slash, an image host)
// pass, a hop from a public address into the local network is skipped, and the start page's hops
// move the session's server and base path to where the start page really is.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crawl_fixture.h"
#include "fetch_fixture.h"
#include "links/prefetch_filter.h"

namespace fetch_test {
namespace {

class RedirectTest : public FetchFixture {
 protected:
  RedirectTest() : m_other(TestServer::Options{.secondHost = true}) {}
  TestServer m_other;  // its 127.0.0.2 side plays another host
};

TEST_F(RedirectTest, HopsAreJudgedByTheOutsideRulesBeforeTheirTargetIsAsked) {
  const std::string bytes = ImageBytes(3000);
  m_other.Route("/x.jpg", Reply{200, {}, bytes});
  const std::string away = m_other.Url("/x.jpg", "127.0.0.2");
  m_server.Route("/away.jpg", Reply::Redirect(away));
  m_server.Route("/docs", Reply::Redirect("/docs/", 301));
  m_server.Route("/docs/", Reply{200, {}, bytes});

  struct Case {
    const char* name;
    const char* path;
    std::function<void(CSession&, GlobalSettings&)> configure;
    int32_t refusal;  // 0: followed and saved
    int32_t type = SessionHtmlScan;
    int level = 2;
  };
  const auto domain = [](CSession& s, GlobalSettings&) {
    s.m_settings.PreventOutsideDomain = true;
  };
  const Case cases[] = {
      {"outside domain", "/away.jpg", domain, IDS_OUTSIDE_DOMAIN},
      {"outside URL only", "/away.jpg",
       [](CSession& s, GlobalSettings&) {
         s.m_settings.PreventOutsideDomain = false;
         s.m_settings.PreventOutsideURL = true;
       },
       IDS_OUTSIDE_URL},
      {"no outside rule", "/away.jpg",
       [](CSession& s, GlobalSettings&) { s.m_settings.PreventOutsideDomain = false; }, 0},
      // An image host hands its pictures to a server of its own (its CDN).
      {"image host", "/away.jpg",
       [domain](CSession& s, GlobalSettings& global) {
         domain(s, global);
         LoadKeywordLists(global);
         global.ImageHostKeywords.Append("127.0.0.2");
       },
       0},
      {"a folder's slash", "/docs",
       [](CSession& s, GlobalSettings&) {
         s.m_settings.PreventOutsideDomain = true;
         s.m_settings.PreventOutsideURL = true;
       },
       0},
      // The numbered files of an Image Scan are the user's own list, wherever they are served.
      {"an Image Scan's file", "/away.jpg", domain, 0, SessionImageScan, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox download;
    NewSession(c.type);
    Settings().DownloadPath = download.Str();
    c.configure(Session(), m_global);
    m_server.ClearRequests();
    m_other.ClearRequests();
    auto item = CRefHolder<CDownloadItem>::Adopt(new CDownloadItem());
    item->Init(Session(), m_server.Url(c.path), std::string(), true, c.level);
    const bool ok = RunProcess(*item);
    if (c.refusal) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(item->m_nState.Get(), ItemSkipped);
      EXPECT_EQ(LogWithReasons(),
                (std::vector<Line>{{LogWarning, c.refusal, item->m_strUrl},
                                   {LogWarning, IDS_REASON, "redirected to " + away}}));
      EXPECT_EQ(m_other.RequestCount(), 0u);
      EXPECT_TRUE(download.Files().empty());
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(item->m_nState.Get(), ItemDone);
      EXPECT_EQ(download.Files().size(), 1u);
      EXPECT_EQ(Session().m_strServer.Get(), "127.0.0.1");  // only the start page moves it
    }
  }
}

TEST_F(RedirectTest, ARefusedHopIsTheFetchsOutcomeNotTheHopChecks) {
  m_other.Route("/x.jpg", Reply{200, {}, ImageBytes(3000)});
  const std::string away = m_other.Url("/x.jpg", "127.0.0.2");
  m_server.Route("/away.jpg", Reply::Redirect(away));
  Settings().PreventOutsideDomain = true;
  auto item = Item(m_server.Url("/away.jpg"), true);
  UrlParts parts;
  ASSERT_TRUE(ParseUrl(item->m_strUrl, parts));
  const FetchResult fetched = Fetch(*item, Session(), m_http, parts.server, parts.object,
                                    parts.port, parts.service, m_body);
  // Refused while the request was sent, logged only once the fetch is over and its caller ends it.
  ASSERT_TRUE(fetched.HasOutcome());
  EXPECT_TRUE(LogWithReasons().empty());
  EXPECT_EQ(item->m_nState.Get(), ItemConnecting);
  EXPECT_EQ(fetched.outcome().state, ItemSkipped);
  EXPECT_EQ(fetched.outcome().messageId, IDS_OUTSIDE_DOMAIN);
  EXPECT_EQ(fetched.outcome().reason, "redirected to " + away);
  EXPECT_EQ(m_other.RequestCount(), 0u);
}

// The tests' hosts are all on loopback: 127.0.0.2 plays a public host.
AddressClass TestClasses(std::string_view address) {
  return address == "127.0.0.2" ? AddressClass::Public : AddressClass::Local;
}

TEST_F(RedirectTest, AHopFromAPublicHostIntoTheLocalNetworkIsSkipped) {
  HttpSessionOptions options;
  options.addressClass = TestClasses;
  HttpSession http(options);
  m_server.Route("/router.jpg", Reply{200, {}, ImageBytes(3000)});
  m_other.Route("/to-local.jpg", Reply::Redirect(m_server.Url("/router.jpg")));
  Settings().PreventOutsideDomain = false;  // the outside rules do not decide this one

  auto item = Item(m_other.Url("/to-local.jpg", "127.0.0.2"), true);
  EXPECT_FALSE(RunFetch(*item, http));
  EXPECT_EQ(item->m_nState.Get(), ItemSkipped);
  EXPECT_EQ(LogWithReasons(), (std::vector<Line>{{LogWarning, IDS_OUTSIDE_DOMAIN, item->m_strUrl},
                                                 {LogWarning, IDS_REASON,
                                                  "redirected to " + m_server.Url("/router.jpg") +
                                                      ", an address of the local network"}}));
  EXPECT_EQ(m_server.RequestCount(), 0u);
  EXPECT_TRUE(m_body.empty());

  // From the local network into it, as the user's own start page may: followed.
  m_other.Route("/to-other.jpg", Reply::Redirect(m_server.Url("/router.jpg")));
  auto local = Item(m_other.Url("/to-other.jpg"), true);
  EXPECT_TRUE(RunFetch(*local, http));
  EXPECT_EQ(m_server.RequestCount(), 1u);
}

using StartRedirectTest = CrawlTest;

TEST_F(StartRedirectTest, TheStartPagesHopsMoveTheSessionsServerAndItsLinksAreCrawled) {
  const std::string bytes = ImageBytes(3000);
  // The start page has moved to another host and folder; its links are judged from there.
  m_server.Route("/start.html", Reply::Redirect(OtherUrl("/site/index.html"), 301));
  m_other.Route("/site/index.html",
                Reply::Text("<html><a href=\"" + OtherUrl("/site/a.jpg") + "\">" + "<a href=\"" +
                            OtherUrl("/site/b.html") + "\"><a href=\"" + Url("/site/old.jpg") +
                            "\"><a href=\"" + OtherUrl("/elsewhere/c.jpg") +
                            "\"><a href=\"rel.html\"></html>"));
  // A relative link names a page beside where the start page really is.
  m_other.Route("/site/rel.html", Reply::Text("<html>rel</html>"));
  m_other.Route("/site/a.jpg", Reply{200, {}, bytes});
  m_other.Route("/site/b.html", Reply::Text("<html>b</html>"));
  m_other.Route("/elsewhere/c.jpg", Reply{200, {}, bytes});
  m_server.Route("/site/old.jpg", Reply{200, {}, bytes});
  NewHtmlScan("/start.html");
  OneConnection();
  Settings().UseFileSizeFilter = false;
  ASSERT_NO_FATAL_FAILURE(CrawlHere());

  EXPECT_EQ(Session().m_strServer.Get(), "127.0.0.2");
  EXPECT_EQ(Session().m_strBasePath.Get(), "/site/");
  EXPECT_EQ(Targets(m_other), (std::vector<std::string>{"/site/index.html", "/site/a.jpg",
                                                        "/site/b.html", "/site/rel.html"}));
  EXPECT_EQ(Targets(m_server), (std::vector<std::string>{"/start.html"}));
  EXPECT_EQ(Find(Url("/site/old.jpg"))->m_nState.Get(), ItemSkipped);
  EXPECT_EQ(Find(OtherUrl("/elsewhere/c.jpg"))->m_nState.Get(), ItemSkipped);
}

}  // namespace
}  // namespace fetch_test
