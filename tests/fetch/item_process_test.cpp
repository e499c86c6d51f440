// The item pipeline end to end against the test server: every bad input ends with exactly its
// state and message and leaves the disk as it was; which entries end on disk; the refusals before
// any traffic; the shuffle after a worker's first entry; the HTTP pipeline the workers run on.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "core/session_thread.h"
#include "fetch/http_pipeline.h"
#include "fetch/save_file.h"
#include "fetch_fixture.h"
#include "links/local_path.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "support/raw_responder.h"

namespace fetch_test {
namespace {

// Adds to the shared fixture what these tests compare after a run: the addresses waiting in the
// session's queue and the path of a file put in the pipeline's way.
class ItemProcessTest : public FetchFixture {
 protected:
  // Empty until the row "a folder that cannot be created" sets it; read once more after the loop,
  // to prove that the failed run left that file alone.
  std::filesystem::path m_blocker;

  // Copies the addresses under the queue's lock, so that callers can compare them after the lock
  // is released. The entry under test is not in this queue; what appears here was appended by the
  // test or taken from a page.
  std::vector<std::string> QueuedUrls() {
    CSession::Guard queue(m_session->m_csQueue);
    std::vector<std::string> urls;
    for (const CDownloadItem* item : m_session->m_queue) urls.push_back(item->m_strUrl);
    return urls;
  }
};

// One row of the table. The loop calls configure before setUp, because setUp may work out a local
// path that depends on the session's settings.
struct BadInput {
  const char* name;
  std::function<std::string(TestServer&)> setUp;  // programs the server, returns the URL
  bool bFile;
  std::function<void(CSession&)> configure;
  ItemState state;
  int32_t kind;
  // The message the single log line must carry. IDS_WRITE_FAILED also makes the loop demand a
  // reason line after it.
  int32_t id;
  // The body arrived whole before the write failed: still no download, neither logged nor counted.
  bool fetched = false;
};

TEST_F(ItemProcessTest, EveryBadInputEndsWithItsOutcomeAndLeavesTheDiskAsItWas) {
  // Announces 8000 bytes, sends 4000 and then resets the connection. It is declared before the
  // table because a row's lambda holds a reference to it and calls it inside the loop.
  RawResponder reset(
      {RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 8000\r\n\r\n" + ImageBytes(4000)),
       RawStep::Reset()});
  // The length is given because the literal contains zero bytes: 6 + 8 + 11 + 5 = 30. Without it
  // the string would end at the first zero, after 7 bytes.
  std::string gif("GIF89a\x10\x00\x10\x00\x00\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 30);
  gif += ImageBytes(1000);
  // Returns a function that registers the reply when its row runs, not while the table is built.
  // Path and reply are captured by value, since the temporaries passed in are gone by then.
  auto route = [](const std::string& path, Reply reply) {
    return [path, reply](TestServer& server) {
      server.Route(path, reply);
      return server.Url(path);
    };
  };
  // Both rows that use this send 9000 bytes and are expected to fall below a filter of 10, so the
  // setting does not count in bytes. One row announces the length and the other does not, which
  // covers a refusal with and without a Content-Length to go by.
  auto sizeFilter = [](CSession& session) {
    session.m_settings.UseFileSizeFilter = true;
    session.m_settings.FileSizeFilter = 10;
  };
  const auto none = [](CSession&) {};
  // Rows that leave out the last field get fetched = false. Note the two kinds of failure: 503 and
  // 206 end as ItemBroken, the other error statuses as ItemFailed.
  const BadInput cases[] = {
      {"404", route("/b/404.jpg", Reply{404, {}, "<html>gone</html>"}), true, none, ItemFailed,
       LogError, IDS_FILE_NOT_FOUND},
      {"403", route("/b/403.jpg", Reply{403}), true, none, ItemFailed, LogError, IDS_ACCESS_DENIED},
      {"500", route("/b/500.html", Reply{500}), false, none, ItemFailed, LogError,
       IDS_SERVER_ERROR},
      {"503", route("/b/503.jpg", Reply{503}), true, none, ItemBroken, LogError,
       IDS_FILE_TIMED_OUT},
      {"206", route("/b/206.jpg", Reply{206, {}, ImageBytes(3000)}), true, none, ItemBroken,
       LogError, IDS_INCOMPLETE},
      {"304", route("/b/304.jpg", Reply{304}), true, none, ItemFailed, LogError,
       IDS_DOWNLOAD_FAILED},
      {"307 without a Location", route("/b/307.jpg", Reply{307}), true, none, ItemFailed, LogError,
       IDS_DOWNLOAD_FAILED},
      {"302 reaching the client", route("/b/302.jpg", Reply{302}), true, none, ItemSkipped,
       LogWarning, IDS_REDIRECTED},
      {"redirect loop",
       [](TestServer& server) {
         // The two addresses redirect to each other, so following them never reaches a body. The
         // entry must then fail, unlike the plain 302 row above, which is skipped with
         // IDS_REDIRECTED.
         server.Route("/b/loop1.jpg", Reply::Redirect(server.Url("/b/loop2.jpg")));
         server.Route("/b/loop2.jpg", Reply::Redirect(server.Url("/b/loop1.jpg")));
         return server.Url("/b/loop1.jpg");
       },
       true, none, ItemFailed, LogError, IDS_DOWNLOAD_FAILED},
      {"body shorter than its Content-Length",
       route("/b/short.jpg", Reply{.body = ImageBytes(3000), .contentLength = 9000}), true, none,
       ItemFailed, LogError, IDS_DOWNLOAD_FAILED},
      {"reset after half the body", [&reset](TestServer&) { return reset.Url("/b/reset.jpg"); },
       true, none, ItemFailed, LogError, IDS_DOWNLOAD_FAILED},
      {"empty body", route("/b/empty.jpg", Reply{200, {}, ""}), true, none, ItemSkipped, LogInfo,
       IDS_EMPTY},
      {"5 bytes", route("/b/five.html", Reply{200, {}, "<a>xy"}), false, none, ItemSkipped, LogInfo,
       IDS_EMPTY},
      {"7 bytes", route("/b/seven.jpg", Reply{200, {}, "\xFF\xD8\xFF\xE0xyz"}), true, none,
       ItemSkipped, LogInfo, IDS_EMPTY},
      {"HTML error page for an image",
       route("/b/err.jpg", Reply::Text("<html><body>Not here</body></html>")), true, none,
       ItemSkipped, LogWarning, IDS_NOT_AN_IMAGE},
      {"executable for an image", route("/b/prog.jpg", Reply{200, {}, "MZ\x90" + ImageBytes(3000)}),
       true, none, ItemSkipped, LogWarning, IDS_NOT_AN_IMAGE},
      {"animated banner GIF", route("/b/anim.gif", Reply{200, {}, gif}), true, none, ItemSkipped,
       LogWarning, IDS_IDENTIFIED_BANNER},
      {"below FileSizeFilter, announced", route("/b/little.jpg", Reply{200, {}, ImageBytes(9000)}),
       true, sizeFilter, ItemSkipped, LogWarning, IDS_NOT_BIG_ENOUGH},
      {"below FileSizeFilter, unannounced",
       route("/b/little2.jpg", Reply{.body = ImageBytes(9000), .noContentLength = true}), true,
       sizeFilter, ItemSkipped, LogWarning, IDS_NOT_BIG_ENOUGH},
      {"a folder that cannot be created",
       [this](TestServer& server) {
         // The body itself is good, so the outcome can come only from the step that stores it.
         server.Route("/b/blocked.jpg", Reply{200, {}, ImageBytes(3000)});
         // A regular file where the entry's folder must go.
         CDownloadItem probe;
         // This entry is never fetched. It asks MakeLocalPath where the real entry with the same
         // address would go, under the settings that configure has just made.
         probe.Init(Session(), server.Url("/b/blocked.jpg"), "", true, 2);
         std::string folder;
         std::string path;
         EXPECT_TRUE(MakeLocalPath(probe, Session(), folder, path));
         // Drops the trailing separator, so that the path can name a regular file instead of a
         // folder.
         folder.pop_back();
         m_blocker = ToNativePath(folder);
         // The sandbox takes names relative to its root, hence the conversion from the full path.
         m_sandbox.Write(m_blocker.lexically_relative(m_sandbox.Path()).string(), "in the way");
         return server.Url("/b/blocked.jpg");
       },
       true, [](CSession& session) { session.m_settings.AppendSourcePath = true; }, ItemFailed,
       LogError, IDS_WRITE_FAILED, true},
      {"a file that cannot be written",
       [this](TestServer& server) {
         // Writing a file below "taken.jpg" makes that name a folder. With DuplicateOverwrite set
         // for the row, the entry has to go to exactly this name, where no file can be opened.
         m_sandbox.Write("taken.jpg/inside.txt", "a folder where the file must go");
         server.Route("/b/taken.jpg", Reply{200, {}, ImageBytes(3000)});
         return server.Url("/b/taken.jpg");
       },
       true, [](CSession& session) { session.m_settings.DuplicateAction = DuplicateOverwrite; },
       ItemFailed, LogError, IDS_WRITE_FAILED, true},
  };
  // Stays in place through all rows. Comparing file lists proves that it still exists; its content
  // is checked after the loop.
  m_sandbox.Write("keep/existing.jpg", "an earlier download");
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    NewSession(SessionHtmlScan);
    c.configure(Session());
    const std::string url = c.setUp(m_server);
    // Taken after setUp, which may itself write files, and anew for each row, because the sandbox
    // is shared and keeps what earlier rows put there.
    const std::vector<std::string> before = m_sandbox.Files();
    auto item = Item(url, c.bFile);
    EXPECT_FALSE(RunProcess(*item));
    EXPECT_EQ(item->m_nState.Get(), c.state);
    // One line and no more: the row's kind and message, with the address as its argument.
    const std::vector<Line> expected{{c.kind, c.id, url}};
    // Includes the IDS_REASON lines, which are taken off below so that one comparison serves all
    // rows.
    std::vector<Line> log = LogWithReasons();
    if (c.id == IDS_WRITE_FAILED) {
      // Then the local path that failed and the system's reason.
      ASSERT_EQ(log.size(), expected.size() + 1);
      EXPECT_EQ(log.back().id, IDS_REASON);
      // The reason must begin with a path inside the sandbox; rfind with position 0 is a test for
      // a prefix. The separator is added so that a sibling folder whose name merely starts the
      // same way does not match.
      const std::string below = m_sandbox.Str() + (kWindowsSystem ? "\\" : "/");
      EXPECT_EQ(log.back().argument.rfind(below, 0), 0u) << log.back().argument;
      log.pop_back();
    } else if (!log.empty() && log.back().id == IDS_REASON) {
      // For the other failures a reason is allowed but not required, and its text is not checked.
      log.pop_back();
    }
    EXPECT_EQ(log, expected);
    EXPECT_EQ(m_sandbox.Files(), before);
    EXPECT_EQ(Session().m_nDownloaded.Get(), 0);
    if (c.fetched) {
      // Both rows with fetched set send 3000 bytes. The entry keeps that byte count although
      // neither the session nor the application counts a download.
      EXPECT_EQ(item->m_nBytes.Get(), 3000u);
    }
    EXPECT_TRUE(QueuedUrls().empty());
  }
  // The totals are shared by the sessions of all rows, so one check here covers the whole table.
  EXPECT_EQ(m_global.TotalFiles.Get(), 0);
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "keep/existing.jpg"), "an earlier download");
  EXPECT_EQ(Sandbox::Read(m_blocker), "in the way");
}

