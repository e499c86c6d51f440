// Whole sessions crawling the test server, each on its real worker thread (started here and
// joined, without the scheduler): a small site through every tag and attribute the scanner knows,
// the outside rules on it, an image series with a gap, the level rule, a flaky file that is
// retried, a stop while a body is stalled, the per-site tricks, and an endless site.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/scan_setup.h"
#include "crawl_fixture.h"
#include "support/session_builder.h"

namespace fetch_test {
namespace {

// The page text the script-link trick decodes to link: every character raised by shift, and the
// shift as a digit at the end.
std::string ScriptEncoded(const std::string& link, int shift) {
  std::string encoded;
  for (char c : link) encoded += static_cast<char>(c + shift);
  encoded += static_cast<char>('0' + shift);
  return encoded;
}

// ---------------------------------------------------------------------------------------------
// A small site

// The start page links through every tag and attribute the scanner takes a link from; pages of
// level 2 and 3 (one in a subfolder) link on; the files come in sizes around the size filter,
// one lives on the second host, two are banners (one by its name, one by its content); and there
// are a duplicate, a missing file and links that the scanner or the admission must drop.
// Returns the bodies by their path below the server root.
std::map<std::string, std::string> ServeSite(TestServer& server, TestServer& other) {
  std::map<std::string, std::string> bodies;
  auto serve = [&](TestServer& on, const std::string& path, const std::string& body, bool html) {
    bodies[path] = body;
    on.Route(path, html ? Reply::Text(body) : Reply{200, {}, body});
  };
  std::string index =
      "<html><head><title>Site</title></head><body>\n"
      "<A HREF='page2.html'>two</A>\n"
      "<img src=\"big.jpg\">\n"
      "<img data-src=\"lazy.jpg\" src=\"lazy-small.jpg\">\n"
      "<map><area shape=rect href=area.html></map>\n"
      "<embed src=\"tune.mp3\">\n"
      "<select><option value=\"option.html\">o</option></select>\n"
      "<table background=\"table.png\"><tr><td background=\"cell.gif\">c</td></tr></table>\n"
      "<frameset><frame src=\"frame.html\"></frameset>\n"
      "<iframe src=\"sub/inner.html\"></iframe>\n"
      "<img src=\"tiny.jpg\"> <img src=\"missing.jpg\">\n"
      "<a href=\"big.jpg\">the same picture again</a>\n";
  index += "<img src=\"" + other.Url("/other/remote.jpg", "127.0.0.2") + "\">\n";
  index +=
      "<img src=\"ads/banner.gif\"> <img src=\"anim.gif\">\n"
      "<a href=\"notes.zip\">not wanted</a> <a href=\"#top\">top</a>\n"
      "<a href=\"javascript:open('x.html')\">script</a>\n"
      "</body></html>";
  serve(server, "/site/index.html", index, true);
  serve(server, "/site/page2.html",
        "<html><body><a href=\"index.html\">home</a> <a href=\"page3.html\">three</a>"
        " <img src=\"big.jpg\"></body></html>",
        true);
  serve(server, "/site/page3.html",
        "<html><body><a href=\"page4.html\">four</a> <img src=\"far.jpg\"></body></html>", true);
  serve(server, "/site/page4.html", "<html><body>too deep</body></html>", true);
  serve(server, "/site/far.jpg", ImageBytes(20000), false);
  serve(server, "/site/sub/inner.html",
        "<html><body><img src=\"deep.jpg\"> <a href=\"../index.html\">up</a>"
        " <img src=\"../big.jpg\"></body></html>",
        true);
  serve(server, "/site/sub/deep.jpg", ImageBytes(10500), false);
  for (const char* page : {"area", "option", "frame"}) {
    serve(server, "/site/" + std::string(page) + ".html",
          "<html><body>" + std::string(page) + "</body></html>", true);
  }
  serve(server, "/site/big.jpg", ImageBytes(20000), false);
  serve(server, "/site/lazy.jpg", ImageBytes(10240), false);  // exactly the filter's 10 KB
  serve(server, "/site/lazy-small.jpg", ImageBytes(2000), false);
  serve(server, "/site/tiny.jpg", ImageBytes(10239), false);  // one byte short of it
  serve(server, "/site/tune.mp3", ImageBytes(15000), false);
  serve(server, "/site/table.png", ImageBytes(12000), false);
  serve(server, "/site/cell.gif", GifBytes(11000, false), false);
  serve(server, "/site/anim.gif", GifBytes(12000, true), false);
  serve(server, "/site/ads/banner.gif", GifBytes(12000, false), false);
  serve(server, "/site/notes.zip", ImageBytes(12000), false);
  serve(other, "/other/remote.jpg", ImageBytes(11000), false);
  return bodies;
}

TEST_F(CrawlTest, ASmallSiteEndsOnDiskWithItsRequestsLogAndCounters) {
  const std::map<std::string, std::string> bodies = ServeSite(m_server, m_other);
  NewHtmlScan("/site/index.html");
  OneConnection();
  Settings().DownloadLevel = 3;
  Settings().AppendSourcePath = true;
  Settings().PreventOutsideURL = false;
  Settings().PreventOutsideDomain = false;
  ASSERT_NO_FATAL_FAILURE(Crawl());

  // One worker takes the queue in order: the start page's links in page order, then what the
  // level-2 pages added. Repeats, drops and banners known by name cost no request.
  const std::vector<std::string> asked{
      "/site/index.html",  "/site/page2.html", "/site/big.jpg",        "/site/lazy.jpg",
      "/site/area.html",   "/site/tune.mp3",   "/site/option.html",    "/site/table.png",
      "/site/cell.gif",    "/site/frame.html", "/site/sub/inner.html", "/site/tiny.jpg",
      "/site/missing.jpg", "/site/anim.gif",   "/site/page3.html",     "/site/sub/deep.jpg"};
  EXPECT_EQ(Targets(m_server), asked);
  EXPECT_EQ(Targets(m_other), std::vector<std::string>{"/other/remote.jpg"});
  for (const TestServer* server : {&m_server, &m_other}) {
    for (const RecordedRequest& request : server->Requests()) {
      EXPECT_EQ(request.Header("User-Agent"), "Netgarner-crawl-test") << request.target;
      EXPECT_FALSE(request.HasHeader("Referer")) << request.target;
    }
  }
  ASSERT_EQ(m_other.Requests().size(), 1u);
  EXPECT_EQ(m_other.Requests()[0].localAddr, "127.0.0.2");

  // Each file below a folder named after its host (without the port's ':') and its path.
  const std::string host1 = "127.0.0.1" + std::to_string(m_server.Port());
  const std::string host2 = "127.0.0.2" + std::to_string(m_other.Port());
  std::map<std::string, std::string> expectedFiles;
  for (const char* path :
       {"/site/index.html", "/site/page2.html", "/site/page3.html", "/site/area.html",
        "/site/option.html", "/site/frame.html", "/site/sub/inner.html", "/site/sub/deep.jpg",
        "/site/big.jpg", "/site/lazy.jpg", "/site/tune.mp3", "/site/table.png", "/site/cell.gif"}) {
    expectedFiles[host1 + path] = bodies.at(path);
  }
  expectedFiles[host2 + "/other/remote.jpg"] = bodies.at("/other/remote.jpg");
  std::vector<std::string> names;
  uint64_t bytes = 0;
  for (const auto& [name, body] : expectedFiles) {
    names.push_back(name);
    bytes += body.size();
    EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / name), body) << name;
  }
  EXPECT_EQ(m_sandbox.Files(), names);

