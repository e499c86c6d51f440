// A session with several transfers in flight against one with one: the same crawls, served in a
// shuffled order with random small delays, ask for the same requests and leave the same files and
// the same log; a stop or a delete during eight stalled transfers ends them as one connection's
// stop would.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/queue_commands.h"
#include "core/scan_setup.h"
#include "crawl_fixture.h"
#include "links/queue_ignore.h"
#include "support/session_builder.h"

namespace fetch_test {
namespace {

// Delays every answer by 0 to 12 ms, drawn from one seeded source, so that transfers in flight
// together finish in a shuffled order. The handlers share the source: they may outlive the test.
class Jitter {
 public:
  explicit Jitter(uint32_t seed) : m_source(std::make_shared<Source>(seed)) {}
  TestServer::Handler Delayed(TestServer::Handler reply) const {
    return [source = m_source, reply = std::move(reply)](const RecordedRequest& request) {
      std::this_thread::sleep_for(std::chrono::milliseconds(source->Next()));
      return reply(request);
    };
  }
  TestServer::Handler Delayed(Reply reply) const {
    return Delayed([reply](const RecordedRequest&) { return reply; });
  }

 private:
  struct Source {
    explicit Source(uint32_t seed) : random(seed) {}
    int Next() {
      std::lock_guard<std::mutex> lock(mutex);
      return static_cast<int>(random() % 13);
    }
    std::mutex mutex;
    std::mt19937 random;
  };
  std::shared_ptr<Source> m_source;
};

// What a run leaves: the requests each host was asked (sorted), every file with its bytes, and
// the log with its reasons.
struct RunResult {
  std::vector<std::string> asked;
  std::vector<std::string> askedOther;
  std::map<std::string, std::string> files;
  std::vector<Line> log;
};

class FetchAheadTest : public CrawlTest {
 public:
  // Routes path on the server (or the second host) through the jitter.
  void Serve(TestServer& on, const std::string& path, Reply reply) {
    on.Route(path, m_jitter.Delayed(std::move(reply)));
  }

  std::string Page(const std::vector<std::string>& links, const std::vector<std::string>& imgs) {
    std::string page = "<html><body>";
    for (const std::string& link : links) page += "<a href=\"" + link + "\">x</a> ";
    for (const std::string& img : imgs) page += "<img src=\"" + img + "\"> ";
    return page + "</body></html>";
  }

  // Two hosts; pages of levels 1 to 4 with pictures above and below the size filter; a subfolder
  // page, a banner by name, a missing picture, a picture that is busy twice, duplicates and a
  // page that links itself.
  void ServeSite() {
    auto busy = std::make_shared<std::atomic<int>>(0);
    const std::string flaky = ImageBytes(15000);
    Serve(m_server, "/eq/index.html",
          Reply::Text(Page({"page2.html", "sub/inner.html", "self.html", "index.html"},
                           {"a.jpg", "b.jpg", "small.jpg", "missing.jpg", "flaky.jpg", "a.jpg",
                            "ads/banner.gif", OtherUrl("/other/far.jpg"), "c.jpg", "d.jpg"})));
    Serve(m_server, "/eq/page2.html",
          Reply::Text(Page({"page3.html", "index.html", OtherUrl("/other/page.html")},
                           {"e.jpg", "a.jpg", "f.jpg"})));
    Serve(m_server, "/eq/page3.html", Reply::Text(Page({"page4.html"}, {"g.jpg", "sub/h.jpg"})));
    Serve(m_server, "/eq/page4.html", Reply::Text(Page({}, {"deep.jpg"})));
    Serve(m_server, "/eq/self.html", Reply::Text(Page({"self.html"}, {"b.jpg", "i.jpg"})));
    Serve(m_server, "/eq/sub/inner.html", Reply::Text(Page({"../index.html"}, {"j.jpg"})));
    int size = 11000;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "i", "j", "deep", "sub/h"}) {
      Serve(m_server, "/eq/" + std::string(name) + ".jpg", Reply{200, {}, ImageBytes(size)});
      size += 1500;
    }
    Serve(m_server, "/eq/small.jpg", Reply{200, {}, ImageBytes(3000)});
    Serve(m_server, "/eq/ads/banner.gif", Reply{200, {}, GifBytes(12000, false)});
    m_server.Route("/eq/flaky.jpg", m_jitter.Delayed([busy, flaky](const RecordedRequest&) {
      return ++*busy < 3 ? Reply{503, {}, "busy"} : Reply{200, {}, flaky};
    }));
    Serve(m_other, "/other/far.jpg", Reply{200, {}, ImageBytes(12500)});
    Serve(m_other, "/other/page.html", Reply::Text(Page({}, {"near.jpg"})));
    Serve(m_other, "/other/near.jpg", Reply{200, {}, ImageBytes(13500)});
  }

