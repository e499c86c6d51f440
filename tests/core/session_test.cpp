#include "core/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <list>
#include <ostream>
#include <string>
#include <vector>

#include "core/frame_sink.h"
#include "core_fakes.h"
#include "settings/messages.h"
#include "support/session_builder.h"

namespace {

using namespace core_test;

// The third field stays 0, so an expected message built here is one that carries nothing beyond
// its wParam.
FrameMessage Msg(uint32_t message, uintptr_t wParam = 0) { return {message, wParam, 0}; }
uintptr_t Id(const CSession& s) { return static_cast<uintptr_t>(s.m_nId); }

using SessionTest = CoreTest;

// ---- state, log and the frame messages ----

TEST_F(SessionTest, SetStatePostsTickBeforeSessionChanged) {
  CSession s;
  s.SetState(SessionWaiting);
  s.SetState(SessionRunning);
  EXPECT_EQ(s.m_nState, SessionRunning);
  // Each state change gives a tick followed by the session message, so two calls give four
  // messages. Comparing whole vectors fails on a wrong order as well as on a missing or extra
  // message.
  const std::vector<FrameMessage> expected = {
      Msg(WM_APP_TICKNOW), Msg(WM_APP_SESSIONCHANGED, Id(s)), Msg(WM_APP_TICKNOW),
      Msg(WM_APP_SESSIONCHANGED, Id(s))};
  EXPECT_EQ(m_sink.Messages(), expected);
}

TEST_F(SessionTest, WithoutAFrameMessagesAreDroppedAndStateStillChanges) {
  // Detaching the sink leaves m_sink itself alive, so the test can still prove below that nothing
  // reached it.
  SetFrameSink(nullptr);
  CSession s;
  s.SetState(SessionStarting);
  s.Log(LogWarning, IDS_SESSION_INTERRUPTED, "");
  EXPECT_EQ(s.m_nState, SessionStarting);
  EXPECT_EQ(s.LogSize(), 1u);
  EXPECT_TRUE(m_sink.Messages().empty());
}

TEST_F(SessionTest, LogAppendsRecordsInOrderWithTheClockTimeAndPostsQueueChanged) {
  CSession s;
  // The clock is moved between the two calls so that each record shows the time of its own Log
  // call.
  m_clock.SetNow(111);
  s.Log(LogError, IDS_FILE_NOT_FOUND, "http://h/a");
  m_clock.SetNow(222);
  s.Log(LogInfo, IDS_BROKEN_RESCHEDULED, "");
  const auto log = s.LogSnapshot();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, LogError);
  EXPECT_EQ(log[0].time, 111);
  EXPECT_EQ(log[0].stringId, IDS_FILE_NOT_FOUND);
  EXPECT_EQ(log[0].argument, "http://h/a");
  EXPECT_EQ(log[1].kind, LogInfo);
  EXPECT_EQ(log[1].time, 222);
  EXPECT_EQ(log[1].stringId, IDS_BROKEN_RESCHEDULED);
  EXPECT_EQ(log[1].argument, "");
  const std::vector<FrameMessage> expected = {Msg(WM_APP_QUEUECHANGED, Id(s)),
                                              Msg(WM_APP_QUEUECHANGED, Id(s))};
  EXPECT_EQ(m_sink.Messages(), expected);
  // A snapshot from an offset returns the tail only; past the end, nothing.
  ASSERT_EQ(s.LogSnapshot(1).size(), 1u);
  EXPECT_EQ(s.LogSnapshot(1)[0].stringId, IDS_BROKEN_RESCHEDULED);
  // An offset beyond the two records has to give an empty result instead of reading past the end.
  EXPECT_TRUE(s.LogSnapshot(5).empty());
}

struct StartCase {
  const char* url;
  const char* server;
  const char* basePath;
};

// GoogleTest finds this overload through the parameter's namespace and uses it to describe a
// failing case. Without it the struct would be printed as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << '\'' << c.url << '\''; }

class OnThreadStartTest : public CoreTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(OnThreadStartTest, SplitsTheStartUrlAndAnnouncesTheStart) {
  const StartCase& c = GetParam();
  CSession s;
  s.m_strUrl = c.url;
  m_clock.SetNow(4242);
  // The hook is called directly on the test's own thread, so its effects are complete when it
  // returns and can be read without waiting.
  s.OnThreadStart();
  EXPECT_EQ(s.m_strServer.Get(), c.server);
  EXPECT_EQ(s.m_strBasePath.Get(), c.basePath);
  EXPECT_EQ(s.m_tStart, 4242);
  EXPECT_EQ(s.m_nState, SessionStarting);
  const auto log = s.LogSnapshot();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, LogInfo);
  EXPECT_EQ(log[0].stringId, IDS_SESSION_STARTED);
  EXPECT_EQ(log[0].time, 4242);
  EXPECT_EQ(log[0].argument, "");
  // The state change comes first and the log record second: tick and session message, then the
  // queue message.
  const std::vector<FrameMessage> expected = {
      Msg(WM_APP_TICKNOW), Msg(WM_APP_SESSIONCHANGED, Id(s)), Msg(WM_APP_QUEUECHANGED, Id(s))};
  EXPECT_EQ(m_sink.Messages(), expected);
}

// The server loses credentials and port. The base path runs to the last slash, so "/a/b/c.php?x=1"
// gives "/a/b/", but a page directly under the root keeps its name, as "/page.html" shows. A
// missing path becomes "/".
INSTANTIATE_TEST_SUITE_P(
    Urls, OnThreadStartTest,
    ::testing::Values(
        StartCase{"http://www.example.com/dir/page.html", "www.example.com", "/dir/"},
        StartCase{"http://www.example.com/dir/", "www.example.com", "/dir/"},
        StartCase{"http://www.example.com/page.html", "www.example.com", "/page.html"},
        StartCase{"http://www.example.com", "www.example.com", "/"},
        StartCase{"http://www.example.com/a/b/c.php?x=1", "www.example.com", "/a/b/"},
        StartCase{"https://u:p@secure.example:8443/x/y.html", "secure.example", "/x/"},
        // The parser's failure is not examined: the session still starts.
        StartCase{"not a url", "", ""}, StartCase{"", "", ""}));

