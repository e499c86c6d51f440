#include "links/link_admission.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "settings/messages.h"

namespace {

using AdmissionTest = LinkTest;

// Target kind by extension, with the default FileExtensions and the tag filter on, so that a
// file link without "gallery" in its tag shows whether the tag test was applied.
struct KindCase {
  const char* url;
  const char* tag;
  bool admitted;
  // Compared only for admitted rows; a refused link leaves no entry to read it from.
  bool bFile;
};

// The rows share one session with the repeat rule on, so an admitted URL must not appear again
// further down. SHOW.CGI/pic.jpg can stand twice because its first offer is refused, and a refused
// URL is not remembered. Swapping those two rows would break the test.
TEST_F(AdmissionTest, KindOfTargetDecidesAdmissionAndFileFlag) {
  const KindCase cases[] = {
      {"", "", false, false},
      {"http://h/a/file.zip", "", false, false},                 // neither page nor file
      {"http://h/a/pic.JPG", "img class=gallery>", true, true},  // JPG matches jpg
      {"http://h/a/pic.jpg", "img src=pic.jpg>", false, false},  // tag lacks "gallery"
      {"http://h/a/song.mp3", "a class=GALLERY>", true, true},   // filter ignores case
      {"http://h/a/", "a>", true, false},                        // '/' is a page
      {"http://h/a/noext", "", true, false},                     // no '.' is a page
      {"http://h/a/list.php?id=3", "", true, false},             // query cut off
      {"http://h/a/Page.HTML", "", true, false},
      {"http://h", "", true, false},                                // bare host
      {"http://h/a/show.cgi/pic.jpg", "img src=x>", true, false},   // ".cgi": a page, no tag test
      {"http://h/a/SHOW.CGI/pic.jpg", "img src=x>", false, false},  // ".cgi" is case-sensitive
      {"http://h/a/SHOW.CGI/pic.jpg", "img class=gallery>", true, true},
      {"http://h/a/x.cgi?img=a.jpg", "", true, false},
  };
  Settings().UseImageTagFilter = true;
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.url);
    const size_t before = Queue().size();
    EXPECT_EQ(AddLink(m_page, Session(), c.url, c.tag), c.admitted);
    const auto queue = Queue();
    // Fatal on a mismatch, because back() on an empty queue would be undefined.
    ASSERT_EQ(queue.size(), before + (c.admitted ? 1 : 0));
    if (c.admitted) {
      EXPECT_EQ(queue.back().url, c.url);
      EXPECT_EQ(queue.back().bFile, c.bFile);
    }
  }
}

TEST_F(AdmissionTest, FileExtensionsSettingIsHonoured) {
  // The list replaces the default extensions instead of adding to them, so jpg is refused below.
  // Entries are split at ';' and compared without case: "PDF" admits doc.pdf.
  Settings().FileExtensions = "zip;PDF";
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/a/file.zip", ""));
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/a/doc.pdf", ""));
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/a/pic.jpg", ""));
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{"http://h/a/file.zip", "http://h/a/doc.pdf"}));
}

TEST_F(AdmissionTest, NewEntryTakesRefererLevelAndWaitingState) {
  // A link found at level 2 gets level 2 + 1 = 3, which is still within the fixture's
  // DownloadLevel of 3.
  m_page.m_nLevel = 2;
  ASSERT_TRUE(AddLink(m_page, Session(), "http://h/a/pic.jpg", ""));
  ASSERT_TRUE(AddLink(m_page, Session(), "http://h/a/next.html", ""));
  const auto queue = Queue();
  ASSERT_EQ(queue.size(), 2u);
  for (const QueuedEntry& entry : queue) {
    EXPECT_EQ(entry.referer, kPageUrl);
    EXPECT_EQ(entry.level, 3);
    EXPECT_EQ(entry.state, ItemWaiting);
    EXPECT_EQ(entry.priority, PriorityNormal);
  }
  EXPECT_TRUE(queue[0].bFile);
  EXPECT_FALSE(queue[1].bFile);
}

