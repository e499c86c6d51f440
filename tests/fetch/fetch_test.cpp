// The fetch against the test server: the status table, redirections, the Location rule, the early
// size test, the in-memory limit, time-outs and broken transfers, the login, the compatibility
// headers, encoded request targets, connection reuse and local files.
#include <gtest/gtest.h>

#include <set>
#include <type_traits>
#include <utility>

#include "fetch_fixture.h"
#include "support/raw_responder.h"

namespace fetch_test {
namespace {

// Runs single queue entries through Fetch against in-process servers and checks what is left
// behind: state, log line, counters, body and the requests the servers saw. A test routes a reply,
// takes an entry from Item and calls RunFetch, which splits the URL, calls Fetch and then applies
// the outcome handed back or counts the download. The log and the session counters belong to the
// session, so loops over cases call NewSession before each case and change its settings
// afterwards. The servers, m_global, m_http, m_limits and m_body live as long as the test, so
// recorded requests, global totals and compatibility mode carry over from case to case unless
// reset.
class FetchTest : public FetchFixture {};

// A fetch says what it left its entry with as a value of its own: neither is a bare truth value
// that a caller could take for the whole story.
static_assert(std::is_same_v<decltype(Fetch(std::declval<CDownloadItem&>(),
                                            std::declval<CSession&>(), std::declval<HttpSession&>(),
                                            "", "", 0, ServiceHttp, std::declval<std::string&>())),
                             FetchResult>);
// The trait looks at implicit conversion, so what must not compile is a line such as "bool ok =
// Fetch(...)", which would drop the outcome and leave the entry in transfer.
static_assert(!std::is_convertible_v<FetchResult, bool>);
// The call stands inside decltype and is not run, so no live transfer is needed; a changed return
// type or parameter list stops the build here.
static_assert(
    std::is_same_v<decltype(ReceiveResponse(std::declval<CDownloadItem&>(),
                                            std::declval<CSession&>(), std::declval<Transfer&>(),
                                            "", false, std::declval<std::string&>())),
                   StepResult>);

// Rows are filled by position, so the order of the fields is part of the table. The last three are
// what ExpectOutcome compares: the entry's state, then kind and id of its log line.
struct StatusCase {
  int status;
  ItemState state;
  int32_t kind;
  int32_t id;
};

// A row such as 404 is served at /status/404.jpg and must leave the entry failed with one
// IDS_FILE_NOT_FOUND line. The states matter beyond the wording of the log: 408, 503 and 504 leave
// the entry broken, while 500 leaves it failed.
TEST_F(FetchTest, EveryStatusOtherThan200EndsTheEntryAsTheTableSays) {
  const StatusCase cases[] = {
      {203, ItemBroken, LogError, IDS_INCOMPLETE},
      {206, ItemBroken, LogError, IDS_INCOMPLETE},
      {412, ItemBroken, LogError, IDS_INCOMPLETE},
      {413, ItemBroken, LogError, IDS_INCOMPLETE},
      // Without a Location the HTTP layer has nothing to follow: the redirection reaches us.
      {301, ItemSkipped, LogWarning, IDS_REDIRECTED},
      {302, ItemSkipped, LogWarning, IDS_REDIRECTED},
      {303, ItemSkipped, LogWarning, IDS_REDIRECTED},
      {305, ItemFailed, LogError, IDS_ACCESS_DENIED},
      {401, ItemFailed, LogError, IDS_ACCESS_DENIED},
      {402, ItemFailed, LogError, IDS_ACCESS_DENIED},
      {403, ItemFailed, LogError, IDS_ACCESS_DENIED},
      {407, ItemFailed, LogError, IDS_ACCESS_DENIED},
      {400, ItemFailed, LogError, IDS_SERVER_ERROR},
      {415, ItemFailed, LogError, IDS_SERVER_ERROR},
      {500, ItemFailed, LogError, IDS_SERVER_ERROR},
      {505, ItemFailed, LogError, IDS_SERVER_ERROR},
      {404, ItemFailed, LogError, IDS_FILE_NOT_FOUND},
      {408, ItemBroken, LogError, IDS_FILE_TIMED_OUT},
      {503, ItemBroken, LogError, IDS_FILE_TIMED_OUT},
      {504, ItemBroken, LogError, IDS_FILE_TIMED_OUT},
      // Every other status.
      {201, ItemFailed, LogError, IDS_DOWNLOAD_FAILED},
      {204, ItemFailed, LogError, IDS_DOWNLOAD_FAILED},
      {304, ItemFailed, LogError, IDS_DOWNLOAD_FAILED},
      {307, ItemFailed, LogError, IDS_DOWNLOAD_FAILED},
      {410, ItemFailed, LogError, IDS_DOWNLOAD_FAILED},
      {502, ItemFailed, LogError, IDS_DOWNLOAD_FAILED},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.status);
    // ExpectOutcome wants exactly one outcome line in the log, so a session shared between rows
    // would fail from the second row on.
    NewSession(SessionHtmlScan);
    const std::string path = "/status/" + std::to_string(c.status) + ".jpg";
    // Answers that carry no body by definition get none.
    const bool bodiless = c.status == 204 || c.status == 304;
    // The 4000 bytes are there to be ignored: had the fetch read an error's body, m_nBytes below
    // would not be 0.
    m_server.Route(path, Reply{c.status, {}, bodiless ? std::string() : ImageBytes(4000)});
    auto item = Item(m_server.Url(path), true);
    EXPECT_FALSE(RunFetch(*item));
    ExpectOutcome(*item, c.state, c.kind, c.id);
    // The attempt counts as a try even though it brought nothing.
    EXPECT_EQ(item->m_nTries.Get(), 1);
    EXPECT_EQ(item->m_nBytes.Get(), 0u);  // no body of an error answer is read
    EXPECT_EQ(Session().m_nDownloaded.Get(), 0);
    // m_global outlives the sessions, so a zero here also covers the rows before this one.
    EXPECT_EQ(m_global.TotalFiles.Get(), 0);
    EXPECT_EQ(item->m_pFile, nullptr);
  }
  EXPECT_TRUE(m_sandbox.Files().empty());
}

// Follows one announced body of 20000 bytes through the places that count it: the entry, the
// session and the global totals, and then fetches the same entry again.
TEST_F(FetchTest, ASuccessfulFetchHoldsTheBodyCountsOnceAndLogsOnce) {
  const std::string bytes = ImageBytes(20000);
  m_server.Route("/img/photo.jpg", Reply{200, {{"Content-Type", "image/jpeg"}}, bytes});
  auto item = Item(m_server.Url("/img/photo.jpg"), true);
  Session().m_nBytes = 100;  // bytes of earlier entries stay counted

  EXPECT_TRUE(RunFetch(*item));
  EXPECT_EQ(m_body, bytes);
  ExpectOutcome(*item, ItemDone, LogInfo, IDS_FILE_DOWNLOADED);
  EXPECT_EQ(item->m_nBytes.Get(), bytes.size());
  EXPECT_EQ(item->m_nLength.Get(), static_cast<int64_t>(bytes.size()));  // as announced
  // 100 + 20000 = 20100: the fetch adds to the session's count and does not overwrite it.
  EXPECT_EQ(Session().m_nBytes.Get(), 100 + bytes.size());
  EXPECT_EQ(Session().m_nDownloaded.Get(), 1);
  EXPECT_EQ(Session().m_nFailed.Get() + Session().m_nSkipped.Get(), 0);
  EXPECT_EQ(m_global.TotalFiles.Get(), 1);
  // The 100 earlier bytes were set on the session alone, so the global total is 20000.
  EXPECT_EQ(m_global.TotalBytes.Get(), bytes.size());
  // Announced length: the buffer was sized once for the whole body.
  EXPECT_EQ(m_body.capacity(), bytes.size());
  EXPECT_EQ(m_sink.Count(WM_APP_SESSIONCHANGED), 1u);
  // Two from the fetch, one from its log line.
  EXPECT_EQ(m_sink.Count(WM_APP_QUEUECHANGED), 3u);
  EXPECT_EQ(Session().m_pCurrentItem, nullptr);
  EXPECT_EQ(item->m_pFile, nullptr);

  // A second attempt counts a second try and starts the bytes afresh.
  item->m_nState = ItemWaiting;
  // ExpectOutcome would not fit this attempt, since the log of the session already holds the line
  // of the first one.
  EXPECT_TRUE(RunFetch(*item));
  EXPECT_EQ(item->m_nTries.Get(), 2);
  // 20000 again, not 40000, because the count of the entry belongs to its latest attempt.
  EXPECT_EQ(item->m_nBytes.Get(), bytes.size());
}

// Without a Content-Length the end of a body is told by the closing connection or by the last
// chunk. Both ways must give the same bytes and the same outcome.
TEST_F(FetchTest, BodiesWithoutAnnouncedLengthArriveWhole) {
  const std::string bytes = ImageBytes(300000);
  m_server.Route("/close.jpg", Reply{.body = bytes, .noContentLength = true});
  m_server.Route("/chunked.jpg", Reply{.body = bytes, .chunked = true});
  for (const char* path : {"/close.jpg", "/chunked.jpg"}) {
    SCOPED_TRACE(path);
    NewSession(SessionHtmlScan);
    auto item = Item(m_server.Url(path), true);
    EXPECT_TRUE(RunFetch(*item));
    EXPECT_EQ(m_body, bytes);
    EXPECT_EQ(item->m_nBytes.Get(), bytes.size());
    // Zero stands for "not announced", so m_nLength cannot be read as the size of the body: here
    // it is 0 while m_nBytes is 300000.
    EXPECT_EQ(item->m_nLength.Get(), 0);  // none announced
    ExpectOutcome(*item, ItemDone, LogInfo, IDS_FILE_DOWNLOADED);
  }
}

TEST_F(FetchTest, RedirectionsAreFollowedBeforeTheStatusIsSeen) {
  const std::string bytes = ImageBytes(3000);
  m_server.Route("/final.jpg", Reply{200, {}, bytes});
  m_server.RedirectChain({"/r1.jpg", "/r2.jpg"}, m_server.Url("/final.jpg"), 301);
  // With a Location the 307 is followed; the 307 in the status table has none and ends as a failed
  // download.
  m_server.Route("/r307.jpg", Reply::Redirect(m_server.Url("/final.jpg"), 307));
  for (const char* path : {"/r1.jpg", "/r307.jpg"}) {
    SCOPED_TRACE(path);
    NewSession(SessionHtmlScan);
    auto item = Item(m_server.Url(path), true);
    EXPECT_TRUE(RunFetch(*item));
    EXPECT_EQ(m_body, bytes);
    // The log keeps the URL as queued, not where the answer came from.
    ExpectOutcome(*item, ItemDone, LogInfo, IDS_FILE_DOWNLOADED);
  }
  // Two starting paths, one request each: the chain through /r2.jpg and the single hop both arrive
  // here once.
  EXPECT_EQ(m_server.RequestsFor("/final.jpg").size(), 2u);
}

// The two pages point at each other, so only a limit on the number of redirections can end the
// fetch. The entry fails with the general download error, not with IDS_REDIRECTED, which the
// status table expects for a redirection that cannot be followed.
TEST_F(FetchTest, ARedirectionLoopEndsAsAFailedDownload) {
  m_server.Route("/loop/a.jpg", Reply::Redirect(m_server.Url("/loop/b.jpg")));
  m_server.Route("/loop/b.jpg", Reply::Redirect(m_server.Url("/loop/a.jpg")));
  auto item = Item(m_server.Url("/loop/a.jpg"), true);
  EXPECT_FALSE(RunFetch(*item));
  ExpectOutcome(*item, ItemFailed, LogError, IDS_DOWNLOAD_FAILED);
  // The first request and at most 20 redirections.
  EXPECT_LE(m_server.RequestCount(), 21u);
  // The lower bound shows that the redirections were followed up to the limit; a check for
  // repeated URLs would have stopped after two or three requests.
  EXPECT_GE(m_server.RequestCount(), 20u);
}

// The same body is fetched three times and only the circumstances change: with the Location line,
// without it, and with it in compatibility mode. The queued names end in .jpg each time, so a pass
// can come only from the name in the header.
TEST_F(FetchTest, ALocationLineOfA200NamesTheBodyForTheBlockCheck) {
  const std::string page = "<html><body>notes, served as text</body></html>";
  // With status 200 the Location is no redirection, and nothing is asked of the host it names.
  m_server.Route("/notes.jpg", Reply{200, {{"Location", "http://h/notes.txt"}}, page});
  m_server.Route("/plain.jpg", Reply{200, {}, page});

  // The ".txt" name from the Location line spares the body from being sniffed.
  auto named = Item(m_server.Url("/notes.jpg"), true);
  EXPECT_TRUE(RunFetch(*named));
  ExpectOutcome(*named, ItemDone, LogInfo, IDS_FILE_DOWNLOADED);

  // Without it the same body is an error page served for an image.
  NewSession(SessionHtmlScan);
  auto plain = Item(m_server.Url("/plain.jpg"), true);
  EXPECT_FALSE(RunFetch(*plain));
  ExpectOutcome(*plain, ItemSkipped, LogWarning, IDS_NOT_AN_IMAGE);

  // In compatibility mode the Location line is not looked at.
  NewSession(SessionHtmlScan);
  // The flag sits in m_global, which NewSession does not replace, so it would hold for any case
  // added below.
  m_global.CompatibilityMode = true;
  auto compatible = Item(m_server.Url("/notes.jpg"), true);
  EXPECT_FALSE(RunFetch(*compatible));
  ExpectOutcome(*compatible, ItemSkipped, LogWarning, IDS_NOT_AN_IMAGE);
}

TEST_F(FetchTest, TheEarlySizeTestSkipsAnnouncedSmallFilesBeforeTheirBody) {
  const std::string bytes = ImageBytes(9000);  // 8 KB, below 10
  m_server.Route("/small.jpg", Reply{200, {}, bytes});
  m_server.Route("/small-unannounced.jpg", Reply{.body = bytes, .noContentLength = true});
  // "<html>" is 6 characters, and 6 + 8994 = 9000, so the page is as small as the pictures and
  // differs from them only in kind.
  m_server.Route("/small.html", Reply::Text("<html>" + std::string(8994, ' ')));

  // The three picture rows end in the same state with the same message; bytesRead tells which
  // check refused them, 0 for the early one and 9000 for the final one.
  struct Case {
    const char* path;
    bool bFile;
    bool compatible;
    ItemState state;
    int32_t id;
    uint64_t bytesRead;
  };
  const Case cases[] = {
      {"/small.jpg", true, false, ItemSkipped, IDS_NOT_BIG_ENOUGH, 0},
      // Unannounced, or in compatibility mode: read whole, then refused by the final check.
      {"/small-unannounced.jpg", true, false, ItemSkipped, IDS_NOT_BIG_ENOUGH, 9000},
      {"/small.jpg", true, true, ItemSkipped, IDS_NOT_BIG_ENOUGH, 9000},
      // A page is never skipped for its size.
      {"/small.html", false, false, ItemDone, IDS_FILE_DOWNLOADED, 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.compatible ? " compatible" : ""));
    NewSession(SessionHtmlScan);
    // This has to come after NewSession, which switches the filter off for the session it builds.
    Settings().UseFileSizeFilter = true;
    Settings().FileSizeFilter = 10;
    // Written for each row, true or false, because the setting of the third row would otherwise
    // still hold for the page in the fourth.
    m_global.CompatibilityMode = c.compatible;
    auto item = Item(m_server.Url(c.path), c.bFile);
    EXPECT_EQ(RunFetch(*item), c.state == ItemDone);
    ExpectOutcome(*item, c.state, c.state == ItemDone ? LogInfo : LogWarning, c.id);
    EXPECT_EQ(item->m_nBytes.Get(), c.bytesRead);
  }
}