  const auto site = [this](const std::string& name) { return Url("/site/" + name); };
  EXPECT_EQ(Log(), (std::vector<Line>{
                       {LogInfo, IDS_SESSION_STARTED, ""},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("index.html")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("page2.html")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("big.jpg")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("lazy.jpg")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("area.html")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("tune.mp3")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("option.html")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("table.png")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("cell.gif")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("frame.html")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("sub/inner.html")},
                       {LogWarning, IDS_NOT_BIG_ENOUGH, site("tiny.jpg")},
                       {LogError, IDS_FILE_NOT_FOUND, site("missing.jpg")},
                       {LogInfo, IDS_FILE_DOWNLOADED, OtherUrl("/other/remote.jpg")},
                       {LogWarning, IDS_IDENTIFIED_BANNER, site("ads/banner.gif")},
                       {LogWarning, IDS_IDENTIFIED_BANNER, site("anim.gif")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("page3.html")},
                       {LogInfo, IDS_FILE_DOWNLOADED, site("sub/deep.jpg")},
                       {LogInfo, IDS_SESSION_CLOSED, ""},
                   }));

  EXPECT_EQ(QueueEntries(), (std::vector<std::string>{
                                Entry(site("index.html"), ItemDone, 1),
                                Entry(site("page2.html"), ItemDone, 2),
                                Entry(site("big.jpg"), ItemDone, 2),
                                Entry(site("lazy.jpg"), ItemDone, 2),
                                Entry(site("area.html"), ItemDone, 2),
                                Entry(site("tune.mp3"), ItemDone, 2),
                                Entry(site("option.html"), ItemDone, 2),
                                Entry(site("table.png"), ItemDone, 2),
                                Entry(site("cell.gif"), ItemDone, 2),
                                Entry(site("frame.html"), ItemDone, 2),
                                Entry(site("sub/inner.html"), ItemDone, 2),
                                Entry(site("tiny.jpg"), ItemSkipped, 2),
                                Entry(site("missing.jpg"), ItemFailed, 2),
                                Entry(OtherUrl("/other/remote.jpg"), ItemDone, 2),
                                Entry(site("ads/banner.gif"), ItemSkipped, 2),
                                Entry(site("anim.gif"), ItemSkipped, 2),
                                Entry(site("page3.html"), ItemDone, 3),
                                Entry(site("sub/deep.jpg"), ItemDone, 3),
                            }));
  EXPECT_EQ(Session().KnownUrlCount(), 18u);

  EXPECT_EQ(Session().m_nDownloaded.Get(), 14);
  EXPECT_EQ(Session().m_nSkipped.Get(), 3);
  EXPECT_EQ(Session().m_nFailed.Get(), 1);
  EXPECT_EQ(Session().m_nBytes.Get(), bytes);
  EXPECT_EQ(m_global.TotalFiles.Get(), 14);
  EXPECT_EQ(m_global.TotalBytes.Get(), bytes);
  EXPECT_LE(Session().m_tStart.Get(), Session().m_tEnd.Get());
}