TEST_F(SessionTest, OnThreadEndClosesAndLogs) {
  CSession s;
  m_clock.SetNow(777);
  // No start precedes this call, so closing must not depend on an earlier OnThreadStart.
  s.OnThreadEnd();
  EXPECT_EQ(s.m_tEnd, 777);
  EXPECT_EQ(s.m_nState, SessionClosed);
  const auto log = s.LogSnapshot();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, LogInfo);
  EXPECT_EQ(log[0].stringId, IDS_SESSION_CLOSED);
  EXPECT_EQ(log[0].argument, "");
  const std::vector<FrameMessage> expected = {
      Msg(WM_APP_TICKNOW), Msg(WM_APP_SESSIONCHANGED, Id(s)), Msg(WM_APP_QUEUECHANGED, Id(s))};
  EXPECT_EQ(m_sink.Messages(), expected);
}

// ---- BuildQueue ----

TEST_F(SessionTest, HtmlScanQueuesTheStartPageOnce) {
  // The filter "*start*" matches the start URL, which is why the entry ends with PriorityPage: a
  // match on an entry that is not a file gives the page priority.
  CSession s;
  support::SessionBuilder(SessionHtmlScan)
      .With([](SessionSettings& settings) {
        settings.UsePriorityFilter = true;
        settings.PriorityFilter = "*start*";
      })
      .Url("http://a.example/start.html")
      .SetUp(s);
  ASSERT_TRUE(s.BuildQueue());
  ASSERT_EQ(s.m_queue.size(), 1u);
  const CDownloadItem& e = *s.m_queue[0];
  EXPECT_EQ(e.m_strUrl, "http://a.example/start.html");
  EXPECT_EQ(e.m_strReferer, "");
  EXPECT_FALSE(e.m_bFile);
  EXPECT_EQ(e.m_nLevel, 1);
  EXPECT_EQ(e.m_nState, ItemWaiting);
  EXPECT_EQ(e.m_nPriority, PriorityPage);
  EXPECT_TRUE(s.IsKnownUrl("http://a.example/start.html"));

  // A changed start URL does not allow a second build. The call must return false and leave both
  // the queue and the set of known URLs untouched.
  s.m_strUrl = "http://a.example/other.html";
  EXPECT_FALSE(s.BuildQueue());
  EXPECT_EQ(s.m_queue.size(), 1u);
  EXPECT_EQ(s.KnownUrlCount(), 1u);
  EXPECT_FALSE(s.IsKnownUrl("http://a.example/other.html"));
}

TEST_F(SessionTest, HtmlScanWithAnEmptyStartUrlStillQueuesTheEntry) {
  CSession s;
  support::SessionBuilder(SessionHtmlScan).SetUp(s);
  // An empty URL is not a reason to fail the build. Init refuses it, yet the entry is still
  // appended with its default fields, hence level 0 instead of the 1 that a real start page gets.
  EXPECT_TRUE(s.BuildQueue());
  ASSERT_EQ(s.m_queue.size(), 1u);
  EXPECT_EQ(s.m_queue[0]->m_strUrl, "");
  EXPECT_EQ(s.m_queue[0]->m_nLevel, 0);  // Init refused it and changed nothing
}

// A start URL or an image URL past MaxUrlBytes is not queued; each refusal is logged with the
// URL's first 200 bytes and counted as skipped.
TEST_F(SessionTest, StartAndImageUrlsPastTheLengthLimitAreRefusedAndLogged) {
  CSession html;
  const std::string longStart = "http://a.example/" + std::string(MaxUrlBytes, 'p') + ".html";
  support::SessionBuilder(SessionHtmlScan).Url(longStart).SetUp(html);
  // The result says that the build was carried out, not that it queued something: it is true here
  // although the queue stays empty.
  EXPECT_TRUE(html.BuildQueue());
  EXPECT_TRUE(html.m_queue.empty());
  // A refused URL must not be remembered as known either.
  EXPECT_EQ(html.KnownUrlCount(), 0u);
  auto log = html.LogSnapshot();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, LogWarning);
  EXPECT_EQ(log[0].stringId, IDS_URL_TOO_LONG);
  EXPECT_EQ(log[0].argument, longStart.substr(0, 200));
  EXPECT_EQ(html.m_nSkipped, 1);

  // One digit gives exactly MaxUrlBytes, two digits one byte more.
  CSession images;
  const std::string head = "http://img.example/";
  // The 1 stands for a single digit and the 4 for ".jpg", so the numbers 8 to 11 cross the limit
  // halfway: 8 and 9 fit, while 10 and 11 are refused and leave two log records. One refusal does
  // not end the series.
  const std::string pad(MaxUrlBytes - head.size() - 1 - 4, 'g');
  support::SessionBuilder(SessionImageScan).Series(head + pad + "%d.jpg", 8, 11).SetUp(images);
  EXPECT_TRUE(images.BuildQueue());
  EXPECT_EQ(QueueUrls(images),
            (std::vector<std::string>{head + pad + "8.jpg", head + pad + "9.jpg"}));
  EXPECT_EQ(images.m_queue[0]->m_strUrl.size(), MaxUrlBytes);
  log = images.LogSnapshot();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].argument, (head + pad + "10.jpg").substr(0, 200));
  EXPECT_EQ(log[1].stringId, IDS_URL_TOO_LONG);
  EXPECT_EQ(images.m_nSkipped, 2);
  EXPECT_EQ(images.KnownUrlCount(), 2u);
}

