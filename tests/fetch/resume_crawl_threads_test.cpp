// Sessions continued from their journals: a crawl stopped part-way and then replayed from its
// journal ends with the queue, files and counts of a crawl that was never stopped, without asking
// again for what it had finished; and a journal that lies is read without leading anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/journal.h"
#include "core/scan_setup.h"
#include "core/session_journal.h"
#include "crawl_fixture.h"
#include "platform/file_write.h"
#include "platform/paths.h"
#include "settings/setting_fields.h"

namespace fetch_test {
namespace {

namespace fs = std::filesystem;

class ResumeCrawlTest : public CrawlTest {
 protected:
  ResumeCrawlTest() {
    // Six pages in a chain, each with two pictures of its own, one shared picture and a missing
    // one; the last page redirects to a page outside the chain's names.
    for (int i = 1; i <= 6; ++i) {
      const std::string n = std::to_string(i);
      std::string page = "<html><body><img src=\"p" + n + "a.jpg\"><img src=\"p" + n +
                         "b.jpg\"><img src=\"shared.jpg\"><img src=\"gone" + n + ".jpg\">" +
                         "<img src=\"sub/q" + n + ".jpg\">";
      if (i < 6) page += "<a href=\"page" + std::to_string(i + 1) + ".html\">next</a>";
      page += "</body></html>";
      Serve("/site/" + (i == 1 ? std::string("index") : "page" + n) + ".html", page, "text/html");
      Serve("/site/p" + n + "a.jpg", ImageBytes(200 + i), "image/jpeg");
      Serve("/site/p" + n + "b.jpg", ImageBytes(300 + i), "image/jpeg");
      // Saved beside the pages: a converted page names it otherwise than its server does.
      Serve("/site/sub/q" + n + ".jpg", ImageBytes(400 + i), "image/jpeg");
    }
    Serve("/site/shared.jpg", ImageBytes(150), "image/jpeg");
  }

  void Serve(const std::string& path, const std::string& body, const std::string& type) {
    m_server.Route(path, [this, body, type](const RecordedRequest&) {
      // The stop comes with the request that reaches the count, as a user's would meanwhile.
      std::lock_guard<std::mutex> lock(m_stopMutex);
      if (++m_requests == m_stopAt && m_stopping) m_stopping->m_bStop = true;
      return Reply{200, {{"Content-Type", type}}, body};
    });
  }

  std::string Folder(const std::string& name) {
    const fs::path folder = m_sandbox.Path() / name;
    fs::create_directories(folder);
    return folder.string();
  }
  std::string JournalsFolder() { return (m_sandbox.Path() / "journals").string(); }

  void Scan(const std::string& folder, int32_t connections, bool convertLinks = false) {
    NewHtmlScan("/site/index.html", folder);
    Settings().DownloadLevel = 8;
    Settings().UseFileSizeFilter = false;
    Settings().Connections = connections;
    Settings().ConvertLinks = convertLinks;
  }
  void KeepJournal() {
    std::string error;
    Session().m_pJournal =
        SessionJournal::Create(Session(), JournalsFolder(), DownloadFolder(Session()), error);
    ASSERT_TRUE(Session().m_pJournal) << error;
  }

  // A new session rebuilt from the journal at path, as the document reopens one.
  bool Reopen(const std::string& path, std::string& error) {
    m_session = CRefHolder<CSession>::Adopt(new CSession());
    Session().CopySettings(SessionTemporary, SessionSettings{}, &m_global);
    uint64_t goodBytes = 0;
    if (!ReplayJournal(Session(), path, goodBytes, error)) return false;
    Session().m_pJournal =
        SessionJournal::Continue(path, goodBytes, DownloadFolder(Session()), error);
    return Session().m_pJournal != nullptr;
  }

  // Runs what the reopened session has left to do, on the test's thread.
  void Finish() {
    m_exitCode = SessionThreadProc(m_session.Get(), m_pipeline);
    EXPECT_EQ(Session().m_nState.Get(), SessionClosed);
  }