// The limit lies between seven and eight bytes: "abcdefg" is skipped and "abcdefgh" is taken. It
// applies to pages as well as pictures, and the skip is logged as information, not as a warning.
TEST_F(FetchTest, ShortAndEmptyBodiesAreSkippedAsEmpty) {
  struct Case {
    const char* path;
    std::string body;
    bool bFile;
  };
  const Case cases[] = {
      {"/empty.jpg", "", true},       // nothing arrived: the final check
      {"/five.html", "<b>x", false},  // a short first block: the first check, pages too
      {"/five.jpg", "abcde", true},
      {"/seven.jpg", "abcdefg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    NewSession(SessionHtmlScan);
    m_server.Route(c.path, Reply{200, {}, c.body});
    auto item = Item(m_server.Url(c.path), c.bFile);
    EXPECT_FALSE(RunFetch(*item));
    ExpectOutcome(*item, ItemSkipped, LogInfo, IDS_EMPTY);
    EXPECT_EQ(Session().m_nDownloaded.Get(), 0);
  }
  // Eight bytes are enough.
  NewSession(SessionHtmlScan);
  // These eight letters are no picture, and yet the entry is accepted under a .jpg name: the
  // content check refuses what it recognises as something else and does not ask for the opening
  // bytes of an image.
  m_server.Route("/eight.jpg", Reply{200, {}, "abcdefgh"});
  auto eight = Item(m_server.Url("/eight.jpg"), true);
  EXPECT_TRUE(RunFetch(*eight));
  EXPECT_EQ(m_body, "abcdefgh");
}

TEST_F(FetchTest, ContentTheImageDoesNotHoldIsSkipped) {
  // The length 30 is given because the text holds zero bytes; built from the literal alone, the
  // string would end after seven bytes, before the NETSCAPE2.0 block that marks a looping GIF.
  std::string gif("GIF89a\x10\x00\x10\x00\x00\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 30);
  gif += ImageBytes(500);
  // Upper-case tags here, lower-case ones in /plain.jpg of the Location test: both are recognised
  // as a page.
  m_server.Route("/error.jpg", Reply::Text("<HTML><HEAD><TITLE>404</TITLE></HEAD></HTML>"));
  m_server.Route("/program.jpg",
                 Reply{200, {}, std::string("MZ\x90\x00\x03", 5) + ImageBytes(2000)});
  m_server.Route("/anim.gif", Reply{200, {{"Content-Type", "image/gif"}}, gif});
  // The three /anim.gif rows change one thing at a time. The animation is refused as a banner in
  // an HTML Scan with SkipBanners on; an Image Scan, or the setting turned off, lets the same
  // bytes through.
  struct Case {
    const char* path;
    int32_t type;
    bool skipBanners;
    ItemState state;
    int32_t id;
  };
  const Case cases[] = {
      {"/error.jpg", SessionHtmlScan, true, ItemSkipped, IDS_NOT_AN_IMAGE},
      {"/program.jpg", SessionHtmlScan, true, ItemSkipped, IDS_NOT_AN_IMAGE},
      {"/anim.gif", SessionHtmlScan, true, ItemSkipped, IDS_IDENTIFIED_BANNER},
      {"/anim.gif", SessionImageScan, true, ItemDone, IDS_FILE_DOWNLOADED},
      {"/anim.gif", SessionHtmlScan, false, ItemDone, IDS_FILE_DOWNLOADED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " type " + std::to_string(c.type));
    NewSession(c.type);
    Settings().SkipBanners = c.skipBanners;
    auto item = Item(m_server.Url(c.path), true);
    EXPECT_EQ(RunFetch(*item), c.state == ItemDone);
    ExpectOutcome(*item, c.state, c.state == ItemDone ? LogInfo : LogWarning, c.id);
  }
}

// Four ways for a body to stop before its end. What does arrive looks like the start of a good
// picture in the first three, so the fetch must judge by how the transfer ended and not by the
// content.
TEST_F(FetchTest, BrokenTransfersEndAsFailedDownloads) {
  const std::string bytes = ImageBytes(10000);
  // 4000 bytes are sent where 10000 are announced, so 6000 are missing when the answer ends.
  m_server.Route("/short.jpg", Reply{.body = bytes.substr(0, 4000), .contentLength = 10000});
  m_server.Route("/dropped.jpg", Reply{.body = bytes, .dropAfter = 5000});
  RawResponder reset(
      {RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + bytes.substr(0, 5000)),
       RawStep::Reset()});
  // Chunk sizes are hexadecimal: "10" announces the 16 characters that follow, and "zz" is no
  // number, so the body cannot be continued.
  RawResponder brokenChunks({RawStep::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "10\r\n0123456789abcdef\r\nzz\r\n"),
                             RawStep::Close()});
  const std::string urls[] = {m_server.Url("/short.jpg"), m_server.Url("/dropped.jpg"),
                              reset.Url("/reset.jpg"), brokenChunks.Url("/chunks.jpg")};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    NewSession(SessionHtmlScan);
    auto item = Item(url, true);
    EXPECT_FALSE(RunFetch(*item));
    ExpectOutcome(*item, ItemFailed, LogError, IDS_DOWNLOAD_FAILED);
    // The bytes received before the break do not make the entry a download, neither for the
    // session nor in the global totals.
    EXPECT_EQ(Session().m_nDownloaded.Get(), 0);
    EXPECT_EQ(m_global.TotalFiles.Get(), 0);
  }
}