// The server takes the request and holds back even the response head, so the fetch can end only
// through a time-out. A session with short time-outs is passed to Process directly to keep the
// wait brief.
TEST_F(ItemProcessTest, AServerThatNeverAnswersFailsTheEntryAndWritesNothing) {
  HttpSession quick(QuickTimeouts());
  m_server.Route("/b/silent.jpg", Reply{.body = ImageBytes(3000), .stallHead = true});
  auto item = Item(m_server.Url("/b/silent.jpg"), true);
  EXPECT_FALSE(Process(*item, Session(), quick, 1));
  ExpectOutcome(*item, ItemFailed, LogError, IDS_DOWNLOAD_FAILED);
  EXPECT_TRUE(m_sandbox.Files().empty());
  // Comes after the checks, so that no late answer can reach the entry while it is still being
  // judged.
  m_server.ReleaseStalls();
}

// The last two fields are independent: a page can be left off the disk and still give its links,
// or be stored without giving any.
struct DiskCase {
  const char* name;
  const char* path;
  Reply reply;
  bool bFile;
  bool dontKeepHtml;
  int32_t specialTrick;
  bool written;
  bool linksTaken;
};

TEST_F(ItemProcessTest, WhichEntriesEndOnDisk) {
  // All three texts contain the same image link. Whether it gets queued therefore depends on how
  // the pipeline judges the page, not on what there is to find.
  const std::string html = "<html><body><img src=\"pic1.jpg\"></body></html>";
  const std::string authored = "<html><body><b>Author</b><img src=\"pic1.jpg\"></body></html>";
  const std::string notHtml = "plain words <img src=\"pic1.jpg\"> in a page without markers";
  const DiskCase cases[] = {
      {"file", "/d/photo.jpg", Reply{200, {}, ImageBytes(3000)}, true, false, 0, true, false},
      {"HTML page", "/d/page.html", Reply::Text(html), false, false, 0, true, true},
      {"HTML page, DontKeepHTML", "/d/page.html", Reply::Text(html), false, true, 0, false, true},
      {"HTML page, trick 1 without author", "/d/page.html", Reply::Text(html), false, false, 1,
       false, true},
      {"HTML page, trick 1 with author", "/d/page.html", Reply::Text(authored), false, false, 1,
       true, true},
      {"page not like HTML", "/d/notes.html", Reply::Text(notHtml), false, false, 0, true, false},
      {"page not like HTML, DontKeepHTML", "/d/notes.html", Reply::Text(notHtml), false, true, 0,
       true, false},
      {"page without a page extension", "/d/start.jpg", Reply::Text(html), false, false, 0, true,
       false},
  };
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh download folder for each row, because several rows store under the same name and an
    // earlier file would count as a duplicate.
    Sandbox download;
    NewSession(SessionHtmlScan);
    Settings().DownloadPath = download.Str();
    Settings().DontKeepHTML = c.dontKeepHtml;
    Settings().SpecialTrick = c.specialTrick;
    // Registered inside the loop because "/d/page.html" is served with different bodies in
    // different rows.
    m_server.Route(c.path, c.reply);
    auto item = Item(m_server.Url(c.path), c.bFile);
    // True even for rows that store nothing: a page read for its links alone is still done and
    // logged as downloaded.
    EXPECT_EQ(RunProcess(*item), true);
    EXPECT_EQ(item->m_nState.Get(), ItemDone);
    EXPECT_EQ(Log(), (std::vector<Line>{{LogInfo, IDS_FILE_DOWNLOADED, item->m_strUrl}}));
    // Cuts the three characters of "/d/", so "/d/photo.jpg" becomes "photo.jpg".
    const std::string name = std::string(c.path).substr(3);
    EXPECT_EQ(download.Files(),
              c.written ? std::vector<std::string>{name} : std::vector<std::string>{});
    if (c.written) {
      EXPECT_EQ(Sandbox::Read(download.Path() / name), c.reply.body);
      // The entry names the file it was saved as.
      CSession::Guard queue(Session().m_csQueue);
      EXPECT_EQ(ToNativePath(item->m_strLocalFile), download.Path() / name);
    } else {
      CSession::Guard queue(Session().m_csQueue);
      // An entry that was not stored must not name a file. The field is read under the queue's
      // lock in both branches.
      EXPECT_EQ(item->m_strLocalFile, "");
    }
    // The link is relative: "pic1.jpg" on "/d/page.html" becomes "/d/pic1.jpg".
    EXPECT_EQ(QueuedUrls(), c.linksTaken ? std::vector<std::string>{m_server.Url("/d/pic1.jpg")}
                                         : std::vector<std::string>{});
  }
}