  // Numbered pictures p001 to p024 with gaps (404 at 4 and 17) and one busy once (503 at 9).
  void ServeSeries() {
    auto busy = std::make_shared<std::atomic<int>>(0);
    for (int n = 1; n <= 24; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "/series/p%03d.jpg", n);
      if (n == 4 || n == 17) continue;
      const std::string body = ImageBytes(2000 + 300 * static_cast<size_t>(n));
      if (n == 9) {
        m_server.Route(name, m_jitter.Delayed([busy, body](const RecordedRequest&) {
          return ++*busy < 2 ? Reply{503, {}, "busy"} : Reply{200, {}, body};
        }));
      } else {
        Serve(m_server, name, Reply{200, {}, body});
      }
    }
  }

  // Two pictures of one name in two folders, then a dozen more: the second waits for the first
  // and is fetched at its turn under another name.
  void ServeSameNames() {
    std::vector<std::string> pictures{"one/x.jpg", "two/x.jpg"};
    for (int i = 0; i < 12; ++i) pictures.push_back("p" + std::to_string(i) + ".jpg");
    Serve(m_server, "/same/index.html", Reply::Text(Page({}, pictures)));
    size_t size = 2000;
    for (const std::string& name : pictures) {
      Serve(m_server, "/same/" + name, Reply{200, {}, ImageBytes(size += 100)});
    }
  }

  // A page for the numbered-links trick, one for the script-link trick.
  void ServeTricks() {
    Serve(m_server, "/num/index.html",
          Reply::Text("<html><body><img src=\"p001.jpg\"><a href=\"credits.html\">c</a>"
                      "</body></html>"));
    Serve(m_server, "/num/credits.html",
          Reply::Text("<html><body><b>Author</b> <img src=\"p001.jpg\"></body></html>"));
    for (int i = 0; i < 30; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/num/p%03d.jpg", i);
      Serve(m_server, name, Reply{200, {}, ImageBytes(2000 + static_cast<size_t>(i))});
    }
    std::string encoded;
    for (char c : std::string("hidden/pic.jpg")) encoded += static_cast<char>(c + 3);
    encoded += '3';
    Serve(
        m_server, "/js/index.html",
        Reply::Text("<html><body><a href=\"#\" onclick=\"return lD('" + encoded +
                    "')\">show</a> <img src=\"plain.jpg\"> <img src=\"more.jpg\"></body></html>"));
    Serve(m_server, "/js/hidden/pic.jpg", Reply{200, {}, ImageBytes(3000)});
    Serve(m_server, "/js/plain.jpg", Reply{200, {}, ImageBytes(3500)});
    Serve(m_server, "/js/more.jpg", Reply{200, {}, ImageBytes(3700)});
  }

  struct Case {
    const char* name;
    std::function<void(FetchAheadTest&)> serve;
    const char* start;  // an HTML Scan's start page, or an Image Scan's first picture
    bool series;
    std::function<void(SessionSettings&)> settings;
  };

 protected:
  RunResult Run(const Case& c, int32_t connections) {
    m_server.ClearRequests();
    m_other.ClearRequests();
    c.serve(*this);  // afresh, so that the busy answers come again
    Sandbox download;
    const auto settings = [&](SessionSettings& s) {
      s.DownloadPath = download.Str();
      s.DownloadRetries = 3;
      c.settings(s);
      s.Connections = connections;
    };
    if (c.series) {
      ImageUrlParse parse;
      EXPECT_TRUE(ParseImageUrl(Url(c.start), parse));
      m_session = support::SessionBuilder(SessionImageScan)
                      .With(settings)
                      .Global(&m_global)
                      .ImageUrl(Url(c.start))
                      .Series(parse.format, parse.first, 24)
                      .Url(CleanImageTemplate(parse.templateUrl))
                      .Build();
    } else {
      m_session = support::SessionBuilder(SessionHtmlScan)
                      .With(settings)
                      .Global(&m_global)
                      .Url(Url(c.start))
                      .Build();
    }
    CrawlHere();
    RunResult result;
    result.asked = Targets(m_server);
    result.askedOther = Targets(m_other);
    std::sort(result.asked.begin(), result.asked.end());
    std::sort(result.askedOther.begin(), result.askedOther.end());
    for (const std::string& name : download.Files())
      result.files[name] = Sandbox::Read(download.Path() / name);
    result.log = LogWithReasons();
    return result;
  }

  Jitter m_jitter{20270103};
};