TEST_F(SessionTest, ImageScanQueuesFirstToLastAndOverridesFourSettings) {
  CSession s;
  SessionSettings settings;
  // These four settings start with values other than those checked at the end, so an override that
  // did not happen would show. DownloadLevel is the control that must survive.
  settings.DuplicateAction = DuplicateRename;
  settings.UseHtmlFileNameFilter = true;
  settings.UseImageFileNameFilter = true;
  settings.UseFileSizeFilter = true;
  settings.DownloadLevel = 7;
  settings.UsePriorityFilter = true;
  settings.PriorityFilter = "*img02*";
  GlobalSettings global;
  // The global settings are held by pointer, as the next check shows, so that object has to stay
  // alive while the session uses it.
  s.CopySettings(SessionImageScan, settings, &global);
  EXPECT_EQ(s.m_pGlobal, &global);
  EXPECT_EQ(s.m_nType, SessionImageScan);
  s.m_strImageFormat = "http://img.example/g/img%02d.jpg";
  s.m_nImageFirst = 1;
  s.m_nImageLast = 3;
  ASSERT_TRUE(s.BuildQueue());

  const std::vector<std::string> expected = {"http://img.example/g/img01.jpg",
                                             "http://img.example/g/img02.jpg",
                                             "http://img.example/g/img03.jpg"};
  EXPECT_EQ(QueueUrls(s), expected);
  for (const CDownloadItem* e : s.m_queue) {
    EXPECT_TRUE(e->m_bFile);
    EXPECT_EQ(e->m_nLevel, 1);
    EXPECT_EQ(e->m_strReferer, "");
    // "*img02*" matches just the second URL. Image entries are files, so the match gives
    // PriorityFile and the other two keep PriorityNormal.
    EXPECT_EQ(e->m_nPriority, e->m_strUrl == expected[1] ? PriorityFile : PriorityNormal);
    EXPECT_TRUE(s.IsKnownUrl(e->m_strUrl));
  }
  EXPECT_EQ(s.KnownUrlCount(), 3u);
  EXPECT_EQ(s.m_settings.DuplicateAction, DuplicateOverwrite);
  EXPECT_FALSE(s.m_settings.UseHtmlFileNameFilter);
  EXPECT_FALSE(s.m_settings.UseImageFileNameFilter);
  EXPECT_FALSE(s.m_settings.UseFileSizeFilter);
  EXPECT_EQ(s.m_settings.DownloadLevel, 7);  // the rest of the copy stays as it was

  // The second build must refuse, otherwise the three images would be queued twice.
  EXPECT_FALSE(s.BuildQueue());
  EXPECT_EQ(s.m_queue.size(), 3u);
}

struct ImageRangeCase {
  const char* format;
  int32_t first;
  int32_t last;
  // Entries counts queue slots and known counts distinct URLs. They differ when the template gives
  // the same text for several numbers.
  size_t entries;
  size_t known;
};

void PrintTo(const ImageRangeCase& c, std::ostream* os) {
  *os << '\'' << c.format << "' " << c.first << ".." << c.last;
}

class ImageRangeTest : public CoreTest, public ::testing::WithParamInterface<ImageRangeCase> {};

TEST_P(ImageRangeTest, BuildsOneEntryPerNumber) {
  const ImageRangeCase& c = GetParam();
  CSession s;
  support::SessionBuilder(SessionImageScan).Series(c.format, c.first, c.last).SetUp(s);
  EXPECT_TRUE(s.BuildQueue());
  ASSERT_EQ(s.m_queue.size(), c.entries);
  EXPECT_EQ(s.KnownUrlCount(), c.known);
  for (size_t k = 0; k < s.m_queue.size(); ++k) {
    // The expected URL is computed again from the entry's position, so this checks order and
    // numbering. The formatting itself is covered by the FormatImageUrl tests.
    EXPECT_EQ(s.m_queue[k]->m_strUrl, FormatImageUrl(c.format, c.first + static_cast<int32_t>(k)));
    EXPECT_EQ(s.m_queue[k]->m_nState, ItemWaiting);
  }
}

// The range includes both ends, so 98 to 101 gives four entries and -2 to 1 also gives four.
// Without a conversion three equal URLs are queued but just one becomes known: the image series
// does not drop duplicates.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ImageRangeTest,
    ::testing::Values(ImageRangeCase{"http://h/p%d.gif", 5, 4, 0, 0},  // last below first
                      ImageRangeCase{"http://h/p%d.gif", 9, 9, 1, 1},  // one image
                      ImageRangeCase{"http://h/p%03d.gif", 98, 101, 4, 4},
                      ImageRangeCase{"http://h/p%d.gif", -2, 1, 4, 4},
                      ImageRangeCase{"http://h/same.gif", 1, 3, 3, 1},  // no conversion
                      ImageRangeCase{"", 1, 3, 3, 1}));                 // empty URLs still queued

TEST_F(SessionTest, OtherTypesBuildNothing) {
  CSession s;
  support::SessionBuilder(SessionTemporary).Url("http://h/").SetUp(s);
  // The URL is set to show that the session type alone decides: false, with nothing queued or
  // remembered.
  EXPECT_FALSE(s.BuildQueue());
  EXPECT_TRUE(s.m_queue.empty());
  EXPECT_EQ(s.KnownUrlCount(), 0u);
}

// ---- the image template ----

TEST(FormatImageUrlTest, IntegerConversionsMatchPrintf) {
  // Each template holds exactly one integer conversion, so passing it to snprintf is well defined
  // and the library can serve as the reference for width, zero padding and sign. For example -3
  // under %03d gives "-03".
  const char* formats[] = {
      "http://h/img%d.jpg", "http://h/img%02d.jpg", "http://h/img%03d.jpg", "p%08d", "%5d", "a%db"};
  const int32_t numbers[] = {0, 7, 42, 999, 1000, 123456789, -3, 2147483647};
  for (const char* format : formats) {
    for (int32_t n : numbers) {
      // The longest result, the URL template with a ten-digit number, needs 26 characters plus the
      // terminator, so nothing is cut off here.
      char expected[64];
      std::snprintf(expected, sizeof expected, format, n);
      EXPECT_EQ(FormatImageUrl(format, n), expected) << format << " " << n;
    }
  }
}

TEST(FormatImageUrlTest, OnlyTheIntegerConversionIsInterpreted) {
  struct Case {
    // A std::string instead of a char pointer, because one case contains a zero byte that would
    // otherwise end the text.
    std::string format;
    int32_t n;
    std::string expected;
  };
  // "%%" becomes one percent sign and % with optional digits and d becomes the number; other
  // sequences are copied as they stand. So "%%%" gives "%%": the pair collapses and the lone sign
  // stays. A width with too many digits is copied too. The zero-byte case needs explicit lengths,
  // and its expected literal is split because "\06" would be read as a single octal escape.
  const Case cases[] = {
      {"a%%b%03d.jpg", 5, "a%b005.jpg"},
      {"http://h/a%%20b/img%d.jpg", 3, "http://h/a%20b/img3.jpg"},
      {"%s%n", 5, "%s%n"},
      {"%s%n%x%p%f%c", 5, "%s%n%x%p%f%c"},
      {"%-5d|%ld|%.3d|%+d", 1, "%-5d|%ld|%.3d|%+d"},
      {"100%", 5, "100%"},
      {"%", 1, "%"},
      {"%0", 1, "%0"},
      {"%%%", 1, "%%"},
      {"%99999999999999999999d", 1, "%99999999999999999999d"},
      {std::string("a\0%d", 4), 6,
       std::string("a\0"
                   "6",
                   3)},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatImageUrl(c.format, c.n), c.expected) << c.format;

  // A long template with no integer conversion must come back byte for byte, with no argument
  // looked up for any of its 2000 sequences.
  std::string hostile;
  for (int k = 0; k < 1000; ++k) hostile += "%n%s";
  EXPECT_EQ(FormatImageUrl(hostile, 1), hostile);
}