struct PageNameCase {
  const char* name;
  const char* path;
  Reply reply;
  bool bFile;
  bool addHtml;
  // Switches two settings together: the folder layout by host and the query kept in the name.
  bool hostTree;
  const char* saved;  // '/' for the separator; "%p" stands for the server's port
};

// AddHtmlExtension goes by the body: a page taken for HTML gets ".html" unless its name has a
// page extension a browser opens; a body not like HTML and a file keep their names. A body long
// enough to go to its file while it arrives is renamed with it.
TEST_F(ItemProcessTest, AddHtmlExtensionNamesPagesByTheirBody) {
  const std::string html = "<html><body><p>words</p></body></html>";
  // The markup takes 12 bytes, so the body exceeds the in-memory limit by 4108 bytes. The markers
  // stand at the very front, ahead of the filler.
  const std::string longHtml = "<html><body>" + std::string(kBodyInMemoryBytes + 4096, 'w');
  const std::string plain = "no markers here, only words";
  // The "page.SHTML" row also shows that extensions are compared without regard to case.
  const PageNameCase cases[] = {
      {"php page", "/d/list.php", Reply::Text(html), false, true, false, "list.php.html"},
      {"php page, setting off", "/d/list.php", Reply::Text(html), false, false, false, "list.php"},
      {"html page", "/d/page.htm", Reply::Text(html), false, true, false, "page.htm"},
      {"shtml page", "/d/page.SHTML", Reply::Text(html), false, true, false, "page.SHTML"},
      {"body not like HTML", "/d/data.php", Reply::Text(plain), false, true, false, "data.php"},
      {"file", "/d/photo.jpg", Reply{200, {}, ImageBytes(3000)}, true, true, false, "photo.jpg"},
      {"long page", "/d/big.asp", Reply::Text(longHtml), false, true, false, "big.asp.html"},
      {"host tree with query", "/d/list.php?page=2", Reply::Text(html), false, true, true,
       "127.0.0.1_%p/d/list.php@page=2.html"},
  };
  for (const PageNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox download;
    NewSession(SessionHtmlScan);
    Settings().DownloadPath = download.Str();
    Settings().AddHtmlExtension = c.addHtml;
    Settings().FolderLayout = c.hostTree ? FolderLayoutHostTree : FolderLayoutDefault;
    Settings().KeepQueryInName = c.hostTree;
    // The reply is registered under the path alone: "/d/list.php?page=2" is cut to "/d/list.php".
    // Without a '?' find returns npos, and substr then keeps the whole path.
    const std::string route = std::string(c.path).substr(0, std::string(c.path).find('?'));
    m_server.Route(route, c.reply);
    auto item = Item(m_server.Url(c.path), c.bFile);
    EXPECT_EQ(RunProcess(*item), true);
    EXPECT_EQ(item->m_nState.Get(), ItemDone);
    std::string saved = c.saved;
    const size_t port = saved.find("%p");
    if (port != std::string::npos) {
      const std::string url = m_server.Url("/");
      saved.replace(port, 2, url.substr(url.rfind(':') + 1, url.size() - url.rfind(':') - 2));
    }
    // Exactly one file: after a rename, nothing may remain under the earlier name.
    EXPECT_EQ(download.Files(), std::vector<std::string>{saved});
    EXPECT_EQ(Sandbox::Read(download.Path() / saved), c.reply.body);
  }
}