class FetchAheadEquivalenceTest : public FetchAheadTest,
                                  public ::testing::WithParamInterface<int> {};

const FetchAheadTest::Case& CaseAt(int index) {
  static const std::vector<FetchAheadTest::Case> cases = {
      {"TwoHostsLevel3", &FetchAheadTest::ServeSite, "/eq/index.html", false,
       [](SessionSettings& s) {
         s.DownloadLevel = 3;
         s.AppendSourcePath = true;
         s.PreventOutsideURL = false;
         s.PreventOutsideDomain = false;
       }},
      {"OutsideRulesLevel4", &FetchAheadTest::ServeSite, "/eq/index.html", false,
       [](SessionSettings& s) { s.DownloadLevel = 4; }},
      {"Level1", &FetchAheadTest::ServeSite, "/eq/index.html", false,
       [](SessionSettings& s) { s.DownloadLevel = 1; }},
      {"Level2NoSizeFilter", &FetchAheadTest::ServeSite, "/eq/index.html", false,
       [](SessionSettings& s) {
         s.DownloadLevel = 2;
         s.UseFileSizeFilter = false;
       }},
      {"PreventRepeatingOff", &FetchAheadTest::ServeSite, "/eq/index.html", false,
       [](SessionSettings& s) {
         s.DownloadLevel = 3;
         s.PreventRepeating = false;
         s.PreventOutsideURL = false;
       }},
      {"SameNameRenamed", &FetchAheadTest::ServeSameNames, "/same/index.html", false,
       [](SessionSettings& s) {
         s.DuplicateAction = DuplicateRename;
         s.UseFileSizeFilter = false;
         s.PreventOutsideURL = false;
       }},
      {"ImageSeriesWithGaps", &FetchAheadTest::ServeSeries, "/series/p001.jpg", true,
       [](SessionSettings&) {}},
      {"NumberedLinksTrick", &FetchAheadTest::ServeTricks, "/num/index.html", false,
       [](SessionSettings& s) {
         s.SpecialTrick = 1;
         s.UseFileSizeFilter = false;
       }},
      {"ScriptLinkTrick", &FetchAheadTest::ServeTricks, "/js/index.html", false,
       [](SessionSettings& s) {
         s.SpecialTrick = 2;
         s.UseFileSizeFilter = false;
         s.PreventOutsideURL = false;
       }},
  };
  return cases[static_cast<size_t>(index)];
}