// ---- CDownloadItem ----

struct InitCase {
  bool usePriority;
  const char* filter;
  const char* url;
  bool file;
  // Preset is the priority stored before Init runs. It shows whether Init wrote a priority or left
  // the old one in place.
  int32_t preset;
  int32_t expected;
};

void PrintTo(const InitCase& c, std::ostream* os) {
  *os << (c.usePriority ? "on '" : "off '") << c.filter << "' " << c.url
      << (c.file ? " file" : " page") << " preset " << c.preset;
}

class ItemInitTest : public CoreTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(ItemInitTest, StoresTheEntryAndSetsItsPriority) {
  const InitCase& c = GetParam();
  CSession s;
  s.m_settings.UsePriorityFilter = c.usePriority;
  s.m_settings.PriorityFilter = c.filter;
  CDownloadItem e;
  e.m_nPriority = c.preset;
  // Set to true beforehand so that the check below proves Init clears it.
  e.m_bHtml = true;
  ASSERT_TRUE(e.Init(s, c.url, "http://h/ref.html", c.file, 3));
  EXPECT_EQ(e.m_strUrl, c.url);
  EXPECT_EQ(e.m_strReferer, "http://h/ref.html");
  EXPECT_EQ(e.m_bFile, c.file);
  EXPECT_EQ(e.m_nLevel, 3);
  EXPECT_FALSE(e.m_bHtml);
  EXPECT_EQ(e.m_nPriority, c.expected);
  EXPECT_EQ(e.m_nState, ItemWaiting);
}

INSTANTIATE_TEST_SUITE_P(
    Priorities, ItemInitTest,
    ::testing::Values(InitCase{false, "*/page/*", "http://h/page/a.jpg", true, 0, 0},
                      InitCase{true, "*/page/*", "http://h/page/a.jpg", true, 0, PriorityFile},
                      InitCase{true, "*/page/*", "http://h/page/a.html", false, 0, PriorityPage},
                      InitCase{true, "*/page/*", "http://h/other/a.jpg", true, 0, 0},
                      InitCase{true, "*/page/*", "http://h/other/a.jpg", true, 20, 20},
                      InitCase{true, "*/page/*", "http://h/page/a.jpg", true, 20, PriorityFile},
                      InitCase{true, "*.gif;*/page/*", "http://h/page/b.png", true, 0,
                               PriorityFile},
                      InitCase{true, "", "http://h/page/b.png", true, 0, 0}));

TEST_F(SessionTest, InitWithAnEmptyUrlChangesNothing) {
  CSession s;
  s.m_settings.UsePriorityFilter = true;
  // This filter would match any URL, so the unchanged priority below proves that the empty URL is
  // refused before the filter is applied.
  s.m_settings.PriorityFilter = "*";
  CDownloadItem e;
  e.m_bHtml = true;
  EXPECT_FALSE(e.Init(s, "", "http://h/ref", true, 4));
  EXPECT_EQ(e.m_strReferer, "");
  EXPECT_FALSE(e.m_bFile);
  EXPECT_EQ(e.m_nLevel, 0);
  EXPECT_TRUE(e.m_bHtml);
  EXPECT_EQ(e.m_nPriority, 0);
  EXPECT_EQ(e.m_nIconIndex, -1);
}

struct OutcomeCase {
  ItemState state;
  int32_t message;
  int32_t kind;
  // The two counters are the session's totals after one outcome, so exactly one of them is 1 in
  // each row.
  int32_t skipped;
  int32_t failed;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) {
  *os << "state " << c.state << " message " << c.message;
}

class SetOutcomeTest : public CoreTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SetOutcomeTest, StoresTheStateLogsTheUrlAndCounts) {
  const OutcomeCase& c = GetParam();
  CSession s;
  CDownloadItem e;
  e.m_strUrl = "http://h/file.jpg";
  // The entry starts in a state that none of the rows uses, since an outcome equal to the present
  // state would be ignored.
  e.m_nState = ItemReceiving;
  m_clock.SetNow(99);
  e.SetOutcome(s, {c.state, c.message});
  EXPECT_EQ(e.m_nState, c.state);
  const auto log = s.LogSnapshot();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].kind, c.kind);
  EXPECT_EQ(log[0].stringId, c.message);
  EXPECT_EQ(log[0].argument, "http://h/file.jpg");
  EXPECT_EQ(log[0].time, 99);
  EXPECT_EQ(s.m_nSkipped, c.skipped);
  EXPECT_EQ(s.m_nFailed, c.failed);
  EXPECT_EQ(s.m_nDownloaded, 0);
  EXPECT_EQ(m_sink.Messages(), std::vector<FrameMessage>{Msg(WM_APP_QUEUECHANGED, Id(s))});

  // The same outcome again is a no-op: no record, no count, no message.
  m_sink.Clear();
  // The message differs on purpose: the state alone decides whether an outcome is a repeat, so the
  // later message is dropped and the first one stands.
  e.SetOutcome(s, {c.state, IDS_DOWNLOAD_FAILED});
  EXPECT_EQ(s.LogSize(), 1u);
  EXPECT_EQ(s.m_nSkipped + s.m_nFailed, 1);
  EXPECT_TRUE(m_sink.Messages().empty());

  // A reason follows the outcome as its own record of the same kind, once.
  CDownloadItem r;
  r.m_strUrl = "http://h/r.jpg";
  r.SetOutcome(s, {c.state, c.message, "Connection refused."});
  r.SetOutcome(s, {c.state, c.message, "Connection refused."});
  // Offset 1 skips the record of the first entry. Two calls leave just two further records, the
  // outcome and its reason, because the second call meets the state already set.
  const auto withReason = s.LogSnapshot(1);
  ASSERT_EQ(withReason.size(), 2u);
  EXPECT_EQ(withReason[0].stringId, c.message);
  EXPECT_EQ(withReason[1].stringId, IDS_REASON);
  EXPECT_EQ(withReason[1].kind, c.kind);
  // The catalogue text "Reason: %s." brings its own full stop and so does the given reason. The
  // finished text must still end in one.
  EXPECT_EQ(FormatMessage(IDS_REASON, withReason[1].argument), "Reason: Connection refused.");
}