  // Every file below folder (journals aside) as relative path -> bytes.
  static std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file())
        tree[fs::relative(entry.path(), folder).generic_string()] = Sandbox::Read(entry.path());
    }
    return tree;
  }

  struct Counts {
    int32_t downloaded, skipped, failed;
    bool operator==(const Counts&) const = default;
  };
  Counts SessionCounts() {
    return {Session().m_nDownloaded.Get(), Session().m_nSkipped.Get(), Session().m_nFailed.Get()};
  }

  void RunStoppedAndResumed(const std::string& mode, bool convert,
                            const std::vector<std::string>& referenceQueue,
                            const Counts& referenceCounts,
                            const std::map<std::string, std::string>& referenceTree);

  // The session to stop at the m_stopAt-th request from now on; none once StopAt(nullptr) ran.
  void StopAt(CSession* session, int request) {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    m_requests = 0;
    m_stopAt = request;
    m_stopping = session;
  }

  std::mutex m_stopMutex;  // a late request of a crawl that ended may still come in
  int m_requests = 0;
  int m_stopAt = 0;
  CSession* m_stopping = nullptr;
};

// Stopped after k requests, then reopened from its journal and run to its end: the same queue
// (URLs, states, levels, in order), the same files, the same counts as a crawl never stopped;
// and nothing finished before the stop is asked for again. With converted links, the pages the
// stop converted are converted again at the end, now with what the resume saved: the files
// are byte for byte a crawl's that was never stopped.
TEST_F(ResumeCrawlTest, AStoppedCrawlResumedFromItsJournalEndsAsOneNeverStopped) {
  for (const bool convert : {false, true}) {
    const std::string mode = convert ? "convert" : "plain";
    Scan(Folder("reference-" + mode), 1, convert);
    CrawlHere();
    const std::vector<std::string> referenceQueue = QueueEntries();
    const Counts referenceCounts = SessionCounts();
    const auto referenceTree = Tree(Folder("reference-" + mode));
    ASSERT_GT(referenceQueue.size(), 20u);
    RunStoppedAndResumed(mode, convert, referenceQueue, referenceCounts, referenceTree);
  }
}

void ResumeCrawlTest::RunStoppedAndResumed(
    const std::string& mode, bool convert, const std::vector<std::string>& referenceQueue,
    const Counts& referenceCounts, const std::map<std::string, std::string>& referenceTree) {
  struct Case {
    int stopAt;
    int32_t connections;
  };
  for (const Case c : {Case{1, 1}, Case{4, 1}, Case{11, 1}, Case{3, 4}, Case{9, 4}}) {
    SCOPED_TRACE(mode + ": stop at request " + std::to_string(c.stopAt) + ", connections " +
                 std::to_string(c.connections));
    const std::string folder =
        Folder(mode + "-run" + std::to_string(c.stopAt) + "-" + std::to_string(c.connections));
    Scan(folder, c.connections, convert);
    KeepJournal();
    const std::string journal = Session().m_pJournal->Path();
    StopAt(m_session.Get(), c.stopAt);
    m_server.ClearRequests();
    CrawlHere();
    StopAt(nullptr, 0);
    ASSERT_EQ(UnfinishedJournals(JournalsFolder(), SessionHtmlScan, Session().m_strUrl.Get(),
                                 DownloadFolder(Session()))
                  .size(),
              1u);
    std::set<std::string> finished;
    {
      CSession::Guard queue(Session().m_csQueue);
      for (const CDownloadItem* item : Session().m_queue)
        if (item->m_nState == ItemDone) finished.insert(item->m_strUrl);
    }
    const std::vector<LogRecord> firstLog = Session().LogSnapshot();

    std::string error;
    ASSERT_TRUE(Reopen(journal, error)) << error;
    EXPECT_EQ(Session().LogSize(), firstLog.size());
    m_server.ClearRequests();
    Finish();

    EXPECT_EQ(QueueEntries(), referenceQueue);
    EXPECT_EQ(SessionCounts(), referenceCounts);
    EXPECT_EQ(Tree(folder), referenceTree);
    for (const RecordedRequest& request : m_server.Requests())
      EXPECT_EQ(finished.count(Url(request.path)), 0u) << "asked again: " << request.path;
    // The log goes on from the first run's records.
    const std::vector<LogRecord> log = Session().LogSnapshot();
    ASSERT_GT(log.size(), firstLog.size());
    for (size_t i = 0; i < firstLog.size(); ++i) {
      EXPECT_EQ(log[i].stringId, firstLog[i].stringId) << i;
      EXPECT_EQ(log[i].argument, firstLog[i].argument) << i;
    }
    // Finished, the journal says so: nothing is offered to be resumed.
    EXPECT_TRUE(UnfinishedJournals(JournalsFolder(), SessionHtmlScan, Session().m_strUrl.Get(),
                                   DownloadFolder(Session()))
                    .empty());
  }
}