// The same filter match gives a page PriorityPage and a file PriorityFile. Priority is fixed on
// admission: switching the filter off affects c.html but leaves the entries already queued as they
// were.
TEST_F(AdmissionTest, PriorityComesFromPriorityFilter) {
  Settings().UsePriorityFilter = true;  // default "*/page/*"
  ASSERT_TRUE(AddLink(m_page, Session(), "http://h/page/a.html", ""));
  ASSERT_TRUE(AddLink(m_page, Session(), "http://h/page/a.jpg", ""));
  ASSERT_TRUE(AddLink(m_page, Session(), "http://h/other/b.html", ""));
  Settings().UsePriorityFilter = false;
  ASSERT_TRUE(AddLink(m_page, Session(), "http://h/page/c.html", ""));
  std::vector<int32_t> priorities;
  for (const QueuedEntry& entry : Queue()) priorities.push_back(entry.priority);
  EXPECT_EQ(priorities,
            (std::vector<int32_t>{PriorityPage, PriorityFile, PriorityNormal, PriorityNormal}));
}

TEST_F(AdmissionTest, RepeatRuleOnQueuesOnceAndComparesCase) {
  // The rest of the test depends on the rule being on by default, so a changed default stops it
  // here.
  ASSERT_TRUE(Settings().PreventRepeating);
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/a.html", ""));
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/a.html", ""));
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/A.html", ""));
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{"http://h/a.html", "http://h/A.html"}));
  EXPECT_EQ(Session().KnownUrlCount(), 2u);
}

TEST_F(AdmissionTest, RepeatRuleOffStillRecordsKnownUrls) {
  Settings().PreventRepeating = false;
  // Three offers give three queue entries for one known URL, so the queue and the known set may
  // differ in size while the rule is off.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(AddLink(m_page, Session(), "http://h/a.html", ""));
  EXPECT_EQ(Queue().size(), 3u);
  EXPECT_TRUE(Session().IsKnownUrl("http://h/a.html"));
  // Turned on later, the rule knows what was queued while it was off.
  Settings().PreventRepeating = true;
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/a.html", ""));
  EXPECT_EQ(Queue().size(), 3u);
}

TEST_F(AdmissionTest, StartEntryIsKnownToTheRepeatRule) {
  // The URL has to be set before BuildQueue, which makes the start entry from it and records it as
  // known.
  Session().m_strUrl = "http://h/start.html";
  ASSERT_TRUE(Session().BuildQueue());
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/start.html", ""));
  EXPECT_EQ(Queue().size(), 1u);
}

struct LevelCase {
  int32_t downloadLevel;
  bool dontKeepHtml;
  // Level of the page holding the link; the new entry would sit one deeper.
  int16_t pageLevel;
  bool pageAdmitted;
  bool fileAdmitted;
};

// A file is admitted when pageLevel + 1 <= DownloadLevel. With DontKeepHTML a page needs pageLevel
// + 1 < DownloadLevel. For {3, true, 2} the new level is 3: the file passes, the page does not.
TEST_F(AdmissionTest, LevelRule) {
  const LevelCase cases[] = {
      {1, false, 1, false, false},  // DownloadLevel 1 admits nothing
      {2, false, 1, true, true},    {2, false, 2, false, false},
      {2, true, 1, false, true},  // a page at the last level would be neither kept nor scanned
      {3, true, 1, true, true},     {3, true, 2, false, true},
      {3, false, 5, false, false},  {0, false, 1, false, false},
      {-4, false, 1, false, false},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "DownloadLevel " << c.downloadLevel << " DontKeepHTML "
                                    << c.dontKeepHtml << " level " << c.pageLevel);
    Settings().DownloadLevel = c.downloadLevel;
    Settings().DontKeepHTML = c.dontKeepHtml;
    // The same two URLs are offered for every row, so the repeat rule would otherwise refuse them
    // after their first admission and hide the level result.
    Settings().PreventRepeating = false;
    m_page.m_nLevel = c.pageLevel;
    EXPECT_EQ(AddLink(m_page, Session(), "http://h/next.html", ""), c.pageAdmitted);
    EXPECT_EQ(AddLink(m_page, Session(), "http://h/pic.gif", ""), c.fileAdmitted);
  }
}