// The state chooses the counter: failed and broken entries count as failed, skipped entries and
// name clashes as skipped. The log kind follows the state as well, apart from the three messages
// at the end.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SetOutcomeTest,
    ::testing::Values(OutcomeCase{ItemFailed, IDS_FILE_NOT_FOUND, LogError, 0, 1},
                      OutcomeCase{ItemFailed, IDS_ACCESS_DENIED, LogError, 0, 1},
                      OutcomeCase{ItemFailed, IDS_WRITE_FAILED, LogError, 0, 1},
                      OutcomeCase{ItemBroken, IDS_FILE_TIMED_OUT, LogError, 0, 1},
                      OutcomeCase{ItemBroken, IDS_INCOMPLETE, LogError, 0, 1},
                      OutcomeCase{ItemSkipped, IDS_IDENTIFIED_BANNER, LogWarning, 1, 0},
                      OutcomeCase{ItemSkipped, IDS_PATTERN_SKIPPED, LogWarning, 1, 0},
                      OutcomeCase{ItemSkipped, IDS_REDIRECTED, LogWarning, 1, 0},
                      OutcomeCase{ItemNameClash, IDS_NAME_CLASH, LogWarning, 1, 0},
                      // These three end the entry skipped but are only information.
                      OutcomeCase{ItemSkipped, IDS_USER_SKIPPED, LogInfo, 1, 0},
                      OutcomeCase{ItemSkipped, IDS_DOWNLOAD_INTERRUPTED, LogInfo, 1, 0},
                      OutcomeCase{ItemSkipped, IDS_EMPTY, LogInfo, 1, 0}));

TEST_F(SessionTest, SetOutcomeWithThePresentStateDoesNothing) {
  CSession s;
  CDownloadItem e;
  e.m_strUrl = "http://h/x";
  // Here the state was set by hand and not by an earlier outcome, so the check must look at the
  // entry's state and not at what was logged before.
  e.m_nState = ItemSkipped;
  e.SetOutcome(s, {ItemSkipped, IDS_IDENTIFIED_BANNER});
  EXPECT_EQ(s.LogSize(), 0u);
  EXPECT_EQ(s.m_nSkipped, 0);
  EXPECT_EQ(s.m_nFailed, 0);
  EXPECT_TRUE(m_sink.Messages().empty());
}

struct AbortCase {
  bool current;  // the session has an entry in hand
  bool open;     // the entry has an open transfer
  FakeTransfer::Answer answer;
  bool aborted;  // expected out-flag
  bool marked;   // expected m_bAborted
};

void PrintTo(const AbortCase& c, std::ostream* os) {
  // Indexed by the numeric value of Answer, so the order of these words must follow the order of
  // its enumerators.
  static const char* const answers[] = {"succeeds", "fails", "throws"};
  *os << (c.current ? "current" : "no current") << (c.open ? " open, abort " : " closed, abort ")
      << answers[static_cast<int>(c.answer)];
}

class AbortTest : public CoreTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortTest, ReachesTheOpenTransfer) {
  const AbortCase& c = GetParam();
  CSession s;
  CDownloadItem* e = AddEntry(s, "http://h/big.bin", ItemReceiving);
  FakeTransfer transfer(c.answer);
  bool aborted = false;
  {
    CSession::Guard session(s.m_csSession);  // as the scheduler holds it
    if (c.current) s.m_pCurrentItem = e;
    if (c.open) e->m_pFile = &transfer;
    // The return value is true in all rows, even with no current entry or a failing transfer.
    // Whether the abort worked is told by the out-flag alone.
    EXPECT_TRUE(s.AbortCurrentItem(aborted));
    // The transfer is a local that is destroyed before the session, so both pointers are cleared
    // while the lock is still held. Otherwise the entry would be left pointing at a dead object.
    e->m_pFile = nullptr;
    s.m_pCurrentItem = nullptr;
  }
  EXPECT_EQ(aborted, c.aborted);
  EXPECT_EQ(e->m_bAborted, c.marked);
  EXPECT_EQ(transfer.Aborts(), c.current && c.open ? 1 : 0);
  EXPECT_EQ(e->m_nState, ItemReceiving);  // the worker decides what becomes of the entry
}

// An attempt marks the entry even if the transfer fails or throws, while the out-flag is set just
// on success. An exception must not leave AbortCurrentItem. Without a current entry or an open
// transfer neither flag changes.
INSTANTIATE_TEST_SUITE_P(
    Transfers, AbortTest,
    ::testing::Values(AbortCase{false, true, FakeTransfer::Answer::Succeed, false, false},
                      AbortCase{true, false, FakeTransfer::Answer::Succeed, false, false},
                      AbortCase{true, true, FakeTransfer::Answer::Succeed, true, true},
                      AbortCase{true, true, FakeTransfer::Answer::Fail, false, true},
                      AbortCase{true, true, FakeTransfer::Answer::Throw, false, true}));

// ---- RescheduleBroken ----

TEST_F(SessionTest, RescheduleBrokenResetsOnlyBrokenEntriesWithTriesLeft) {
  CSession s;
  struct Row {
    ItemState state;
    int16_t tries;
    ItemState after;
  };
  // With a limit of 5 the tries must be below it: broken entries with 4 or 0 go back to waiting,
  // those with 5 or 9 stay broken. Other states stay as they are, however few tries they have.
  const Row rows[] = {{ItemBroken, 4, ItemWaiting},  {ItemBroken, 5, ItemBroken},
                      {ItemBroken, 9, ItemBroken},   {ItemFailed, 0, ItemFailed},
                      {ItemSkipped, 0, ItemSkipped}, {ItemDone, 1, ItemDone},
                      {ItemBroken, 0, ItemWaiting},  {ItemWaiting, 0, ItemWaiting}};
  for (const Row& r : rows) AddEntry(s, "u", r.state)->m_nTries = r.tries;
  EXPECT_TRUE(s.RescheduleBroken(5));
  for (size_t k = 0; k < std::size(rows); ++k)
    EXPECT_EQ(s.m_queue[k]->m_nState, rows[k].after) << k;
  // The result tells whether an entry was moved. The two that qualified are waiting now, and the
  // broken ones left have 5 and 9 tries.
  EXPECT_FALSE(s.RescheduleBroken(5));  // nothing left to move
  EXPECT_FALSE(s.RescheduleBroken(0));
}