TEST_F(ItemProcessTest, NamesAreRequestedEncodedAndStoredAndLoggedAsQueued) {
  const std::string bytes = ImageBytes(2500);
  // The server is programmed with the encoded form, so a request sent with a raw space or raw
  // UTF-8 bytes would not find its reply.
  m_server.Route("/n/my%20pic.jpg", Reply{200, {}, bytes});
  m_server.Route("/n/%C3%A6bler.jpg", Reply{200, {}, bytes});
  struct Case {
    std::string queued;  // path as queued
    std::string sent;
    std::string file;  // name on disk
  };
  // The second name is split after \xA6 because 'b' is a hex digit too: in one literal it would be
  // read as part of the escape.
  const Case cases[] = {{"/n/my pic.jpg", "/n/my%20pic.jpg", "my pic.jpg"},
                        {"/n/\xC3\xA6"
                         "bler.jpg",
                         "/n/%C3%A6bler.jpg",
                         "\xC3\xA6"
                         "bler.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued);
    Sandbox download;
    NewSession(SessionHtmlScan);
    Settings().DownloadPath = download.Str();
    // Leaves only this row's request in the record, which the count of 1 and the index 0 below
    // rely on.
    m_server.ClearRequests();
    auto item = Item(m_server.Url(c.queued), true);
    EXPECT_TRUE(RunProcess(*item));
    ASSERT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_server.Requests()[0].target, c.sent);
    EXPECT_EQ(Log(), (std::vector<Line>{{LogInfo, IDS_FILE_DOWNLOADED, m_server.Url(c.queued)}}));
    EXPECT_EQ(download.Files(), std::vector<std::string>{c.file});
    // The name is UTF-8. Built directly from a narrow string, a path on Windows would be read in
    // the system's code page, hence the conversion.
    EXPECT_EQ(Sandbox::Read(download.Path() / Utf8ToPath(c.file)), bytes);
  }
}