TEST_F(AdmissionTest, LevelThatWouldNotFitIsRefused) {
  // Raised out of the way, so that the refusal below can come only from the 16-bit level: 32766 +
  // 1 = 32767 fits, 32767 + 1 does not.
  Settings().DownloadLevel = std::numeric_limits<int32_t>::max();
  m_page.m_nLevel = std::numeric_limits<int16_t>::max() - 1;
  ASSERT_TRUE(AddLink(m_page, Session(), "http://h/a.html", ""));
  EXPECT_EQ(Queue().back().level, std::numeric_limits<int16_t>::max());
  m_page.m_nLevel = std::numeric_limits<int16_t>::max();
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/b.html", ""));
  EXPECT_EQ(Queue().size(), 1u);
}

TEST_F(AdmissionTest, RefusedLinksAreNotRemembered) {
  // Refused by the level on a deep page, the same URL is admitted from a shallower one.
  Settings().DownloadLevel = 2;
  // The new level would be 3, over the limit of 2; from level 1 it is 2 and passes.
  m_page.m_nLevel = 2;
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/x.html", ""));
  EXPECT_FALSE(Session().IsKnownUrl("http://h/x.html"));
  m_page.m_nLevel = 1;
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/x.html", ""));

  // Refused by the tag filter, it is admitted when offered from a matching tag.
  Settings().UseImageTagFilter = true;
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/x.jpg", "img src=x.jpg>"));
  EXPECT_FALSE(Session().IsKnownUrl("http://h/x.jpg"));
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/x.jpg", "img src='x.jpg' class='gallery'>"));
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{"http://h/x.html", "http://h/x.jpg"}));
}

TEST_F(AdmissionTest, TagFilterRefusesMadeUpFileLinksButNotPages) {
  Settings().UseImageTagFilter = true;
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/001.jpg", ""));
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/001.html", ""));
  // "*" matches even an empty tag, so a file link with no tag behind it passes again.
  Settings().ImageTagFilter = "*";
  EXPECT_TRUE(AddLink(m_page, Session(), "http://h/001.jpg", ""));
}

TEST_F(AdmissionTest, AdmittedEntryIsTheNextOneTaken) {
  // Appending must keep TakeNextItem's place right after the head has been processed.
  Session().m_strUrl = "http://h/start.html";
  ASSERT_TRUE(Session().BuildQueue());
  {
    // The inner block releases this reference before the next item is taken.
    CRefHolder<CDownloadItem> start = Session().TakeNextItem();
    ASSERT_TRUE(start);
    start->m_nState = ItemDone;
    // Nothing is waiting now, so the search has run past the head before the new entry is
    // appended. A place lost here would leave next.html untaken.
    EXPECT_FALSE(Session().TakeNextItem());
    ASSERT_TRUE(AddLink(*start, Session(), "http://h/next.html", ""));
  }
  CRefHolder<CDownloadItem> next = Session().TakeNextItem();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->m_strUrl, "http://h/next.html");
  EXPECT_EQ(next->m_strReferer, "http://h/start.html");
  // The start entry's level 1 plus one.
  EXPECT_EQ(next->m_nLevel, 2);
}

// Covers an admission, a repeat, a file refused by its tag and an unlisted extension. The return
// values are ignored because the test is about the log alone.
TEST_F(AdmissionTest, PostsNoLogMessage) {
  Settings().UseImageTagFilter = true;
  AddLink(m_page, Session(), "http://h/a.html", "");
  AddLink(m_page, Session(), "http://h/a.html", "");
  AddLink(m_page, Session(), "http://h/a.jpg", "");
  AddLink(m_page, Session(), "http://h/a.zip", "");
  EXPECT_EQ(Session().LogSize(), 0u);
}

