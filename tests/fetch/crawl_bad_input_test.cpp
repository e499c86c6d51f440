// Pages made to hurt the scanner, the admission and the worker loop, each crawled to the end of
// its session: garbage, runs of '<', a tag without end, a NUL, megabyte values and links, a
// hundred thousand links, and links to every scheme. Nothing crashes, nothing strays, and what is
// kept is kept whole. The session runs on the test's own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "crawl_fixture.h"

namespace fetch_test {
namespace {

using CrawlBadInputTest = CrawlTest;

struct HurtingPage {
  const char* name;
  std::string body;
  std::vector<std::string> found;  // the files it links that must be fetched, in order
};

constexpr char kNulPage[] = "<html><a href=before.jpg>\0<a href=after.jpg></html>";

std::string Garbage(size_t size, unsigned seed, bool withNul) {
  std::mt19937 random(seed);
  std::string bytes(size, ' ');
  for (char& c : bytes) {
    c = static_cast<char>(withNul ? random() % 256 : 1 + random() % 255);
  }
  return bytes;
}

TEST_F(CrawlBadInputTest, PagesMadeToHurtAreFetchedScannedAndKeptWhole) {
  const std::string huge(1 << 20, 'x');
  const HurtingPage cases[] = {
      // No HTML marker in the first 200 bytes: not scanned at all.
      {"binary garbage", Garbage(512 * 1024, 1, true), {}},
      // Scanned to the end through garbage that holds every byte but NUL.
      {"binary garbage behind an HTML marker",
       "<html>" + Garbage(512 * 1024, 2, false) + "\n>\n<a href=last.jpg>",
       {"last.jpg"}},
      {"only '<'", "<html>" + std::string(1 << 20, '<') + "a href=last.jpg>", {"last.jpg"}},
      {"a tag that never closes",
       "<html><a href=first.jpg><a href=never.jpg " + std::string(1 << 20, ' '),
       {"first.jpg"}},
      {"a NUL in the middle", std::string(kNulPage, sizeof kNulPage - 1), {"before.jpg"}},
      // A 1 MB value of an attribute the scanner does not take, in front of one it takes; and a
      // 1 MB relative link, which resolves to nothing.
      {"a 1 MB attribute value",
       "<html><a title=\"" + huge + "\" href=behind.jpg><a href=\"" + huge +
           ".jpg\"><img src=after.jpg>",
       {"behind.jpg", "after.jpg"}},
  };
  for (const char* name : {"last", "first", "never", "before", "after", "behind"}) {
    m_server.Route("/bad/" + std::string(name) + ".jpg", Reply{200, {}, ImageBytes(3000) + name});
  }
  for (const HurtingPage& c : cases) {
    SCOPED_TRACE(c.name);
    m_server.ClearRequests();
    m_server.Route("/bad/page.html", Reply::Text(c.body));
    Sandbox download;
    NewHtmlScan("/bad/page.html", download.Str());
    OneConnection();
    Settings().UseFileSizeFilter = false;
    ASSERT_NO_FATAL_FAILURE(CrawlHere());

    std::vector<std::string> asked{"/bad/page.html"};
    std::vector<std::string> urls{Url("/bad/page.html")};
    std::vector<std::string> files{"page.html"};
    for (const std::string& name : c.found) {
      asked.push_back("/bad/" + name);
      urls.push_back(Url("/bad/" + name));
      files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Targets(m_server), asked);
    EXPECT_EQ(Log(), DownloadedLog(urls));
    EXPECT_EQ(download.Files(), files);
    EXPECT_EQ(Sandbox::Read(download.Path() / "page.html"), c.body);
    EXPECT_EQ(QueueSize(), urls.size());
  }
}

TEST_F(CrawlBadInputTest, AHundredThousandLinksAreOfferedAndOnlyTheAdmittedOnesKept) {
  constexpr int kLinks = 100000;
  constexpr int kEvery = 100;  // one picture in a hundred sits in a gallery tag
  // Every link is a picture on the second host. With the tag filter on, only the gallery ones are
  // admitted, and the session may not visit that host: each admitted entry is refused just before
  // its fetch, so the worker runs through its queue without traffic.
  const auto far = [this](int i) { return OtherUrl("/far/f" + std::to_string(i) + ".jpg"); };
  std::string body = "<html><body>\n";
  body.reserve(kLinks * 64);
  for (int i = 0; i < kLinks; ++i) {
    body += i % kEvery == 0 ? "<img class=\"gallery\" src=\"" : "<img src=\"";
    body += far(i) + "\">\n";
  }
  body += "<img class=\"gallery\" src=\"" + far(0) + "\"></body></html>";  // a repeat
  m_server.Route("/many/index.html", Reply::Text(body));
  NewHtmlScan("/many/index.html");
  OneConnection();
  Settings().UseImageTagFilter = true;  // "*gallery*"
  ASSERT_NO_FATAL_FAILURE(CrawlHere());

  // The queue and the known set hold the admitted links alone: a refused link is not remembered.
  constexpr size_t kAdmitted = kLinks / kEvery;
  EXPECT_EQ(Targets(m_server), std::vector<std::string>{"/many/index.html"});
  EXPECT_EQ(m_other.RequestCount(), 0u);
  EXPECT_EQ(QueueSize(), kAdmitted + 1);
  EXPECT_EQ(Session().KnownUrlCount(), kAdmitted + 1);
  std::vector<Line> expected{{LogInfo, IDS_SESSION_STARTED, ""},
                             {LogInfo, IDS_FILE_DOWNLOADED, Url("/many/index.html")}};
  for (int i = 0; i < kLinks; i += kEvery)
    expected.push_back({LogWarning, IDS_OUTSIDE_DOMAIN, far(i)});
  expected.push_back({LogInfo, IDS_SESSION_CLOSED, ""});
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(Session().m_nSkipped.Get(), static_cast<int32_t>(kAdmitted));
  EXPECT_EQ(m_sandbox.Files(), std::vector<std::string>{"index.html"});
}

TEST_F(CrawlBadInputTest, LinksToEverySchemeEndWithoutStrayTraffic) {
  const std::string port = std::to_string(m_server.Port());
  const std::string loop = "127.0.0.1:" + port;
  // A local file the page names: a web page must never make the crawler read it.
  const std::filesystem::path secret = m_sandbox.Write("private/secret.jpg", ImageBytes(3000));
  struct Case {
    std::string link;
    std::string queued;  // empty: never queued
    ItemState state;
    int32_t kind;
    int32_t id;
  };
  const Case cases[] = {
      {"http://" + loop + "/bad/plain.jpg", "http://" + loop + "/bad/plain.jpg", ItemDone, LogInfo,
       IDS_FILE_DOWNLOADED},
      {"HTTP://" + loop + "/bad/upper.jpg", "HTTP://" + loop + "/bad/upper.jpg", ItemDone, LogInfo,
       IDS_FILE_DOWNLOADED},
      {"//" + loop + "/bad/proto.jpg", "http://" + loop + "/bad/proto.jpg", ItemDone, LogInfo,
       IDS_FILE_DOWNLOADED},
      // TLS spoken to a plain HTTP server.
      {"https://" + loop + "/bad/tls.jpg", "https://" + loop + "/bad/tls.jpg", ItemFailed, LogError,
       IDS_DOWNLOAD_FAILED},
      // Every service but file goes over HTTP, as the fetch is built; the server has neither.
      {"ftp://" + loop + "/bad/ftp.jpg", "ftp://" + loop + "/bad/ftp.jpg", ItemFailed, LogError,
       IDS_FILE_NOT_FOUND},
      {"ws://" + loop + "/bad/live", "ws://" + loop + "/bad/live", ItemFailed, LogError,
       IDS_FILE_NOT_FOUND},
      {"file://" + secret.generic_string(), "", ItemWaiting, 0, 0},
      {"javascript:void(0)", "", ItemWaiting, 0, 0},
      {"news:comp.lang", "", ItemWaiting, 0,
       0},  // extension "lang": neither a page nor a wanted file
      // No '//': no host and, without any '/', no local name either.
      {"mailto:someone@example.com", "mailto:someone@example.com", ItemNameClash, LogWarning,
       IDS_NAME_CLASH},
      {"tel:+4512345678", "tel:+4512345678", ItemNameClash, LogWarning, IDS_NAME_CLASH},
      {"about:blank", "about:blank", ItemNameClash, LogWarning, IDS_NAME_CLASH},
      // A name but no host: nothing to connect to.
      {"data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo=", ItemFailed,
       LogError, IDS_CONNECTION_FAILED},
      {"www.example.com/x.html", "www.example.com/x.html", ItemFailed, LogError,
       IDS_CONNECTION_FAILED},
  };
  std::string body = "<html><body>\n";
  for (const Case& c : cases) body += "<a href=\"" + c.link + "\">x</a>\n";
  body += "</body></html>";
  m_server.Route("/bad/schemes.html", Reply::Text(body));
  for (const char* name : {"plain", "upper", "proto"}) {
    m_server.Route("/bad/" + std::string(name) + ".jpg", Reply{200, {}, ImageBytes(3000)});
  }
  NewHtmlScan("/bad/schemes.html");
  OneConnection();
  Settings().UseFileSizeFilter = false;
  Settings().PreventOutsideURL = false;
  Settings().PreventOutsideDomain = false;
  ASSERT_NO_FATAL_FAILURE(CrawlHere());

  std::vector<std::string> entries{Entry(Url("/bad/schemes.html"), ItemDone, 1)};
  std::vector<Line> log{{LogInfo, IDS_SESSION_STARTED, ""},
                        {LogInfo, IDS_FILE_DOWNLOADED, Url("/bad/schemes.html")}};
  for (const Case& c : cases) {
    if (c.queued.empty()) continue;
    entries.push_back(Entry(c.queued, c.state, 2));
    log.push_back({c.kind, c.id, c.queued});
  }
  log.push_back({LogInfo, IDS_SESSION_CLOSED, ""});
  EXPECT_EQ(QueueEntries(), entries);
  EXPECT_EQ(Log(), log);
  EXPECT_EQ(Targets(m_server),
            (std::vector<std::string>{"/bad/schemes.html", "/bad/plain.jpg", "/bad/upper.jpg",
                                      "/bad/proto.jpg", "/bad/ftp.jpg", "/bad/live"}));
  EXPECT_EQ(m_sandbox.Files(),
            (std::vector<std::string>{"plain.jpg", "private/secret.jpg", "proto.jpg",
                                      "schemes.html", "upper.jpg"}));
}

TEST_F(CrawlBadInputTest, AMegabyteLinkIsRefusedAsTooLongAndTheCrawlGoesOn) {
  const std::string huge = Url("/bad/" + std::string(1 << 20, 'a') + ".jpg");
  m_server.Route("/bad/long.html",
                 Reply::Text("<html><a href=\"" + huge + "\"><img src=after.jpg></html>"));
  m_server.Route("/bad/after.jpg", Reply{200, {}, ImageBytes(3000)});
  NewHtmlScan("/bad/long.html");
  OneConnection();
  Settings().UseFileSizeFilter = false;
  ASSERT_NO_FATAL_FAILURE(CrawlHere());

  EXPECT_EQ(QueueEntries(), (std::vector<std::string>{Entry(Url("/bad/long.html"), ItemDone, 1),
                                                      Entry(Url("/bad/after.jpg"), ItemDone, 2)}));
  // The page's scan refuses the link before the page is saved and logged as downloaded.
  EXPECT_EQ(Log(), (std::vector<Line>{{LogInfo, IDS_SESSION_STARTED, ""},
                                      {LogWarning, IDS_URL_TOO_LONG, huge.substr(0, 200)},
                                      {LogInfo, IDS_FILE_DOWNLOADED, Url("/bad/long.html")},
                                      {LogInfo, IDS_FILE_DOWNLOADED, Url("/bad/after.jpg")},
                                      {LogInfo, IDS_SESSION_CLOSED, ""}}));
  EXPECT_EQ(Session().m_nSkipped, 1);
  EXPECT_EQ(m_sandbox.Files(), (std::vector<std::string>{"after.jpg", "long.html"}));
}

}  // namespace
}  // namespace fetch_test