TEST_P(FetchAheadEquivalenceTest, EightConnectionsAskAndLeaveWhatOneDoes) {
  const Case& c = CaseAt(GetParam());
  const RunResult one = Run(c, 1);
  const RunResult eight = Run(c, 8);
  EXPECT_FALSE(one.asked.empty());
  EXPECT_EQ(eight.asked, one.asked);
  EXPECT_EQ(eight.askedOther, one.askedOther);
  EXPECT_EQ(eight.log, one.log);
  ASSERT_EQ(eight.files.size(), one.files.size());
  for (const auto& [name, bytes] : one.files) {
    const auto found = eight.files.find(name);
    ASSERT_NE(found, eight.files.end()) << name;
    EXPECT_TRUE(found->second == bytes) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Crawls, FetchAheadEquivalenceTest, ::testing::Range(0, 9),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(CaseAt(info.param).name);
                         });

// ---------------------------------------------------------------------------------------------
// Ending transfers in flight

class FetchAheadAbortTest : public FetchAheadTest {
 protected:
  static constexpr int kPictures = 8;

  // A page of kPictures pictures, each holding after its first 5000 bytes.
  void ServeStalls() {
    std::vector<std::string> pictures;
    for (int i = 0; i < kPictures; ++i) {
      const std::string name = "s" + std::to_string(i) + ".jpg";
      m_server.Route("/stall/" + name, Reply{.body = ImageBytes(300000), .stallAfter = 5000});
      pictures.push_back(name);
    }
    m_server.Route("/stall/index.html", Reply::Text(Page({}, pictures)));
  }

  // Starts the session with the given connections and waits until as many pictures stall.
  void StartStalled(int32_t connections, const std::string& download) {
    m_server.ClearRequests();
    m_session = support::SessionBuilder(SessionHtmlScan)
                    .With([&](SessionSettings& s) {
                      s.DownloadPath = download;
                      s.Connections = connections;
                    })
                    .Global(&m_global)
                    .Url(Url("/stall/index.html"))
                    .Build();
    HttpItemPipeline* pipeline = &m_realPipeline;
    Start(*pipeline);
    ASSERT_TRUE(WaitFor([&] { return m_server.Stalled() == static_cast<size_t>(connections); }))
        << m_server.Stalled() << " stalled";
  }

  void Stop() {
    Session().m_bStop = true;
    bool aborted = false;
    CSession::Guard lock(Session().m_csSession);
    Session().AbortCurrentItem(aborted);
    EXPECT_TRUE(aborted);
  }

  void EndWorker() {
    ASSERT_TRUE(WorkerEnds(20s)) << "the worker did not end";
    Join();
    EXPECT_EQ(Session().m_nState.Get(), SessionClosed);
  }

  // The pictures in queue order as "state".
  std::vector<ItemState> PictureStates() {
    std::vector<ItemState> states;
    CSession::Guard queue(Session().m_csQueue);
    for (const CDownloadItem* item : Session().m_queue) {
      if (item->m_bFile) states.push_back(item->m_nState.Get());
    }
    return states;
  }

  // The real time-outs: within the waits here only the aborts can end the stalled reads.
  HttpItemPipeline m_realPipeline;
};

TEST_F(FetchAheadAbortTest, AStopDuringEightStalledTransfersLogsAsOneConnectionsStop) {
  ServeStalls();
  Sandbox single;
  ASSERT_NO_FATAL_FAILURE(StartStalled(1, single.Str()));
  Stop();
  ASSERT_NO_FATAL_FAILURE(EndWorker());
  const std::vector<Line> oneLog = LogWithReasons();
  m_server.ReleaseStalls();
  ASSERT_TRUE(WaitFor([&] { return m_server.Stalled() == 0; }));
  m_server.HoldStalls();

  Sandbox several;
  ASSERT_NO_FATAL_FAILURE(StartStalled(kPictures, several.Str()));
  Stop();
  ASSERT_NO_FATAL_FAILURE(EndWorker());
  EXPECT_EQ(LogWithReasons(), oneLog);
  EXPECT_EQ(m_server.RequestCount(), 1u + kPictures);
  // The first picture failed as the one connection's did; the others wait again, none done.
  std::vector<ItemState> states(kPictures, ItemWaiting);
  states[0] = ItemFailed;
  EXPECT_EQ(PictureStates(), states);
  EXPECT_EQ(Session().ActiveItems().size(), 0u);
  EXPECT_EQ(several.Files(), std::vector<std::string>{"index.html"});
  EXPECT_EQ(Session().m_nDownloaded.Get(), 1);
  m_server.ReleaseStalls();
}