// A stop whose abort ends a stalled body, as the scheduler stops a session when the program
// closes, leaves that entry to be done again: resumed, the crawl ends with the counts and the
// files of one never stopped.
TEST_F(ResumeCrawlTest, AnEntryAStopAbortedMidBodyIsFetchedAgainOnResume) {
  m_server.Route("/cut/index.html",
                 Reply::Text("<html><img src=\"big.jpg\"><img src=\"after.jpg\"></html>"));
  m_server.Route("/cut/big.jpg", Reply{.body = ImageBytes(500000), .stallAfter = 60000});
  m_server.Route("/cut/after.jpg", Reply{200, {}, ImageBytes(20000)});
  auto scan = [this](const std::string& name) {
    NewHtmlScan("/cut/index.html", Folder(name));
    Settings().UseFileSizeFilter = false;
    OneConnection();
  };
  m_server.ReleaseStalls();
  scan("reference");
  CrawlHere();
  const Counts reference = SessionCounts();
  const auto referenceTree = Tree(Folder("reference"));
  m_server.HoldStalls();

  scan("stopped");
  KeepJournal();
  const std::string journal = Session().m_pJournal->Path();
  HttpItemPipeline pipeline;  // the real time-outs: only the abort ends the stalled read
  Start(pipeline);
  const std::string big = Url("/cut/big.jpg");
  ASSERT_TRUE(WaitFor([&] {
    CRefHolder<CDownloadItem> item = Find(big);
    return item && item->m_nBytes.Get() == 60000 && m_server.Stalled() == 1;
  }));
  Session().m_bStop = true;
  {
    CSession::Guard lock(Session().m_csSession);
    bool aborted = false;
    Session().AbortCurrentItem(aborted);
    EXPECT_TRUE(aborted);
  }
  ASSERT_TRUE(WorkerEnds(std::chrono::seconds(10))) << "the worker did not end after the stop";
  Join();
  m_server.ReleaseStalls();

  std::string error;
  ASSERT_TRUE(Reopen(journal, error)) << error;
  EXPECT_EQ(Session().m_nFailed.Get(), 0);
  Finish();
  EXPECT_EQ(SessionCounts(), reference);
  EXPECT_EQ(Tree(Folder("stopped")), referenceTree);
}

// An Image Scan's numbered entries are not journaled one by one: its range builds them again, and
// the outcomes recorded against their numbers finish the ones it had done.
TEST_F(ResumeCrawlTest, AStoppedImageSeriesResumesWithTheNumbersItHadLeft) {
  std::map<std::string, std::string> bodies;
  for (int n = 1; n <= 9; ++n) {
    if (n == 5) continue;  // a gap: 404
    char name[32];
    std::snprintf(name, sizeof name, "pic%03d.jpg", n);
    bodies[name] = ImageBytes(900 + 10 * static_cast<size_t>(n));
    Serve("/series/" + std::string(name), bodies[name], "image/jpeg");
  }
  ImageUrlParse parse;
  ASSERT_TRUE(ParseImageUrl(Url("/series/pic001.jpg"), parse));
  const std::string folder = Folder("series");
  m_session = support::SessionBuilder(SessionImageScan)
                  .With([&](SessionSettings& s) { s.DownloadPath = folder; })
                  .OneConnection()
                  .Global(&m_global)
                  .ImageUrl(Url("/series/pic001.jpg"))
                  .Series(parse.format, parse.first, 9)
                  .Url(CleanImageTemplate(parse.templateUrl))
                  .Build();
  KeepJournal();
  const std::string journal = Session().m_pJournal->Path();
  StopAt(m_session.Get(), 4);
  CrawlHere();
  StopAt(nullptr, 0);

  std::string error;
  ASSERT_TRUE(Reopen(journal, error)) << error;
  EXPECT_EQ(Session().m_nType, SessionImageScan);
  m_server.ClearRequests();
  Finish();
  std::vector<std::string> asked = Targets(m_server);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked.front(), "/series/pic004.jpg");  // the one the stop cut short, and on
  EXPECT_EQ(asked.size(), 6u);
  EXPECT_EQ(Tree(folder), bodies);
  EXPECT_EQ(SessionCounts(), (Counts{8, 0, 1}));
}