TEST_F(CrawlTest, TheOutsideRulesKeepTheSiteToItsFolderAndHost) {
  ServeSite(m_server, m_other);
  NewHtmlScan("/site/index.html");  // both outside rules are on by default
  OneConnection();
  Settings().DownloadLevel = 3;
  ASSERT_NO_FATAL_FAILURE(Crawl());

  // The subfolder page, the banner's folder and the second host are refused before any traffic
  // (the folder rule comes before the banner test), so the file the subfolder page links to is
  // never found.
  EXPECT_EQ(Targets(m_server),
            (std::vector<std::string>{"/site/index.html", "/site/page2.html", "/site/big.jpg",
                                      "/site/lazy.jpg", "/site/area.html", "/site/tune.mp3",
                                      "/site/option.html", "/site/table.png", "/site/cell.gif",
                                      "/site/frame.html", "/site/tiny.jpg", "/site/missing.jpg",
                                      "/site/anim.gif", "/site/page3.html"}));
  EXPECT_EQ(m_other.RequestCount(), 0u);
  std::vector<Line> refusals;
  for (const Line& line : Log()) {
    if (line.id == IDS_OUTSIDE_URL || line.id == IDS_OUTSIDE_DOMAIN) refusals.push_back(line);
  }
  EXPECT_EQ(refusals, (std::vector<Line>{
                          {LogWarning, IDS_OUTSIDE_URL, Url("/site/sub/inner.html")},
                          {LogWarning, IDS_OUTSIDE_DOMAIN, OtherUrl("/other/remote.jpg")},
                          {LogWarning, IDS_OUTSIDE_URL, Url("/site/ads/banner.gif")},
                      }));
  EXPECT_EQ(m_sandbox.Files(),
            (std::vector<std::string>{"area.html", "big.jpg", "cell.gif", "frame.html",
                                      "index.html", "lazy.jpg", "option.html", "page2.html",
                                      "page3.html", "table.png", "tune.mp3"}));
  EXPECT_EQ(Session().m_nDownloaded.Get(), 11);
  EXPECT_EQ(Session().m_nSkipped.Get(), 5);
  EXPECT_EQ(Session().m_nFailed.Get(), 1);
}