// Silence is met at three points: before the head of the answer, after 2500 bytes of the body, and
// at a port that does not answer.
TEST_F(FetchTest, SilentServersEndAsFailedDownloadsAfterTheLoweredTimeOuts) {
  // The time-outs belong to the HTTP session, so the test passes one of its own to RunFetch;
  // m_http would wait for its normal time-outs.
  HttpSession quick(QuickTimeouts());
  m_server.Route("/silent.jpg", Reply{.body = ImageBytes(4000), .stallHead = true});
  m_server.Route("/stalls.jpg", Reply{.body = ImageBytes(4000), .stallAfter = 2500});
  UnansweredPort unanswered;
  const std::string urls[] = {m_server.Url("/silent.jpg"), m_server.Url("/stalls.jpg"),
                              unanswered.Url("/a.jpg")};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    NewSession(SessionHtmlScan);
    auto item = Item(url, true);
    EXPECT_FALSE(RunFetch(*item, quick));
    ExpectOutcome(*item, ItemFailed, LogError, IDS_DOWNLOAD_FAILED);
  }
  // The stalled answers are still held by the server after the client has given up; this lets them
  // go.
  m_server.ReleaseStalls();
}

// The first three scripts keep sending something every 10 ms, so the receive time-out of 500 ms
// never sees a silence and another limit has to end them. The last two give a length that cannot
// be relied on and then close after half the picture.
TEST_F(FetchTest, HostileServersNeitherHoldAnEntryNorPassOffABodyOfUntrustedLength) {
  using std::chrono::milliseconds;
  HttpSessionOptions options = QuickTimeouts();
  // One byte every 10 ms is about 30 bytes in 300 ms, far below this limit. Without it the 600
  // bytes would arrive after 6 seconds and the entry would count as done.
  options.timeouts.lowSpeedBytes = 500;
  options.timeouts.lowSpeedTime = milliseconds(300);
  HttpSession hostile(options);
  const std::string image = ImageBytes(600);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 600\r\n\r\n";
  // A line is 10 + 100 + 2 = 112 bytes, so 300 of them make 33600 bytes of header spread over 3
  // seconds.
  const std::string filler = "X-Filler: " + std::string(100, 'f') + "\r\n";
  // The announced 18446744073709551616 is 2 to the power of 64, one more than 64 bits can hold, so
  // a careless conversion could turn it into a small number. Of the two lengths, 600 and 300,
  // believing the second would make the 300 bytes sent look complete. Both rows expect a broken
  // entry with a reason, whereas the slow ones simply fail.
  struct Case {
    const char* name;
    std::vector<RawStep> script;
    ItemState state;
    int32_t id;
    std::string reason;  // the reason record after the outcome, where the fetch gives one
  } const cases[] = {
      // Each would end in a whole image after some seconds.
      {"trickled body",
       {RawStep::Send(head), RawStep::Trickle(image, 1, milliseconds(10))},
       ItemFailed,
       IDS_DOWNLOAD_FAILED,
       ""},
      {"header lines without end",
       {RawStep::Send("HTTP/1.1 200 OK\r\n"), RawStep::Repeat(filler, 300, milliseconds(10)),
        RawStep::Send("Content-Length: 600\r\n\r\n" + image)},
       ItemFailed,
       IDS_DOWNLOAD_FAILED,
       ""},
      {"interim answers without end",
       {RawStep::Repeat("HTTP/1.1 100 Continue\r\n\r\n", 300, milliseconds(10)),
        RawStep::Send(head + image)},
       ItemFailed,
       IDS_DOWNLOAD_FAILED,
       ""},
      // Each would end in half an image saved as the whole.
      {"length too large",
       {RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n" +
                      image.substr(0, 300)),
        RawStep::Close()},
       ItemBroken,
       IDS_INCOMPLETE,
       "a Content-Length too large to be a length"},
      {"two lengths",
       {RawStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 600\r\nContent-Length: 300\r\n\r\n" +
                      image.substr(0, 300)),
        RawStep::Close()},
       ItemBroken,
       IDS_INCOMPLETE,
       "two different Content-Length values (600 and 300)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawResponder raw(c.script);
    NewSession(SessionHtmlScan);
    auto item = Item(raw.Url("/hostile.jpg"), true);
    EXPECT_FALSE(RunFetch(*item, hostile));
    EXPECT_EQ(item->m_nState.Get(), c.state);
    const std::vector<Line> log = LogWithReasons();
    // at() throws on an empty log, so a missing outcome line fails the test and nothing is read
    // past the end.
    EXPECT_EQ(log.at(0), (Line{LogError, c.id, item->m_strUrl}));
    // Rows with an empty reason say nothing about further log lines; those are left unchecked.
    if (!c.reason.empty()) {
      EXPECT_EQ(log.size(), 2u);
      // EXPECT_EQ goes on after a failure, so the size is tested again before the second line is
      // read.
      if (log.size() > 1) {
        EXPECT_EQ(log[1], (Line{LogError, IDS_REASON, c.reason}));
      }
    }
    EXPECT_EQ(Session().m_nDownloaded.Get(), 0);
  }
}