// A file the first run finished and that is gone since is fetched again; one whose size changed
// waits again too (and then meets the duplicate rule, which here keeps the file as it is).
TEST_F(ResumeCrawlTest, AFinishedFileThatIsGoneOrChangedIsFetchedAgain) {
  const std::string folder = Folder("run");
  Scan(folder, 1);
  KeepJournal();
  const std::string journal = Session().m_pJournal->Path();
  StopAt(m_session.Get(), 8);
  CrawlHere();
  StopAt(nullptr, 0);
  ASSERT_TRUE(fs::exists(fs::path(folder) / "p1a.jpg"));
  ASSERT_TRUE(fs::exists(fs::path(folder) / "p1b.jpg"));
  fs::remove(fs::path(folder) / "p1a.jpg");
  m_sandbox.Write("run/p1b.jpg", "short");

  std::string error;
  ASSERT_TRUE(Reopen(journal, error)) << error;
  EXPECT_EQ(Find(Url("/site/p1a.jpg"))->m_nState.Get(), ItemWaiting);
  EXPECT_EQ(Find(Url("/site/p1b.jpg"))->m_nState.Get(), ItemWaiting);
  EXPECT_EQ(Find(Url("/site/index.html"))->m_nState.Get(), ItemDone);
  m_server.ClearRequests();
  Finish();
  const std::vector<std::string> targets = Targets(m_server);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/site/p1a.jpg"), 1);
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/site/index.html"), 0);
  EXPECT_EQ(Sandbox::Read(fs::path(folder) / "p1a.jpg"), ImageBytes(201));
}

// A journal is outside input: records that name paths out of the download folder, entries that
// do not exist or come out of order, and a torn tail are dropped; the rest replays.
class HostileJournalTest : public CrawlTest {};