// ---------------------------------------------------------------------------------------------
// An Image Scan

TEST_F(CrawlTest, AnImageSeriesWithAGapBringsEveryOtherImage) {
  std::map<std::string, std::string> bodies;
  for (int n : {1, 2, 3, 5, 6}) {
    char name[32];
    std::snprintf(name, sizeof name, "pic%03d.jpg", n);
    bodies[name] = ImageBytes(1000 + 700 * static_cast<size_t>(n));  // all below 10 KB
    m_server.Route("/series/" + std::string(name), Reply{200, {}, bodies[name]});
  }
  // As the Image Path page leaves the session: the sample's number is the first, and the
  // template (the number as '?') is the session's URL.
  ImageUrlParse parse;
  ASSERT_TRUE(ParseImageUrl(Url("/series/pic001.jpg"), parse));
  m_session = support::SessionBuilder(SessionImageScan)
                  .With([&](SessionSettings& s) { s.DownloadPath = m_sandbox.Str(); })
                  .OneConnection()
                  .Global(&m_global)
                  .ImageUrl(Url("/series/pic001.jpg"))
                  .Series(parse.format, parse.first, 6)
                  .Url(CleanImageTemplate(parse.templateUrl))
                  .Build();
  ASSERT_NO_FATAL_FAILURE(Crawl());

  std::vector<std::string> asked;
  for (int n = 1; n <= 6; ++n) asked.push_back("/series/pic00" + std::to_string(n) + ".jpg");
  EXPECT_EQ(Targets(m_server), asked);
  std::vector<std::string> names;
  for (const auto& [name, body] : bodies) {
    names.push_back(name);
    EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / name), body) << name;
  }
  EXPECT_EQ(m_sandbox.Files(), names);
  const auto pic = [this](int n) { return Url("/series/pic00" + std::to_string(n) + ".jpg"); };
  EXPECT_EQ(Log(), (std::vector<Line>{{LogInfo, IDS_SESSION_STARTED, ""},
                                      {LogInfo, IDS_FILE_DOWNLOADED, pic(1)},
                                      {LogInfo, IDS_FILE_DOWNLOADED, pic(2)},
                                      {LogInfo, IDS_FILE_DOWNLOADED, pic(3)},
                                      {LogError, IDS_FILE_NOT_FOUND, pic(4)},
                                      {LogInfo, IDS_FILE_DOWNLOADED, pic(5)},
                                      {LogInfo, IDS_FILE_DOWNLOADED, pic(6)},
                                      {LogInfo, IDS_SESSION_CLOSED, ""}}));
  EXPECT_EQ(Session().m_nDownloaded.Get(), 5);
  EXPECT_EQ(Session().m_nFailed.Get(), 1);
}

// ---------------------------------------------------------------------------------------------
// The level rule