TEST_F(ItemProcessTest, EntriesRefusedBeforeTheFetchCauseNoTraffic) {
  // The pre-fetch filter: another server while the session keeps to its own domain.
  Settings().PreventOutsideDomain = true;
  // Same port, different loopback address: only the host makes this entry foreign to the session.
  auto outside = Item("http://127.0.0.2:" + std::to_string(m_server.Port()) + "/x/a.jpg", true);
  EXPECT_FALSE(RunProcess(*outside));
  ExpectOutcome(*outside, ItemSkipped, LogWarning, IDS_OUTSIDE_DOMAIN);

  // No local name: a URL without any '/'.
  NewSession(SessionHtmlScan);
  Settings().PreventOutsideDomain = false;
  // Without a '/' there is nothing to take a file name from, so the entry ends as a name clash, a
  // state of its own, and not as skipped.
  auto nameless = Item("no-slash-here.jpg", true);
  EXPECT_FALSE(RunProcess(*nameless));
  ExpectOutcome(*nameless, ItemNameClash, LogWarning, IDS_NAME_CLASH);

  // Neither refusal counts as a try. The checks below cover both entries at once, since server,
  // sink and sandbox are shared between the two sessions.
  EXPECT_EQ(outside->m_nTries.Get() + nameless->m_nTries.Get(), 0);
  EXPECT_EQ(m_server.RequestCount(), 0u);
  EXPECT_EQ(m_sink.Count(WM_APP_SESSIONCHANGED), 0u);
  EXPECT_TRUE(m_sandbox.Files().empty());
}