// The limit is 65536 bytes and the large bodies have 102400 or slightly more. An announced length
// is refused from the head alone; an unannounced body is read until the next block would pass the
// limit.
TEST_F(FetchTest, BodiesPastTheInMemoryLimitFailAndReleaseTheBuffer) {
  m_limits.maxBodyBytes = 64 * 1024;
  const std::string big = ImageBytes(100 * 1024);
  m_server.Route("/announced.jpg", Reply{200, {}, big});
  m_server.Route("/endless.jpg", Reply{.body = big, .noContentLength = true});
  m_server.Route("/endless.html", Reply{.body = "<html>" + big, .chunked = true});
  m_server.Route("/fits.jpg", Reply{200, {}, big.substr(0, 64 * 1024)});
  struct Case {
    const char* path;
    bool bFile;
    bool announced;  // an announced length above the limit fails before any body byte
  };
  const Case cases[] = {{"/announced.jpg", true, true},
                        {"/endless.jpg", true, false},
                        {"/endless.html", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    NewSession(SessionHtmlScan);
    auto item = Item(m_server.Url(c.path), c.bFile);
    EXPECT_FALSE(RunFetch(*item));
    ExpectOutcome(*item, ItemFailed, LogError, IDS_DOWNLOAD_FAILED);
    EXPECT_TRUE(m_body.empty());
    // An empty string can still hold its memory, so the capacity is checked too. RunFetch merely
    // clears m_body, which need not give memory back, so the body that fits is fetched after these
    // rows.
    EXPECT_LT(m_body.capacity(), 1024u);  // nothing reserved, or given back
    if (c.announced) {
      EXPECT_EQ(item->m_nBytes.Get(), 0u);
    } else {
      // Read up to the limit, and no block beyond it kept.
      EXPECT_LE(item->m_nBytes.Get(), m_limits.maxBodyBytes);
      // One more block would have passed 65536, so the reading went on as far as it could and did
      // not stop early.
      EXPECT_GT(item->m_nBytes.Get() + kReadBlockBytes, m_limits.maxBodyBytes);
    }
  }
  // A body of exactly the limit is still taken.
  NewSession(SessionHtmlScan);
  auto fits = Item(m_server.Url("/fits.jpg"), true);
  EXPECT_TRUE(RunFetch(*fits));
  // 65536 bytes received with a limit of 65536: the limit itself is still allowed.
  EXPECT_EQ(m_body.size(), 64u * 1024);
}

// An origin is scheme, host and port together. The first table varies these between the session's
// start URL and the entry; the second follows redirections, where the decision has to be taken
// anew for the next request.
TEST_F(FetchTest, TheLoginGoesOnlyToTheSessionsOwnOrigin) {
  // other listens on 127.0.0.1 too, on a port of its own.
  TestServer other(TestServer::Options{.secondHost = true});
  const std::string bytes = ImageBytes(2000);
  // The reply carries a user and a password to ask for, so a row that sends no login here may be
  // refused. That is why the result of the fetch is checked only where the login was sent.
  Reply guarded{200, {}, bytes};
  guarded.user = "anna";
  guarded.password = "s3cret";
  m_server.Route("/private.jpg", guarded);
  other.Route("/open.jpg", Reply{200, {}, bytes});
  const std::string port = std::to_string(m_server.Port());

  struct Case {
    std::string url;
    std::string start;  // the session's start URL
    std::string user;
    bool loginSent;
  };
  const Case cases[] = {
      {m_server.Url("/private.jpg"), m_server.Url("/index.html"), "anna", true},
      {"http://localhost:" + port + "/private.jpg", "http://LocalHost:" + port + "/index.html",
       "anna", true},
      {other.Url("/open.jpg", "127.0.0.2"), m_server.Url("/index.html"), "anna", false},
      // The same host on another port, and the http side of an https session.
      {other.Url("/open.jpg"), m_server.Url("/index.html"), "anna", false},
      {m_server.Url("/private.jpg"), "https://127.0.0.1:" + port + "/index.html", "anna", false},
      {m_server.Url("/private.jpg"), "http://127.0.0.1/index.html", "anna", false},
      {m_server.Url("/private.jpg"), m_server.Url("/index.html"), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " start " + c.start + " user '" + c.user + "'");
    NewSession(SessionHtmlScan);
    m_server.ClearRequests();
    other.ClearRequests();
    Session().m_strUrl = c.start;
    Session().m_strUser = c.user;
    // The password is set even in the row with an empty user, which shows that without a user no
    // login is sent.
    Session().m_strPassword = "s3cret";
    auto item = Item(c.url, true);
    const bool ok = RunFetch(*item);
    // A row asks one server or the other, so the requests of both are put together and the count
    // below covers them.
    std::vector<RecordedRequest> requests = m_server.Requests();
    for (const RecordedRequest& r : other.Requests()) requests.push_back(r);
    // Exactly one request also means that a refused entry is not asked for a second time with the
    // login.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].HasHeader("Authorization"), c.loginSent);
    if (c.loginSent) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(requests[0].Header("Authorization"), BasicAuthorization("anna", "s3cret"));
    }
  }

  // Each hop of a redirection: the login goes along only while it stays at the session's origin.
  m_server.Route("/away.jpg", Reply::Redirect(other.Url("/open.jpg", "127.0.0.2")));
  m_server.Route("/port.jpg", Reply::Redirect(other.Url("/open.jpg")));
  // The relative target stays on the same server, and that picture asks for the login: dropping it
  // at the hop would make the fetch fail.
  m_server.Route("/moved.jpg", Reply::Redirect("/private.jpg"));
  // second is the server that gets the last request of the chain. For /moved.jpg that is m_server
  // again, which then holds both requests.
  struct Hop {
    const char* path;
    bool secondLogin;
    TestServer* second;
  } const hops[] = {
      {"/away.jpg", false, &other}, {"/port.jpg", false, &other}, {"/moved.jpg", true, &m_server}};
  for (const Hop& hop : hops) {
    SCOPED_TRACE(hop.path);
    NewSession(SessionHtmlScan);
    // Turned off so that the domain rule plays no part in the hop to 127.0.0.2.
    Settings().PreventOutsideDomain = false;
    m_server.ClearRequests();
    other.ClearRequests();
    Session().m_strUser = "anna";
    Session().m_strPassword = "s3cret";
    auto item = Item(m_server.Url(hop.path), true);
    EXPECT_TRUE(RunFetch(*item));
    const std::vector<RecordedRequest> first = m_server.RequestsFor(hop.path);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].HasHeader("Authorization"));
    const std::vector<RecordedRequest> all = hop.second->Requests();
    ASSERT_FALSE(all.empty());
    // Makes sure the last request is the one after the redirection. On m_server the first hop is
    // recorded too, and its login would otherwise be taken for that of the second.
    EXPECT_NE(all.back().path, hop.path);
    EXPECT_EQ(all.back().HasHeader("Authorization"), hop.secondLogin);
  }
}