struct LevelCase {
  const char* name;
  const char* start;
  int32_t level;
  bool dontKeepHtml;
  bool preventRepeating;
  std::vector<std::string> asked;  // paths below /lv/, in order
  std::vector<std::string> files;
  std::vector<Line> log;  // with "*" for the server's URL of /lv/
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class CrawlLevelTest : public CrawlTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(CrawlLevelTest, TheLevelRuleBoundsTheCrawl) {
  const LevelCase& c = GetParam();
  // A chain of pages, each with one picture of its own; and a page that links itself.
  const char* chain[] = {"index", "a", "b", "c", "d"};
  for (int i = 0; i < 5; ++i) {
    std::string body = "<html><body>";
    if (i < 4) body += "<a href=\"" + std::string(chain[i + 1]) + ".html\">next</a>";
    body += "<img src=\"pic" + std::to_string(i + 1) + ".jpg\"></body></html>";
    m_server.Route("/lv/" + std::string(chain[i]) + ".html", Reply::Text(body));
    m_server.Route("/lv/pic" + std::to_string(i + 1) + ".jpg", Reply{200, {}, ImageBytes(3000)});
  }
  m_server.Route("/lv/self.html", Reply::Text("<html><body><a href=\"self.html\">again</a>"
                                              "<img src=\"pic1.jpg\"></body></html>"));

  NewHtmlScan(std::string("/lv/") + c.start);

  OneConnection();
  Settings().DownloadLevel = c.level;
  Settings().DontKeepHTML = c.dontKeepHtml;
  Settings().PreventRepeating = c.preventRepeating;
  Settings().UseFileSizeFilter = false;
  ASSERT_NO_FATAL_FAILURE(Crawl());

  std::vector<std::string> asked;
  for (const std::string& path : c.asked) asked.push_back("/lv/" + path);
  EXPECT_EQ(Targets(m_server), asked);
  EXPECT_EQ(m_sandbox.Files(), c.files);
  std::vector<Line> log = c.log;
  for (Line& line : log) {
    if (!line.argument.empty()) line.argument = Url("/lv/" + line.argument);
  }
  log.insert(log.begin(), Line{LogInfo, IDS_SESSION_STARTED, ""});
  log.push_back(Line{LogInfo, IDS_SESSION_CLOSED, ""});
  EXPECT_EQ(Log(), log);
}

Line Got(const char* path) { return {LogInfo, IDS_FILE_DOWNLOADED, path}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, CrawlLevelTest,
    ::testing::Values(
        LevelCase{"Level1TakesNoLink",
                  "index.html",
                  1,
                  false,
                  true,
                  {"index.html"},
                  {"index.html"},
                  {Got("index.html")}},
        LevelCase{"Level2TakesTheStartPagesLinks",
                  "index.html",
                  2,
                  false,
                  true,
                  {"index.html", "a.html", "pic1.jpg"},
                  {"a.html", "index.html", "pic1.jpg"},
                  {Got("index.html"), Got("a.html"), Got("pic1.jpg")}},
        LevelCase{
            "Level3GoesOneFurther",
            "index.html",
            3,
            false,
            true,
            {"index.html", "a.html", "pic1.jpg", "b.html", "pic2.jpg"},
            {"a.html", "b.html", "index.html", "pic1.jpg", "pic2.jpg"},
            {Got("index.html"), Got("a.html"), Got("pic1.jpg"), Got("b.html"), Got("pic2.jpg")}},
        // Pages are scanned but not kept, and a page that could neither be kept nor add links
        // (level 3 here) is not fetched at all.
        LevelCase{"Level3DontKeepHtml",
                  "index.html",
                  3,
                  true,
                  true,
                  {"index.html", "a.html", "pic1.jpg", "pic2.jpg"},
                  {"pic1.jpg", "pic2.jpg"},
                  {Got("index.html"), Got("a.html"), Got("pic1.jpg"), Got("pic2.jpg")}},
        // Without the repeat rule a page linking itself is queued once per level and the level
        // rule ends it; the picture it links twice is refused the second time for its name.
        LevelCase{"PreventRepeatingOffSelfLink",
                  "self.html",
                  3,
                  false,
                  false,
                  {"self.html", "self.html", "pic1.jpg", "self.html"},
                  {"pic1.jpg", "self.html"},
                  {Got("self.html"), Got("self.html"), Got("pic1.jpg"), Got("self.html"),
                   Line{LogWarning, IDS_NAME_CLASH, "pic1.jpg"}}}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Retries and stops

TEST_F(CrawlTest, AFlakyFileIsRescheduledUntilItArrives) {
  auto tries = std::make_shared<std::atomic<int>>(0);
  const std::string flakyBody = ImageBytes(12000);
  m_server.Route("/retry/index.html",
                 Reply::Text("<html><img src=\"flaky.jpg\"><img src=\"steady.jpg\"></html>"));
  m_server.Route("/retry/flaky.jpg", [tries, flakyBody](const RecordedRequest&) {
    return ++*tries < 3 ? Reply{503, {}, "busy"} : Reply{200, {}, flakyBody};
  });
  m_server.Route("/retry/steady.jpg", Reply{200, {}, ImageBytes(12000)});
  NewHtmlScan("/retry/index.html");
  OneConnection();
  Settings().DownloadRetries = 5;
  ASSERT_NO_FATAL_FAILURE(Crawl());

  const std::string flaky = Url("/retry/flaky.jpg");
  EXPECT_EQ(Log(), (std::vector<Line>{{LogInfo, IDS_SESSION_STARTED, ""},
                                      {LogInfo, IDS_FILE_DOWNLOADED, Url("/retry/index.html")},
                                      {LogError, IDS_FILE_TIMED_OUT, flaky},
                                      {LogInfo, IDS_FILE_DOWNLOADED, Url("/retry/steady.jpg")},
                                      {LogInfo, IDS_BROKEN_RESCHEDULED, ""},
                                      {LogError, IDS_FILE_TIMED_OUT, flaky},
                                      {LogInfo, IDS_BROKEN_RESCHEDULED, ""},
                                      {LogInfo, IDS_FILE_DOWNLOADED, flaky},
                                      {LogInfo, IDS_SESSION_CLOSED, ""}}));
  EXPECT_EQ(Targets(m_server),
            (std::vector<std::string>{"/retry/index.html", "/retry/flaky.jpg", "/retry/steady.jpg",
                                      "/retry/flaky.jpg", "/retry/flaky.jpg"}));
  CRefHolder<CDownloadItem> item = Find(flaky);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->m_nState.Get(), ItemDone);
  EXPECT_EQ(item->m_nTries.Get(), 3);
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "flaky.jpg"), flakyBody);
  EXPECT_EQ(Session().m_nDownloaded.Get(), 3);
  // Each broken attempt was counted as it failed; the later success does not undo that.
  EXPECT_EQ(Session().m_nFailed.Get(), 2);
}