// The error page is labelled as HTML and contains an image link, so a pipeline that parsed it
// regardless of the status would queue "a.jpg".
TEST_F(ItemProcessTest, APageThatFailsToFetchAddsNoLinks) {
  m_server.Route("/f/page.html",
                 Reply{404, {{"Content-Type", "text/html"}}, "<html><img src=a.jpg></html>"});
  auto item = Item(m_server.Url("/f/page.html"), false);
  EXPECT_FALSE(RunProcess(*item));
  ExpectOutcome(*item, ItemFailed, LogError, IDS_FILE_NOT_FOUND);
  EXPECT_TRUE(QueuedUrls().empty());
  EXPECT_EQ(m_sink.Count(WM_APP_SESSIONCHANGED), 1u);  // the pipeline's own notification
}

// Counts the shuffle's use of the tick count; each reading is a second on, so one shuffle step
// exhausts the budget.
class CountingClock final : public Clock {
 public:
  std::time_t Now() const override { return 1700000000; }
  // Returns 2000, 4000, 6000 and so on. Time moves only when it is read, so the shuffle's time
  // limit is reached without real waiting.
  uint32_t TickCount() const override { return 1000u * 2 * ++m_reads; }
  // Returns at once, so code that pauses through the clock does not slow the test.
  void Sleep(uint32_t) const override {}
  int Reads() const { return m_reads.load(); }

 private:
  // Mutable because TickCount is const in the interface but has to count its calls.
  mutable std::atomic<int> m_reads{0};
};