TEST_F(SessionTest, ARescheduledEntryBehindTheTakesIsTakenAgain) {
  CSession s;
  AddEntry(s, "done", ItemDone);
  CDownloadItem* broken = AddEntry(s, "broken", ItemBroken);
  broken->m_nTries = 1;
  CDownloadItem* last = AddEntry(s, "last");
  // The done and broken entries are passed over, so the first take already reaches the end of the
  // queue.
  EXPECT_EQ(s.TakeNextItem().Get(), last);
  // The test plays the worker here and finishes the entry, so that no waiting entry remains for
  // the next take.
  last->m_nState = ItemDone;
  EXPECT_EQ(s.TakeNextItem().Get(), nullptr);
  ASSERT_TRUE(s.RescheduleBroken(5));
  // The broken entry lies ahead of the last one taken. A search that just continued from there
  // would miss it, so rescheduling has to make earlier positions reachable again.
  EXPECT_EQ(s.TakeNextItem().Get(), broken);
}

// ---- Randomize ----

// The shuffle exactly as designed, on a plain list, for comparison.
std::vector<CDownloadItem*> ReferenceRandomize(std::vector<CDownloadItem*> queue, int64_t start,
                                               uint32_t budget, RandomSource& random,
                                               const Clock& clock) {
  std::list<CDownloadItem*> list(queue.begin(), queue.end());
  const uint32_t t0 = clock.TickCount();
  // Number of entries from the start position to the end. Zero or less means there is nothing to
  // shuffle, and the remainder below would otherwise divide by zero.
  const int64_t range = static_cast<int64_t>(list.size()) - start;
  if (range > 0) {
    for (;;) {
      // Picks a position from start to the end of the list. With 10 entries, start 4 and a draw of
      // 15 the range is 6, so the position is 4 + 15 % 6 = 7.
      const int64_t i = start + static_cast<int64_t>(random.Next()) % range;
      if (i >= 0 && i < static_cast<int64_t>(list.size())) {
        auto it = std::next(list.begin(), i);
        // Searches forward from the drawn position for the first waiting entry and stops before
        // the last one, which is at the tail already. If none is found, the pass changes nothing.
        for (; std::next(it) != list.end(); ++it) {
          if ((*it)->m_nState == ItemWaiting) {
            // The pointer is saved before the erase because erasing invalidates the iterator. That
            // is also why the loop must be left right after the move.
            CDownloadItem* moved = *it;
            list.erase(it);
            list.push_back(moved);
            break;
          }
        }
      }
      // The unsigned subtraction stays correct when the tick count wraps: from 0xFFFFFFF8 to 3 it
      // gives 11. Read as signed, a clock that went back gives a negative value, which ends the
      // shuffle. The test comes after the pass, so at least one pass is made.
      const auto elapsed = static_cast<int32_t>(clock.TickCount() - t0);
      if (elapsed < 0 || static_cast<uint32_t>(elapsed) > budget) break;
    }
  }
  return {list.begin(), list.end()};
}

struct ShuffleCase {
  bool usePriority;
  int32_t downloaded;
  int32_t skipped;
  int32_t failed;
  uint32_t budget;
  uint32_t seed;
};

void PrintTo(const ShuffleCase& c, std::ostream* os) {
  *os << (c.usePriority ? "priority " : "") << c.downloaded << '+' << c.skipped << '+' << c.failed
      << " budget " << c.budget;
}

class RandomizeTest : public CoreTest, public ::testing::WithParamInterface<ShuffleCase> {};

TEST_P(RandomizeTest, MovesWaitingEntriesToTheTailAsDesigned) {
  const ShuffleCase& c = GetParam();
  CSession s;
  s.m_settings.UsePriorityFilter = c.usePriority;
  s.m_nDownloaded = c.downloaded;
  s.m_nSkipped = c.skipped;
  s.m_nFailed = c.failed;
  const ItemState pattern[] = {ItemDone,       ItemWaiting, ItemWaiting, ItemFailed,  ItemWaiting,
                               ItemConnecting, ItemWaiting, ItemBroken,  ItemWaiting, ItemWaiting};
  // Since 7 and 10 share no factor, each run of ten entries uses every pattern slot once in a
  // mixed order. Forty entries thus hold 24 waiting ones, spread over the queue.
  for (int k = 0; k < 40; ++k) AddEntry(s, "e" + std::to_string(k), pattern[(k * 7) % 10]);
  const std::vector<CDownloadItem*> before = s.m_queue;

  // The reference gets its own clock and its own generator with the same seed, so it sees the same
  // draws without using up those of the session.
  StepClock refClock;
  SeededRandom refRandom(c.seed);
  m_random.Reseed(c.seed);
  // The priority filter fixes the start at 1. Otherwise it is downloaded plus skipped: the row
  // with 6, 4 and 9 starts at 10, not at 19.
  const int64_t start = c.usePriority ? 1 : int64_t{c.downloaded} + c.skipped;
  const auto expected = ReferenceRandomize(before, start, c.budget, refRandom, refClock);

  s.Randomize(c.budget);
  EXPECT_EQ(s.m_queue, expected);
  // The step clock advances by one per reading, so a budget of 30 is first exceeded at 31 elapsed
  // ticks, after 31 passes with one draw each.
  EXPECT_EQ(m_random.Calls(), c.budget + 1);  // one pass per tick until the budget is exceeded

  // Invariants, independent of the reference: the same entries; nothing ahead of the start
  // position moved; entries that are not waiting keep their order.
  auto sortedBefore = before, sortedAfter = s.m_queue;
  // Sorting by address compares the two queues as collections, which catches an entry lost or
  // duplicated by a move.
  std::sort(sortedBefore.begin(), sortedBefore.end());
  std::sort(sortedAfter.begin(), sortedAfter.end());
  EXPECT_EQ(sortedBefore, sortedAfter);
  for (int64_t k = 0; k < start; ++k) EXPECT_EQ(s.m_queue[k], before[k]);
  auto notWaiting = [](const std::vector<CDownloadItem*>& q) {
    std::vector<CDownloadItem*> out;
    for (CDownloadItem* e : q)
      if (e->m_nState != ItemWaiting) out.push_back(e);
    return out;
  };
  EXPECT_EQ(notWaiting(s.m_queue), notWaiting(before));
  EXPECT_NE(s.m_queue, before);  // with this many passes something did move
}