TEST_F(CrawlTest, AStopWhileABodyIsStalledEndsTheEntryThenTheSession) {
  m_server.Route("/stop/index.html",
                 Reply::Text("<html><img src=\"big.jpg\"><img src=\"after.jpg\"></html>"));
  m_server.Route("/stop/big.jpg", Reply{.body = ImageBytes(500000), .stallAfter = 60000});
  m_server.Route("/stop/after.jpg", Reply{200, {}, ImageBytes(20000)});
  NewHtmlScan("/stop/index.html");
  OneConnection();
  // The real time-outs: within the waits below only the abort can end the stalled read.
  HttpItemPipeline pipeline;
  Start(pipeline);
  const std::string big = Url("/stop/big.jpg");
  CRefHolder<CDownloadItem> item;
  ASSERT_TRUE(WaitFor([&] {
    if (!item) item = Find(big);
    return item && item->m_nBytes.Get() == 60000 && m_server.Stalled() == 1;
  }));
  EXPECT_FALSE(m_done.load());

  // What the scheduler does for a stopped session: the flag, then the abort of the open transfer
  // under the session lock.
  Session().m_bStop = true;
  bool aborted = false;
  {
    CSession::Guard lock(Session().m_csSession);
    Session().AbortCurrentItem(aborted);
  }
  EXPECT_TRUE(aborted);
  ASSERT_TRUE(WorkerEnds(10s)) << "the worker did not end after the stop";
  Join();
  EXPECT_EQ(m_exitCode.load(), 0);
  EXPECT_EQ(Session().m_nState.Get(), SessionClosed);

  EXPECT_EQ(Log(), (std::vector<Line>{{LogInfo, IDS_SESSION_STARTED, ""},
                                      {LogInfo, IDS_FILE_DOWNLOADED, Url("/stop/index.html")},
                                      {LogError, IDS_DOWNLOAD_FAILED, big},
                                      {LogWarning, IDS_SESSION_INTERRUPTED, ""},
                                      {LogInfo, IDS_SESSION_CLOSED, ""}}));
  EXPECT_EQ(item->m_nState.Get(), ItemFailed);
  CRefHolder<CDownloadItem> after = Find(Url("/stop/after.jpg"));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->m_nState.Get(), ItemWaiting);
  EXPECT_EQ(Targets(m_server), (std::vector<std::string>{"/stop/index.html", "/stop/big.jpg"}));
  EXPECT_EQ(m_sandbox.Files(), std::vector<std::string>{"index.html"});
  m_server.ReleaseStalls();
}

