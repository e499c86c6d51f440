// Update runs: a crawl over a copy left by an earlier run fetches an existing file again only
// when its server says it changed. The server here answers 304 to an If-Modified-Since that names
// the resource's own Last-Modified exactly, and the earlier copy's files carry that time, as an
// earlier update run leaves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/journal.h"
#include "core/session_journal.h"
#include "crawl_fixture.h"
#include "fetch/retry_after.h"

namespace fetch_test {
namespace {

constexpr const char* kOldTime = "Tue, 15 Nov 1994 08:12:31 GMT";
constexpr const char* kNewTime = "Wed, 16 Nov 1994 09:00:00 GMT";

std::filesystem::file_time_type FileTime(const char* httpDate) {
  return std::chrono::file_clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(*ParseHttpDate(httpDate))));
}

struct Resource {
  std::string body;
  std::string type;
  std::string lastModified;
};

std::string EtagOf(const std::string& body) {
  return "\"" + std::to_string(std::hash<std::string>{}(body)) + "\"";
}

class UpdateCrawlTest : public CrawlTest {
 protected:
  UpdateCrawlTest() {
    Serve("/site/index.html",
          "<html><body><a href=\"a.html\">a</a> <a href=\"b.html\">b</a>"
          "<img src=\"p1.jpg\"><img src=\"p2.jpg\"></body></html>",
          "text/html");
    // deep.html is reached only through a.html.
    Serve("/site/a.html", "<html><body><a href=\"deep.html\">deep</a></body></html>", "text/html");
    Serve("/site/b.html", "<html><body><p>b, first edition</p></body></html>", "text/html");
    Serve("/site/deep.html", "<html><body><p>deep</p></body></html>", "text/html");
    Serve("/site/p1.jpg", ImageBytes(100), "image/jpeg");
    Serve("/site/p2.jpg", ImageBytes(120), "image/jpeg");
    // The copy an earlier run left: every file under its name, with its server's time.
    for (const auto& [path, resource] : m_resources) {
      const std::filesystem::path file =
          m_sandbox.Write(path.substr(path.rfind('/') + 1), resource.body);
      std::filesystem::last_write_time(file, FileTime(kOldTime));
    }
  }

  void Serve(const std::string& path, const std::string& body, const std::string& type) {
    {
      std::lock_guard lock(m_mutex);
      m_resources[path] = Resource{body, type, kOldTime};
    }
    m_server.Route(path, [this, path](const RecordedRequest& request) {
      std::lock_guard lock(m_mutex);
      const Resource& r = m_resources.at(path);
      // The body's ETag changes with it; a request with If-None-Match is judged by that alone.
      const std::string etag = EtagOf(r.body);
      const std::string ifNoneMatch = request.Header("If-None-Match");
      if (!ifNoneMatch.empty() ? ifNoneMatch == etag
                               : request.Header("If-Modified-Since") == r.lastModified) {
        return Reply{304};
      }
      return Reply{200,
                   {{"Content-Type", r.type}, {"Last-Modified", r.lastModified}, {"ETag", etag}},
                   r.body};
    });
  }
  void Change(const std::string& path, const std::string& body) {
    std::lock_guard lock(m_mutex);
    m_resources.at(path).body = body;
    m_resources.at(path).lastModified = kNewTime;
  }

  // One crawl of the site over the earlier copy, on the test's own thread; with journal, the
  // session keeps its journal in the sandbox's "journals" folder and an update run asks with the
  // ETags the last one recorded, as the document sets them up.
  void Run(int32_t action, bool convertLinks = false, bool journal = false) {
    NewHtmlScan("/site/index.html");
    Settings().DownloadLevel = 3;
    Settings().UseFileSizeFilter = false;
    Settings().DuplicateAction = action;
    Settings().ConvertLinks = convertLinks;
    if (journal) {
      const std::string journals = (m_sandbox.Path() / ".journals").string();
      const std::string folder = DownloadFolder(Session());
      if (action == DuplicateUpdate)
        Session().m_pRecordedEtags = RecordedEtags(journals, Session(), folder);
      std::string error;
      Session().m_pJournal = SessionJournal::Create(Session(), journals, folder, error);
      ASSERT_TRUE(Session().m_pJournal) << error;
    }
    CrawlHere();
  }

  // Each file's bytes and modification time.
  std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> Snapshot() {
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    for (const std::string& name : m_sandbox.Files()) {
      const std::filesystem::path path = m_sandbox.Path() / name;
      files[name] = {Sandbox::Read(path), std::filesystem::last_write_time(path)};
    }
    return files;
  }

  // The status each path answered is not recorded; what was asked, with which condition, is.
  std::map<std::string, std::vector<std::string>> Conditions() const {
    std::map<std::string, std::vector<std::string>> asked;
    for (const RecordedRequest& request : m_server.Requests())
      asked[request.path].push_back(request.Header("If-Modified-Since"));
    return asked;
  }
  std::map<std::string, std::vector<std::string>> EtagsAsked() const {
    std::map<std::string, std::vector<std::string>> asked;
    for (const RecordedRequest& request : m_server.Requests())
      asked[request.path].push_back(request.Header("If-None-Match"));
    return asked;
  }

  std::vector<std::string> LoggedWith(int32_t id) const {
    std::vector<std::string> urls;
    for (const Line& line : Log())
      if (line.id == id) urls.push_back(line.argument);
    std::sort(urls.begin(), urls.end());
    return urls;
  }

  std::mutex m_mutex;
  std::map<std::string, Resource> m_resources;
};