// The last row is the tight one: start 38 of 40 leaves two positions. Entry 38 is waiting and
// entry 39 has failed, so one move is possible, after which the remaining passes find nothing to
// do.
INSTANTIATE_TEST_SUITE_P(Shuffles, RandomizeTest,
                         ::testing::Values(ShuffleCase{false, 0, 0, 0, 30, 1},
                                           ShuffleCase{false, 6, 4, 9, 50,
                                                       2},  // failed not counted
                                           ShuffleCase{true, 20, 10, 0, 50, 3},  // start 1
                                           ShuffleCase{false, 35, 3, 0, 20, 4}));

TEST_F(SessionTest, RandomizeNeverMovesTheLastEntryNorAnEntryThatIsNotWaiting) {
  CSession s;
  // The fixed seed makes the mix of states the same on each run, with roughly two waiting entries
  // for each done one.
  std::mt19937 states(7);
  for (int k = 0; k < 25; ++k)
    AddEntry(s, "e" + std::to_string(k), (states() % 3) ? ItemWaiting : ItemDone);
  for (int pass = 0; pass < 300; ++pass) {
    const std::vector<CDownloadItem*> before = s.m_queue;
    s.Randomize(0);  // a budget of 0 is exactly one pass with the step clock
    // A pass may do nothing, when no waiting entry lies between the drawn position and the last
    // entry.
    if (s.m_queue == before) continue;
    // One entry went from somewhere before the tail to the tail; it was waiting.
    CDownloadItem* moved = s.m_queue.back();
    EXPECT_NE(moved, before.back());
    EXPECT_EQ(moved->m_nState, ItemWaiting);
    std::vector<CDownloadItem*> rest = before;
    rest.erase(std::find(rest.begin(), rest.end(), moved));
    // Taking the moved entry out of the old order must give the new order without its tail, so the
    // others have closed up without changing places.
    EXPECT_EQ(std::vector<CDownloadItem*>(s.m_queue.begin(), s.m_queue.end() - 1), rest);
  }
}

TEST_F(SessionTest, RandomizeLeavesAQueueWithOnlyTheLastEntryWaitingAlone) {
  CSession s;
  for (int k = 0; k < 5; ++k) AddEntry(s, "e" + std::to_string(k), ItemDone);
  AddEntry(s, "tail");
  const auto before = s.m_queue;
  // Wherever a draw lands, the search ends before the last entry, so the one waiting entry is not
  // considered.
  s.Randomize(20);
  EXPECT_EQ(s.m_queue, before);
}

TEST_F(SessionTest, RandomizeReturnsAtOnceWhenTheQueueIsNoLongerThanTheStart) {
  CSession s;
  for (int k = 0; k < 3; ++k) AddEntry(s, "e" + std::to_string(k));
  const auto before = s.m_queue;
  s.m_nDownloaded = 2;
  s.m_nSkipped = 1;
  // Start is 2 + 1 = 3, equal to the queue length. The large budget shows that the call returns
  // before the first draw instead of waiting for time to pass.
  s.Randomize(1000);
  EXPECT_EQ(s.m_queue, before);
  EXPECT_EQ(m_random.Calls(), 0u);
  // With the priority filter the start is 1, whatever the counters say.
  s.m_settings.UsePriorityFilter = true;
  s.m_nDownloaded = 100;
  // A start taken from the counters would lie beyond the queue and give no draws. Six draws for a
  // budget of 5 prove that 1 was used, and the first entry keeps its place.
  s.Randomize(5);
  EXPECT_EQ(m_random.Calls(), 6u);
  EXPECT_EQ(s.m_queue[0], before[0]);
}

TEST_F(SessionTest, RandomizeStopsWhenTheBudgetIsExceededOrTheTickRunsBackwards) {
  struct Case {
    uint32_t tick;
    int32_t step;
    uint32_t budget;
    size_t passes;
  };
  // Passes follow from the elapsed ticks: a step of 1000 gives 1000, 2000 and 3000, and the third
  // exceeds 2500. A step of -1 gives a negative difference after the first pass. Even a budget of
  // 0 allows one pass.
  const Case cases[] = {
      {5000, 1, 10, 11},     {0xFFFFFFF8u, 1, 20, 21},  // the tick count wraps during the budget
      {5000, 1000, 2500, 3}, {5000, -1, 1000, 1},       // a clock that goes back ends the shuffle
      {5000, 1, 0, 1},
  };
  for (const Case& c : cases) {
    CSession s;
    for (int k = 0; k < 10; ++k) AddEntry(s, "e" + std::to_string(k));
    SeededRandom random(3);
    SetRandom(&random);
    m_clock.SetTick(c.tick);
    m_clock.SetStep(c.step);
    s.Randomize(c.budget);
    EXPECT_EQ(random.Calls(), c.passes) << c.tick << " " << c.step << " " << c.budget;
    // The generator above ends with this iteration, so the fixture's own must be installed again
    // before that happens.
    SetRandom(&m_random);
  }
}

// ---- site key, validity, ids, references ----

TEST(SessionSiteKeyTest, LastTwoLabelsOfTheStartUrlsHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://a.b.c.d/x", "c.d"},
      {"http://www.example.com/", "example.com"},
      {"http://example.com/", "example.com"},
      {"http://localhost:8080/", "localhost"},
      {"https://user:pw@deep.www.example.co:81/p?q=a.b.c", "example.co"},
      {"http://127.0.0.1/", "0.1"},
      {"", ""},
  };
  for (const auto& [url, key] : cases) {
    CSession s;
    s.m_strUrl = url;
    EXPECT_EQ(s.GetSiteKey(), key) << url;
  }
}

TEST(SessionValidityTest, LiveSessionsOnly) {
  // Created on the heap so that Release can give back the first reference and destroy the session
  // in the middle of the test.
  auto* s = new CSession();
  EXPECT_TRUE(IsValidSession(s));
  EXPECT_FALSE(IsValidSession(nullptr));
  int notASession = 0;
  // Neither this address nor the stale one below holds a live session, so the answer has to come
  // from the address alone, without reading through the pointer.
  EXPECT_FALSE(IsValidSession(reinterpret_cast<const CSession*>(&notASession)));
  const CSession* stale = s;
  s->Release();
  EXPECT_FALSE(IsValidSession(stale));
}