// Runs the same picture with the mode on and then off, so the headers can be put down to the mode
// alone.
TEST_F(FetchTest, CompatibilityModeSendsItsFourHeaders) {
  m_server.Route("/c.jpg", Reply{200, {}, ImageBytes(2000)});
  m_global.CompatibilityMode = true;
  auto item = Item(m_server.Url("/c.jpg"), true);
  EXPECT_TRUE(RunFetch(*item));
  ASSERT_EQ(m_server.Requests().size(), 1u);
  const RecordedRequest request = m_server.Requests()[0];
  EXPECT_EQ(request.Header("Accept"), "image/gif, image/x-xbitmap, image/jpeg, */*");
  EXPECT_EQ(request.Header("Accept-Language"), "en-us");
  // The referer that Item gives the entry contains the server's port; the value expected here has
  // none, so it is not the entry's own.
  EXPECT_EQ(request.Header("Referer"), "http://127.0.0.1/index.html");
  EXPECT_EQ(request.Header("Connection"), "Keep-Alive");
  // Nothing asks for an encoding: the body is stored as sent.
  EXPECT_FALSE(request.HasHeader("Accept-Encoding"));

  // Without it none of them is sent, and the entry's own referer never is.
  NewSession(SessionHtmlScan);
  m_global.CompatibilityMode = false;
  // Drops the request made in compatibility mode, so that index 0 below is the plain one.
  m_server.ClearRequests();
  auto plain = Item(m_server.Url("/c.jpg"), true);
  EXPECT_TRUE(RunFetch(*plain));
  ASSERT_EQ(m_server.Requests().size(), 1u);
  EXPECT_FALSE(m_server.Requests()[0].HasHeader("Referer"));
  EXPECT_FALSE(m_server.Requests()[0].HasHeader("Accept-Language"));
}