// A URL of up to MaxUrlBytes is queued whole; one byte more is refused with 175, its first 200
// bytes as the argument, a warning counted as skipped.
TEST_F(AdmissionTest, UrlLengthLimit) {
  struct LengthCase {
    size_t length;
    bool admitted;
  };
  const LengthCase cases[] = {{MaxUrlBytes - 1, true},
                              {MaxUrlBytes, true},
                              {MaxUrlBytes + 1, false},
                              {size_t{1} << 20, false}};
  int32_t skipped = 0;
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string head = "http://h/";
    const std::string url = head + std::string(c.length - head.size() - 5, 'a') + ".html";
    ASSERT_EQ(url.size(), c.length);
    const size_t logged = Session().LogSize();
    EXPECT_EQ(AddLink(m_page, Session(), url, ""), c.admitted);
    EXPECT_EQ(Session().IsKnownUrl(url), c.admitted);
    if (c.admitted) {
      EXPECT_EQ(Queue().back().url, url);
      EXPECT_EQ(Session().LogSize(), logged);
    } else {
      ++skipped;
      const auto log = Session().LogSnapshot(logged);
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].kind, LogWarning);
      EXPECT_EQ(log[0].stringId, IDS_URL_TOO_LONG);
      EXPECT_EQ(log[0].argument, url.substr(0, 200));
    }
    EXPECT_EQ(Session().m_nSkipped, skipped);
  }
  EXPECT_EQ(Queue().size(), 2u);
}

// Only a link the other rules would queue is refused as too long: an unwanted extension or the
// level rule refuse it first, without a record.
TEST_F(AdmissionTest, TooLongLinksRefusedByAnotherRuleLeaveNoRecord) {
  const std::string longPart(MaxUrlBytes, 'a');
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/" + longPart + ".zip", ""));
  m_page.m_nLevel = 3;
  EXPECT_FALSE(AddLink(m_page, Session(), "http://h/" + longPart + ".html", ""));
  EXPECT_EQ(Session().LogSize(), 0u);
  EXPECT_EQ(Session().m_nSkipped, 0);
}

// A page of endless too-long links logs the first MaxLoggedLongUrls of them and no more.
TEST_F(AdmissionTest, TooLongLinksAreLoggedUpToTheSessionsLimit) {
  const std::string longPart(MaxUrlBytes, 'a');
  for (uint32_t k = 0; k < MaxLoggedLongUrls + 50; ++k) {
    EXPECT_FALSE(AddLink(m_page, Session(), "http://h/" + std::to_string(k) + longPart, ""));
  }
  EXPECT_EQ(Session().LogSize(), MaxLoggedLongUrls);
  EXPECT_EQ(Session().m_nSkipped, static_cast<int32_t>(MaxLoggedLongUrls));
  EXPECT_EQ(Session().LogSnapshot(MaxLoggedLongUrls - 1)[0].argument,
            ("http://h/" + std::to_string(MaxLoggedLongUrls - 1) + longPart).substr(0, 200));
  EXPECT_TRUE(Queue().empty());
}

// Every entry queued from one page holds one shared copy of the page's URL, however long it is;
// another page's entries share another.
TEST_F(AdmissionTest, EntriesOfOnePageShareOneRefererCopy) {
  CDownloadItem longPage;
  const std::string longPageUrl = "http://h/" + std::string(MaxUrlBytes - 20, 'q') + "/";
  longPage.Init(Session(), longPageUrl, std::string(), false, 1);
  for (int k = 0; k < 3000; ++k) {
    ASSERT_TRUE(AddLink(longPage, Session(), "http://h/l" + std::to_string(k) + ".jpg", ""));
  }
  ASSERT_TRUE(AddLink(m_page, Session(), "http://h/other.jpg", ""));
  ASSERT_TRUE(AddLink(longPage, Session(), "http://h/last.html", ""));

  CSession::Guard queue(Session().m_csQueue);
  const auto& entries = Session().m_queue;
  ASSERT_EQ(entries.size(), 3002u);
  const SharedText& first = entries.front()->m_strReferer;
  EXPECT_EQ(first.Get(), longPageUrl);
  for (size_t k = 0; k < entries.size(); ++k) {
    const SharedText& referer = entries[k]->m_strReferer;
    if (k == 3000) {
      EXPECT_EQ(referer, kPageUrl);
      EXPECT_FALSE(referer.SharesWith(first));
    } else {
      ASSERT_TRUE(referer.SharesWith(first)) << k;
    }
  }
}

}  // namespace