TEST(SessionIdTest, IdsAreDrawnInSequence) {
  CSession a;
  CSession b;
  EXPECT_GT(a.m_nId, 0);
  // Holds as long as no other session is created between these two declarations.
  EXPECT_EQ(b.m_nId, a.m_nId + 1);
}

// Makes destruction visible by counting it. The override compiles just because the base destructor
// is virtual, which is also what lets a release through the base type reach this one.
class CountedItem : public CDownloadItem {
 public:
  explicit CountedItem(int& destroyed) : m_destroyed(destroyed) {}
  ~CountedItem() override { ++m_destroyed; }

 private:
  // Refers to a counter in the test, which must outlive the item.
  int& m_destroyed;
};

TEST(RefCountTest, HoldersGiveTheirReferenceBackAndTheLastReleaseDestroys) {
  int destroyed = 0;
  // A new item starts with one reference, owned by its creator. Constructing or resetting a holder
  // from a raw pointer adds one more, while moving a holder passes its reference on and leaves the
  // count alone.
  auto* item = new CountedItem(destroyed);
  EXPECT_EQ(item->RefCount(), 1);
  {
    CRefHolder<CDownloadItem> a(item);
    EXPECT_EQ(item->RefCount(), 2);
    CRefHolder<CDownloadItem> b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.Get(), item);
    EXPECT_EQ(item->RefCount(), 2);
    CRefHolder<CDownloadItem> c;
    c.Reset(item);
    EXPECT_EQ(item->RefCount(), 3);
    c = std::move(b);  // c's own reference goes back, b's moves in
    EXPECT_EQ(item->RefCount(), 2);
  }
  EXPECT_EQ(item->RefCount(), 1);
  EXPECT_EQ(destroyed, 0);
  {
    // Adopt does not add a reference, so the count stays at 1 and the holder's end destroys the
    // item. An ordinary holder here would leave the first reference without an owner.
    auto adopted = CRefHolder<CDownloadItem>::Adopt(item);  // takes over the first reference
    EXPECT_EQ(item->RefCount(), 1);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(RefCountTest, TheSessionReleasesItsQueueAndAHeldEntrySurvivesIt) {
  int destroyed = 0;
  auto* kept = new CountedItem(destroyed);
  // Declared outside the block so that it outlives the session and keeps its entry alive.
  CRefHolder<CDownloadItem> hold;
  {
    CSession s;
    // The queue takes over the creator's reference instead of adding one: with the holder's own
    // the count below is 2, not 3.
    s.AppendItem(kept);
    s.AppendItem(new CountedItem(destroyed));
    hold.Reset(kept);
    EXPECT_EQ(kept->RefCount(), 2);
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(kept->RefCount(), 1);
  hold.Reset();
  EXPECT_EQ(destroyed, 2);
}

TEST_F(SessionTest, EraseItemReleasesTheQueuesReference) {
  int destroyed = 0;
  CSession s;
  auto* e = new CountedItem(destroyed);
  s.AppendItem(e);
  AddEntry(s, "other");
  s.EraseItem(5);  // out of range: nothing
  EXPECT_EQ(s.m_queue.size(), 2u);
  s.EraseItem(0);
  // The queue held the sole reference, so erasing the entry destroys it at once.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(QueueUrls(s), std::vector<std::string>{"other"});
}

// ---- the message catalogue ----

TEST(MessageCatalogueTest, TextsAndGaps) {
  // Plain numbers and full texts are used in this test, so a renumbered id or an altered text
  // fails here even if the named constants still agree with the catalogue.
  EXPECT_STREQ(MessageText(129), "Session started.");
  EXPECT_STREQ(MessageText(131), "File %s has been successfully downloaded.");
  EXPECT_STREQ(MessageText(141),
               "Invalid image URL.\nThe URL must have an image extension and contain\nat least "
               "one digit.");
  EXPECT_STREQ(MessageText(162),
               "File %s was skipped. It was temorarily moved or a redirection error occured.");
  EXPECT_STREQ(MessageText(165),
               "There are still running downloads.\r\nAre you sure you wish to quit?");
  EXPECT_STREQ(MessageText(170), " %s  (Parsing)");
  EXPECT_STREQ(MessageText(171), "Remove file(s) from list?");
  EXPECT_STREQ(MessageText(173), "Queue limit reached; further links were not queued.");
  EXPECT_STREQ(MessageText(174), "Reason: %s.");
  EXPECT_STREQ(MessageText(175), "File %s was skipped. Its URL is too long.");
  EXPECT_STREQ(MessageText(176), "File %s is up to date.");
  EXPECT_STREQ(MessageText(177), "Continuing %s where it broke off.");
  // Ids outside the table and gaps within it both give a null pointer, so a caller has to check
  // before using the text.
  for (int32_t unused : {0, 128, 139, 156, 161, 172, 178, -1}) {
    EXPECT_EQ(MessageText(unused), nullptr) << unused;
  }
  int texts = 0;
  // The range 129 to 177 spans 49 ids. The gaps 139, 156, 161 and 172 leave 45 texts.
  for (int32_t id = 129; id <= 177; ++id) texts += MessageText(id) ? 1 : 0;
  EXPECT_EQ(texts, 45);
}

TEST(MessageCatalogueTest, FormatMessageReplacesTheFirstPercentS) {
  struct Case {
    int32_t id;
    const char* argument;
    const char* expected;
  };
  // Just the first %s is replaced and the inserted argument is not scanned again, so an argument
  // containing %s stays as it is. The receiving text has two places and keeps its second for a
  // later step. A text without a place ignores the argument, and an unused id such as 139 gives an
  // empty string.
  const Case cases[] = {
      {IDS_FILE_NOT_FOUND, "http://h/a.jpg", "File http://h/a.jpg was not found."},
      {IDS_CONNECTION_FAILED, "", "Server connection failed for ."},
      {IDS_SESSION_STARTED, "ignored", "Session started."},
      // The argument is not itself a format.
      {IDS_FILE_DOWNLOADED, "http://h/%s%n%d",
       "File http://h/%s%n%d has been successfully downloaded."},
      {IDS_STATUS_RECEIVING, "x", " x   (%s bytes downloaded)"},
      {139, "x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMessage(c.id, c.argument), c.expected) << c.id;
}

}  // namespace