// Encoding happens on the way out: a space becomes %20, and UTF-8 bytes are escaped one by one, C3
// A6 to %C3%A6. An escape already present must not be escaped again, or %2F would go out as %252F
// and name another file.
TEST_F(FetchTest, TargetsAreSentEncodedWhileTheLogKeepsTheQueuedUrl) {
  const std::string bytes = ImageBytes(2000);
  m_server.Route("/my%20pic.jpg", Reply{200, {}, bytes});
  m_server.Route("/bilde-%C3%A6%C3%B8%C3%A5.jpg", Reply{200, {}, bytes});
  m_server.Route("/al%2Fready%20done.jpg", Reply{200, {}, bytes});
  struct Case {
    std::string queued;
    std::string sent;
  };
  const Case cases[] = {
      {"/my pic.jpg", "/my%20pic.jpg"},
      {"/bilde-\xC3\xA6\xC3\xB8\xC3\xA5.jpg", "/bilde-%C3%A6%C3%B8%C3%A5.jpg"},
      {"/al%2Fready done.jpg", "/al%2Fready%20done.jpg"},  // escapes stay as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queued);
    NewSession(SessionHtmlScan);
    m_server.ClearRequests();
    auto item = Item(m_server.Url(c.queued), true);
    EXPECT_TRUE(RunFetch(*item));
    ASSERT_EQ(m_server.Requests().size(), 1u);
    // target is compared as the server received it, so the encoding is checked directly and not
    // merely through a route that happened to match.
    EXPECT_EQ(m_server.Requests()[0].target, c.sent);
    EXPECT_EQ(m_body, bytes);
    ExpectOutcome(*item, ItemDone, LogInfo, IDS_FILE_DOWNLOADED);
  }
}