TEST_F(ItemProcessTest, TheQueueIsShuffledOnlyAfterAWorkersFirstAcceptedEntry) {
  CountingClock clock;
  // The clock is set for the whole process and lives on this function's stack, so it must be taken
  // out again before returning. The loop uses EXPECT only; a failing ASSERT would return early and
  // leave a dangling pointer behind.
  SetClock(&clock);
  m_server.Route("/r/a.jpg", Reply{200, {}, ImageBytes(2000)});
  struct Case {
    // The position of the entry in its worker's run, counted from 1 and handed to RunProcess.
    int32_t n;
    bool randomize;
    bool refused;
    bool shuffled;
  };
  // The first row meets all three conditions: first entry, Randomize on, entry accepted. Each
  // other row breaks exactly one of them and must not shuffle.
  const Case cases[] = {{1, true, false, true},
                        {2, true, false, false},
                        {1, false, false, false},
                        {1, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + (c.randomize ? " randomize" : "") +
                 (c.refused ? " refused" : ""));
    NewSession(SessionHtmlScan);
    Settings().Randomize = c.randomize;
    // Three waiting entries give the shuffle something to reorder.
    for (int i = 0; i < 3; ++i) {
      auto* waiting = new CDownloadItem();
      waiting->Init(Session(), m_server.Url("/r/w" + std::to_string(i) + ".jpg"), "", true, 2);
      Session().AppendItem(waiting);
    }
    // The count runs on across rows, and preparing the session may read the clock too, so the
    // baseline is taken right before the entry.
    const int readsBefore = clock.Reads();
    auto item = Item(c.refused ? std::string("no-slash") : m_server.Url("/r/a.jpg"), true);
    RunProcess(*item, c.n);
    // The shuffle is recognised by its use of the clock, not by the new order, which could by
    // chance equal the old one. This holds as long as nothing else in processing an entry reads
    // the tick count, which the three unshuffled rows confirm.
    EXPECT_EQ(clock.Reads() > readsBefore, c.shuffled);
  }
  SetClock(nullptr);
}

// Needs no server or session, hence no fixture. An empty proxy text must leave the proxy off; a
// text made by FormatProxyText must come apart again into the same host and port.
TEST(HttpPipelineOptions, TheWorkersProxyTextBecomesANamedProxy) {
  WorkerOptions worker;
  worker.agentName = "Agent/1.0";
  HttpTimeouts timeouts;
  timeouts.receive = std::chrono::milliseconds(1234);
  HttpSessionOptions plain = MakeHttpSessionOptions(worker, timeouts);
  EXPECT_EQ(plain.agentName, "Agent/1.0");
  EXPECT_FALSE(plain.useProxy);
  EXPECT_EQ(plain.timeouts.receive.count(), 1234);

  worker.proxy = FormatProxyText("proxy", 3128);
  HttpSessionOptions proxied = MakeHttpSessionOptions(worker);
  EXPECT_TRUE(proxied.useProxy);
  EXPECT_EQ(ProxyUrl(proxied.proxyHost, proxied.proxyPort), "http://proxy:3128");
  EXPECT_EQ(proxied.proxyHost, "proxy");
  EXPECT_EQ(proxied.proxyPort, 3128);
}

TEST_F(ItemProcessTest, TheHttpPipelineRunsEntriesOnItsWorkersSession) {
  m_server.Route("/p/a.jpg", Reply{200, {}, ImageBytes(2000)});
  m_server.Route("/p/b.jpg", Reply{200, {}, ImageBytes(3000)});
  HttpItemPipeline pipeline;
  WorkerOptions options;
  options.agentName = "Netgarner-test";
  // The context carries the HTTP session from entry to entry; the test keeps it alive across both
  // calls so that the connection can be reused.
  std::unique_ptr<WorkerContext> worker = pipeline.OpenWorker(Session(), options);
  ASSERT_NE(worker, nullptr);
  auto a = Item(m_server.Url("/p/a.jpg"), true);
  auto b = Item(m_server.Url("/p/b.jpg"), true);
  pipeline.Process(*a, Session(), *worker, 1);
  pipeline.Process(*b, Session(), *worker, 2);
  EXPECT_EQ(m_sandbox.Files(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  const std::vector<RecordedRequest> requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("User-Agent"), "Netgarner-test");
  // Equal connection numbers prove that the second entry went over the first one's connection.
  EXPECT_EQ(requests[0].Connection(), requests[1].Connection());

  // A context some other pipeline opened cannot carry a fetch.
  class Foreign final : public WorkerContext {};
  // Has the right base type but not the type this pipeline opens, so Process has to notice the
  // difference at run time.
  Foreign foreign;
  auto c = Item(m_server.Url("/p/a.jpg"), true);
  pipeline.Process(*c, Session(), foreign, 3);
  EXPECT_EQ(c->m_nState.Get(), ItemFailed);
  // Still the two requests from before: the entry failed without reaching the server.
  EXPECT_EQ(m_server.RequestCount(), 2u);
}

}  // namespace
}  // namespace fetch_test