// Nothing changed: one conditional request per file, all answered 304, nothing written, and the
// crawl still goes through the unchanged pages down to deep.html.
TEST_F(UpdateCrawlTest, AnUnchangedCopyGetsOnlyConditionalRequestsAndNothingIsWritten) {
  const auto before = Snapshot();
  Run(DuplicateUpdate);
  std::map<std::string, std::vector<std::string>> expected;
  std::vector<std::string> all;
  for (const auto& [path, resource] : m_resources) {
    expected[path] = {kOldTime};
    all.push_back(Url(path));
  }
  EXPECT_EQ(Conditions(), expected);
  EXPECT_EQ(LoggedWith(IDS_UP_TO_DATE), all);
  EXPECT_EQ(Session().m_nUpToDate.Get(), 6);
  EXPECT_EQ(Session().m_nDownloaded.Get(), 0);
  EXPECT_EQ(Session().m_nFailed.Get(), 0);
  EXPECT_EQ(Session().m_nSkipped.Get(), 0);
  EXPECT_TRUE(Snapshot() == before);
  CSession::Guard queue(Session().m_csQueue);
  EXPECT_EQ(Session().m_queue.size(), 6u);
  for (const CDownloadItem* item : Session().m_queue)
    EXPECT_EQ(item->m_nState.Get(), ItemDone) << item->m_strUrl;
}

// One page and one picture changed: those two come again and take their server's new time, the
// rest stays as it was, bytes and times.
TEST_F(UpdateCrawlTest, AChangedPageAndPictureAreFetchedAgainAndNothingElse) {
  Change("/site/b.html", "<html><body><p>b, second edition</p></body></html>");
  Change("/site/p2.jpg", ImageBytes(150));
  auto before = Snapshot();
  Run(DuplicateUpdate);
  for (const auto& [path, conditions] : Conditions())
    EXPECT_EQ(conditions, std::vector<std::string>{kOldTime}) << path;
  EXPECT_EQ(LoggedWith(IDS_FILE_DOWNLOADED),
            (std::vector<std::string>{Url("/site/b.html"), Url("/site/p2.jpg")}));
  EXPECT_EQ(Session().m_nUpToDate.Get(), 4);
  auto after = Snapshot();
  for (const char* name : {"b.html", "p2.jpg"}) {
    EXPECT_TRUE(after.at(name).first == m_resources.at(std::string("/site/") + name).body) << name;
    EXPECT_TRUE(after.at(name).second == FileTime(kNewTime)) << name;
    after.erase(name);
    before.erase(name);
  }
  EXPECT_TRUE(after == before);
}

// Converted pages hold other links than their server's: they are always fetched whole, while
// the pictures still ask.
TEST_F(UpdateCrawlTest, WithConvertedLinksPagesAreFetchedAgainAndPicturesStillAsk) {
  Run(DuplicateUpdate, true);
  for (const auto& [path, conditions] : Conditions()) {
    const bool picture = path.ends_with(".jpg");
    EXPECT_EQ(conditions, std::vector<std::string>{picture ? kOldTime : ""}) << path;
  }
  EXPECT_EQ(Session().m_nDownloaded.Get(), 4);
  EXPECT_EQ(Session().m_nUpToDate.Get(), 2);
}

// The journal of an earlier run recorded each file's ETag: an update run asks with it
// ("If-None-Match", not the file's time), and its own journal keeps it for the run after, also
// where the answer was a 304; a changed file comes again and its new ETag is kept.
TEST_F(UpdateCrawlTest, AnUpdateRunAsksWithTheETagsTheLastRunRecorded) {
  const std::string journals = (m_sandbox.Path() / ".journals").string();
  NewHtmlScan("/site/index.html");
  JournalBegin begin;
  begin.type = SessionHtmlScan;
  begin.url = Url("/site/index.html");
  begin.downloadFolder = DownloadFolder(Session());
  std::string data;
  AppendJournalRecord(data, begin);
  std::map<std::string, std::string> recorded;
  uint32_t id = 0;
  for (const auto& [path, resource] : m_resources) {
    const std::string url = Url(path);
    if (path != "/site/index.html")
      AppendJournalRecord(data, JournalEntry{++id, 1, 2, true, 0, url});
    JournalOutcome outcome;
    outcome.id = path == "/site/index.html" ? 0 : id;
    outcome.state = ToInt(ItemDone);
    outcome.etag = EtagOf(resource.body);
    AppendJournalRecord(data, outcome);
    recorded[url] = outcome.etag;
  }
  char name[32];
  std::snprintf(
      name, sizeof name, "%016llx.ngj",
      static_cast<unsigned long long>(JournalKey(begin.type, begin.url, begin.downloadFolder)));
  m_sandbox.Write(std::string(".journals/") + name, data);

  Change("/site/p2.jpg", ImageBytes(150));
  Run(DuplicateUpdate, false, true);
  for (const auto& [path, etags] : EtagsAsked())
    EXPECT_EQ(etags, std::vector<std::string>{recorded[Url(path)]}) << path;
  for (const auto& [path, conditions] : Conditions())
    EXPECT_EQ(conditions, std::vector<std::string>{""}) << path;
  EXPECT_EQ(LoggedWith(IDS_FILE_DOWNLOADED), std::vector<std::string>{Url("/site/p2.jpg")});
  EXPECT_EQ(Session().m_nUpToDate.Get(), 5);

  recorded[Url("/site/p2.jpg")] = EtagOf(ImageBytes(150));
  const auto kept = RecordedEtags(journals, Session(), DownloadFolder(Session()));
  ASSERT_TRUE(kept);
  const std::map<std::string, std::string> keptByUrl(kept->begin(), kept->end());
  EXPECT_EQ(keptByUrl, recorded);
}

}  // namespace
}  // namespace fetch_test