// The entries share m_http, which holds the connection. HTTP can use a connection again only after
// the previous answer has been read to its end, so an unread rest of a body would show up here as
// a second connection.
TEST_F(FetchTest, OneWorkerKeepsOneConnectionAcrossEntries) {
  for (int i = 0; i < 5; ++i) {
    m_server.Route("/k" + std::to_string(i) + ".jpg", Reply{200, {}, ImageBytes(3000 + i)});
  }
  for (int i = 0; i < 5; ++i) {
    auto item = Item(m_server.Url("/k" + std::to_string(i) + ".jpg"), true);
    EXPECT_TRUE(RunFetch(*item));
  }
  std::set<std::string> connections;
  // The set keeps each connection once, so five requests over the same one leave a single element.
  for (const RecordedRequest& r : m_server.Requests()) connections.insert(r.Connection());
  EXPECT_EQ(m_server.RequestCount(), 5u);
  EXPECT_EQ(connections.size(), 1u);
  EXPECT_EQ(m_global.TotalFiles.Get(), 5);
}

// Local entries take the same path through RunFetch as remote ones, with the same outcome for
// success. A file that cannot be opened, a folder and a URL naming a host all end as a failed
// connection, not as IDS_FILE_NOT_FOUND.
TEST_F(FetchTest, LocalFilesAreReadFromTheirPath) {
  const std::string page = "<html><a href=x.html>x</a></html>";
  m_sandbox.Write("local/a.html", page);
  m_sandbox.Write("local/my pic.jpg", ImageBytes(3000));
  // file:///C:/... on Windows, file:///tmp/... elsewhere.
  std::string root = m_sandbox.Path().generic_string();
  if (root.front() != '/') root.insert(0, "/");
  const std::string base = "file://" + root + "/local/";
  struct Case {
    std::string url;
    bool bFile;
    ItemState state;
    int32_t id;
  };
  const Case cases[] = {
      {base + "a.html", false, ItemDone, IDS_FILE_DOWNLOADED},
      {base + "my pic.jpg", true, ItemDone, IDS_FILE_DOWNLOADED},
      {base + "missing.html", false, ItemFailed, IDS_CONNECTION_FAILED},
      {base, false, ItemFailed, IDS_CONNECTION_FAILED},  // a folder is no file
      {"file://server/share/a.jpg", true, ItemFailed, IDS_CONNECTION_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    NewSession(SessionHtmlScan);
    auto item = Item(c.url, c.bFile);
    EXPECT_EQ(RunFetch(*item), c.state == ItemDone);
    ExpectOutcome(*item, c.state, c.state == ItemDone ? LogInfo : LogError, c.id);
    EXPECT_EQ(item->m_pFile, nullptr);
  }
  NewSession(SessionHtmlScan);
  auto item = Item(base + "a.html", false);
  EXPECT_TRUE(RunFetch(*item));
  EXPECT_EQ(m_body, page);
  // m_global has added up over the sessions: a.html was read twice and the picture once, 2 * 33 +
  // 3000 = 3066 bytes. The failed rows added nothing.
  EXPECT_EQ(m_global.TotalBytes.Get(), 2 * page.size() + 3000);
  EXPECT_EQ(m_server.RequestCount(), 0u);
}

TEST(LocalFilePath, RemovesTheSchemeInFrontOfAnAbsolutePath) {
#ifdef _WIN32
  // Here the third slash goes with the scheme, because the path starts at the drive letter.
  EXPECT_EQ(LocalFilePath("file:///C:/x/a.jpg"), "C:/x/a.jpg");
#else
  // Here the third slash stays: it is the root of the path.
  EXPECT_EQ(LocalFilePath("file:///tmp/a.html"), "/tmp/a.html");
#endif
  // A URL that names a host is handed back unchanged, which fits the share row of the test above
  // ending as a failed connection.
  EXPECT_EQ(LocalFilePath("file://server/share/a.jpg"), "file://server/share/a.jpg");
}

TEST_F(FetchTest, AnInvalidSessionFetchesNothingAndLogsNothing) {
  m_server.Route("/a.jpg", Reply{200, {}, ImageBytes(2000)});
  CSession* gone = new CSession();
  auto item = Item(m_server.Url("/a.jpg"), true);
  gone->Release();  // a pointer to a session that no longer lives is never touched
  // Fetch is called directly because RunFetch always passes m_session and expects an outcome for
  // an entry that was not fetched.
  const FetchResult result =
      Fetch(*item, *gone, m_http, "127.0.0.1", "/a.jpg", m_server.Port(), ServiceHttp, m_body);
  EXPECT_FALSE(result.Fetched());
  EXPECT_FALSE(result.HasOutcome());  // nothing for the caller to end the entry with
  // Neither the try nor the state has changed, so the fetch turned back before it began any work
  // on the entry.
  EXPECT_EQ(item->m_nTries.Get(), 0);
  EXPECT_EQ(item->m_nState.Get(), ItemWaiting);
  EXPECT_EQ(m_server.RequestCount(), 0u);
}

TEST_F(FetchTest, NoHostMeansNoConnection) {
  auto item = Item("http:///a.jpg", true);
  // Calling Fetch by hand allows an empty server name to be passed whatever ParseUrl makes of the
  // URL; End then applies the outcome, as RunFetch would.
  EXPECT_FALSE(End(*item, Fetch(*item, Session(), m_http, "", "/a.jpg", 80, ServiceHttp, m_body)));
  ExpectOutcome(*item, ItemFailed, LogError, IDS_CONNECTION_FAILED);
}

}  // namespace
}  // namespace fetch_test