// ---------------------------------------------------------------------------------------------
// The per-site tricks

TEST_F(CrawlTest, NumberedLinksTrickFetchesTheSeriesAndKeepsOnlyAuthoredPages) {
  m_server.Route("/num/index.html",
                 Reply::Text("<html><body><img src=\"p001.jpg\">"
                             "<a href=\"credits.html\">credits</a></body></html>"));
  m_server.Route("/num/credits.html",
                 Reply::Text("<html><body><b>Author</b> <img src=\"p001.jpg\"></body></html>"));
  std::vector<std::string> pictures;  // in the order the trick offers them
  pictures.push_back("p001.jpg");
  for (int i = 0; i < 52; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.jpg", i);
    m_server.Route("/num/" + std::string(name), Reply{200, {}, ImageBytes(2000 + i)});
    if (i != 1) pictures.push_back(name);
  }
  NewHtmlScan("/num/index.html");
  OneConnection();
  Settings().SpecialTrick = 1;
  Settings().UseFileSizeFilter = false;
  ASSERT_NO_FATAL_FAILURE(Crawl());

  // The page holds none of "052." to "302.": 52 candidates, 000 to 051; the one already queued
  // is not queued twice.
  std::vector<std::string> asked{"/num/index.html"};
  std::vector<std::string> downloaded{Url("/num/index.html")};
  for (const std::string& name : pictures) {
    asked.push_back("/num/" + name);
    downloaded.push_back(Url("/num/" + name));
  }
  asked.push_back("/num/credits.html");
  downloaded.push_back(Url("/num/credits.html"));
  EXPECT_EQ(Targets(m_server), asked);
  EXPECT_EQ(Log(), DownloadedLog(downloaded));
  // The start page lacks "<b>Author</b>" and is not kept; the credits page has it.
  std::vector<std::string> files = pictures;
  files.push_back("credits.html");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(m_sandbox.Files(), files);
}