TEST_F(FetchAheadAbortTest, DeletingEightStalledTransfersEndsThemWithNoFile) {
  ServeStalls();
  Sandbox download;
  ASSERT_NO_FATAL_FAILURE(StartStalled(kPictures, download.Str()));
  EXPECT_EQ(Session().ActiveItems().size(), static_cast<size_t>(kPictures));
  std::vector<size_t> rows;
  for (size_t row = 1; row <= kPictures; ++row) rows.push_back(row);
  EXPECT_EQ(DeleteEntries(Session(), rows, QueueRows::Files), static_cast<size_t>(kPictures));
  ASSERT_NO_FATAL_FAILURE(EndWorker());

  const std::string first = Url("/stall/s0.jpg");
  std::vector<Line> expected{{LogInfo, IDS_SESSION_STARTED, ""},
                             {LogInfo, IDS_FILE_DOWNLOADED, Url("/stall/index.html")},
                             {LogError, IDS_DOWNLOAD_FAILED, first}};
  for (int i = 1; i < kPictures; ++i) {
    expected.push_back({LogInfo, IDS_USER_SKIPPED, Url("/stall/s" + std::to_string(i) + ".jpg")});
  }
  expected.push_back({LogInfo, IDS_SESSION_CLOSED, ""});
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(m_server.RequestCount(), 1u + kPictures);
  EXPECT_EQ(QueueSize(), 1u);
  EXPECT_EQ(download.Files(), std::vector<std::string>{"index.html"});
  EXPECT_EQ(Session().m_nDownloaded.Get(), 1);
  m_server.ReleaseStalls();
}

TEST_F(FetchAheadAbortTest, IgnoringAFileDuringEightStalledTransfersLogsAsOneConnection) {
  ServeStalls();
  std::vector<Line> logs[2];
  std::vector<std::string> files[2];
  const int32_t connections[2] = {1, kPictures};
  for (int run = 0; run < 2; ++run) {
    m_global.BannerKeywords.Clear();  // the first run's keyword goes
    Sandbox download;
    ASSERT_NO_FATAL_FAILURE(StartStalled(connections[run], download.Str()));
    CRefHolder<CDownloadItem> inHand = Find(Url("/stall/s0.jpg"));
    CRefHolder<CDownloadItem> ignored = Find(Url("/stall/s3.jpg"));
    ASSERT_TRUE(inHand && ignored);
    EXPECT_EQ(IgnoreFileNames(Session(), {4}), 1u);
    // Its transfer, where it had one, ends at once; the one in hand goes on.
    EXPECT_EQ(ignored->m_bAborted.Get(), run == 1);
    EXPECT_FALSE(inHand->m_bAborted.Get());
    m_server.ReleaseStalls();
    ASSERT_NO_FATAL_FAILURE(EndWorker());
    logs[run] = LogWithReasons();
    files[run] = download.Files();
    ASSERT_TRUE(WaitFor([&] { return m_server.Stalled() == 0; }));
    m_server.HoldStalls();
  }
  EXPECT_EQ(logs[1], logs[0]);
  EXPECT_EQ(files[1], files[0]);
  EXPECT_EQ(std::count(files[0].begin(), files[0].end(), "s3.jpg"), 0);
  EXPECT_EQ(files[0].size(), static_cast<size_t>(kPictures));  // the page and seven pictures
  EXPECT_NE(std::find(logs[0].begin(), logs[0].end(),
                      Line{LogWarning, IDS_IDENTIFIED_BANNER, Url("/stall/s3.jpg")}),
            logs[0].end());
}

}  // namespace
}  // namespace fetch_test