TEST_F(HostileJournalTest, PathsOutOfTheFolderAndBadIdsAreDroppedAndTheRestReplays) {
  const fs::path folder = m_sandbox.Path() / "dl";
  fs::create_directories(folder);
  m_sandbox.Write("outside.jpg", ImageBytes(50));
  m_sandbox.Write("dl/inside.jpg", ImageBytes(60));
  NewHtmlScan("/site/index.html", folder.string());
  const std::string downloadFolder = DownloadFolder(Session());

  JournalBegin begin;
  begin.type = SessionHtmlScan;
  begin.url = Url("/site/index.html");
  begin.downloadFolder = downloadFolder;
  for (const SessionField& field : SessionProfileFields())
    begin.settings.push_back({field.name, FieldText(Session().m_settings, field)});
  begin.settings.push_back({"DownloadLevel", "not a number"});
  begin.settings.push_back({"NoSuchSetting", "1"});
  std::string data;
  AppendJournalRecord(data, begin);
  const auto entry = [&data](uint32_t id, const std::string& url, uint32_t referer = 1) {
    AppendJournalRecord(data, JournalEntry{id, referer, 2, true, 0, url});
  };
  entry(1, Url("/site/a.jpg"));
  entry(2, Url("/site/b.jpg"));
  entry(7, Url("/site/out-of-order.jpg"));      // no entry 3 to 6 yet: dropped
  entry(3, Url("/site/bad-referer.jpg"), 99);   // a referer that is no entry: dropped
  entry(3, std::string(MaxUrlBytes + 1, 'x'));  // too long: dropped
  entry(3, Url("/site/c.jpg"));
  entry(4, Url("/site/d.jpg"));
  entry(5, Url("/site/e.jpg"));
  const auto done = [&data](uint32_t id, const std::string& file, uint64_t bytes) {
    JournalOutcome outcome;
    outcome.id = id;
    outcome.state = ToInt(ItemDone);
    outcome.bytes = bytes;
    outcome.localFile = file;
    AppendJournalRecord(data, outcome);
  };
  done(1, "../outside.jpg", 50);
  done(2, "/etc/passwd", 0);
  done(3, "x/../../outside.jpg", 50);
  done(4, "inside.jpg", 60);
  done(40, "inside.jpg", 60);  // no such entry
  JournalOutcome strange;
  strange.id = 5;
  strange.state = 77;  // no such state
  AppendJournalRecord(data, strange);
  JournalPartial partial;
  partial.id = 5;
  partial.file = "../.0123456789abcdef.ngpartial";
  partial.validator = "\"v\"";
  AppendJournalRecord(data, partial);
  AppendJournalRecord(data, JournalType::Removed, JournalIds{{2, 4000000}, false});
  const std::string whole = data;
  data += whole.substr(whole.size() / 2, 40);  // a torn record at the end

  const std::string path = m_sandbox.Write("journals/0123456789abcdef.ngj", data).string();
  std::string error;
  CRefHolder<CSession> reopened = CRefHolder<CSession>::Adopt(new CSession());
  reopened->CopySettings(SessionTemporary, SessionSettings{}, &m_global);
  uint64_t goodBytes = 0;
  ASSERT_TRUE(ReplayJournal(*reopened, path, goodBytes, error)) << error;
  EXPECT_EQ(goodBytes, whole.size());
  EXPECT_EQ(reopened->m_settings.DownloadLevel.Get(), Session().m_settings.DownloadLevel.Get());

  CSession::Guard queue(reopened->m_csQueue);
  std::vector<std::string> urls;
  for (const CDownloadItem* item : reopened->m_queue) {
    urls.push_back(item->m_strUrl);
    EXPECT_FALSE(item->m_pPartial) << item->m_strUrl;
    if (item->m_strUrl == Url("/site/d.jpg")) {
      EXPECT_EQ(item->m_nState.Get(), ItemDone);
      EXPECT_EQ(ToNativePath(item->m_strLocalFile), folder / "inside.jpg");
    } else {
      // The paths out of the folder name no file: those entries wait to be fetched again.
      EXPECT_TRUE(item->m_strLocalFile.empty()) << item->m_strUrl;
      EXPECT_NE(item->m_nState.Get(), ItemDone) << item->m_strUrl;
    }
  }
  EXPECT_EQ(urls,
            (std::vector<std::string>{Url("/site/index.html"), Url("/site/a.jpg"),
                                      Url("/site/c.jpg"), Url("/site/d.jpg"), Url("/site/e.jpg")}));
  EXPECT_EQ(reopened->KnownUrlCount(), 6u);  // a removed entry's URL stays known
}

// A journal of another folder, of no scan, or no journal at all is refused whole.
TEST_F(HostileJournalTest, ForeignJournalsAreRefused) {
  NewHtmlScan("/site/index.html", m_sandbox.Str());
  JournalBegin begin;
  begin.type = SessionHtmlScan;
  begin.url = Url("/site/index.html");
  begin.downloadFolder = "/somewhere/else/";  // its settings say the default folder
  std::string otherFolder;
  AppendJournalRecord(otherFolder, begin);
  begin.type = 9;
  std::string noScan;
  AppendJournalRecord(noScan, begin);
  for (const std::string& data :
       {otherFolder, noScan, std::string("\x89PNG\r\n\x1a\n", 8), std::string()}) {
    const std::string path = m_sandbox.Write("j.ngj", data).string();
    CRefHolder<CSession> reopened = CRefHolder<CSession>::Adopt(new CSession());
    reopened->CopySettings(SessionTemporary, SessionSettings{}, &m_global);
    uint64_t goodBytes = 0;
    std::string error;
    EXPECT_FALSE(ReplayJournal(*reopened, path, goodBytes, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace fetch_test