TEST_F(CrawlTest, ScriptLinkTrickFollowsTheDecodedLink) {
  m_server.Route("/js/index.html", Reply::Text("<html><body><a href=\"#\" onclick=\"return lD('" +
                                               ScriptEncoded("hidden/pic.jpg", 3) +
                                               "')\">show</a> <img src=\"plain.jpg\">"
                                               " <a href=\"#\" onclick=\"return lD('" +
                                               ScriptEncoded("second.jpg", 2) +
                                               "')\">only the first</a>"
                                               "</body></html>"));
  m_server.Route("/js/hidden/pic.jpg", Reply{200, {}, ImageBytes(3000)});
  m_server.Route("/js/plain.jpg", Reply{200, {}, ImageBytes(3500)});
  m_server.Route("/js/second.jpg", Reply{200, {}, ImageBytes(4000)});
  NewHtmlScan("/js/index.html");
  OneConnection();
  Settings().SpecialTrick = 2;
  Settings().UseFileSizeFilter = false;
  Settings().PreventOutsideURL = false;
  ASSERT_NO_FATAL_FAILURE(Crawl());

  // The decoded link comes after the page's own links.
  EXPECT_EQ(Targets(m_server),
            (std::vector<std::string>{"/js/index.html", "/js/plain.jpg", "/js/hidden/pic.jpg"}));
  EXPECT_EQ(Log(), DownloadedLog(
                       {Url("/js/index.html"), Url("/js/plain.jpg"), Url("/js/hidden/pic.jpg")}));
  EXPECT_EQ(m_sandbox.Files(), (std::vector<std::string>{"index.html", "pic.jpg", "plain.jpg"}));
}

struct EndlessCase {
  const char* name;
  int fanOut;  // new pages each page links to
  int32_t level;
};

void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class EndlessSiteTest : public CrawlTest, public ::testing::WithParamInterface<EndlessCase> {};

TEST_P(EndlessSiteTest, TheLevelRuleEndsAnEndlessSite) {
  const EndlessCase& c = GetParam();
  // Every page links to fanOut pages no one has seen, two levels deeper than the rule allows,
  // and every unknown page of the site would be answered.
  std::vector<std::vector<std::string>> levels{{"p"}};
  for (int depth = 1; depth < c.level + 2; ++depth) {
    std::vector<std::string> next;
    for (const std::string& page : levels.back()) {
      for (int k = 0; k < c.fanOut; ++k) next.push_back(page + "_" + std::to_string(k));
    }
    levels.push_back(std::move(next));
  }
  for (size_t depth = 0; depth + 1 < levels.size(); ++depth) {
    for (const std::string& page : levels[depth]) {
      std::string body = "<html><body>";
      for (int k = 0; k < c.fanOut; ++k)
        body += "<a href=\"" + page + "_" + std::to_string(k) + ".html\">n</a>";
      body += "</body></html>";
      m_server.Route("/endless/" + page + ".html", Reply::Text(body));
    }
  }
  NewHtmlScan("/endless/p.html");
  OneConnection();
  Settings().DownloadLevel = c.level;
  ASSERT_NO_FATAL_FAILURE(Crawl());

  // Breadth first, down to the level and not one page further.
  std::vector<std::string> asked;
  for (int depth = 0; depth < c.level; ++depth) {
    for (const std::string& page : levels[static_cast<size_t>(depth)]) {
      asked.push_back("/endless/" + page + ".html");
    }
  }
  EXPECT_EQ(Targets(m_server), asked);
  // The queue holds what was fetched and nothing more; the known set is no larger.
  EXPECT_EQ(QueueSize(), asked.size());
  EXPECT_EQ(Session().KnownUrlCount(), asked.size());
  EXPECT_EQ(Session().m_nDownloaded.Get(), static_cast<int32_t>(asked.size()));
  EXPECT_EQ(m_sandbox.Files().size(), asked.size());
  EXPECT_EQ(Log().back(), (Line{LogInfo, IDS_SESSION_CLOSED, ""}));
}

INSTANTIATE_TEST_SUITE_P(Cases, EndlessSiteTest,
                         ::testing::Values(EndlessCase{"OneNewPageEach", 1, 40},
                                           EndlessCase{"ThreeNewPagesEach", 3, 4}),
                         [](const ::testing::TestParamInfo<EndlessCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fetch_test
