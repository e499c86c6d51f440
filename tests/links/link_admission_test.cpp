/*
 * Drives AddLink with links offered from a page item and checks what reaches the session's queue:
 * admission, the file flag, level, referer, priority and the set of known URLs. The LinkTest
 * fixture builds a fresh session with DownloadLevel 3 and a page at level 1 for each test. Tests
 * change the live settings between calls, and the next AddLink is expected to obey them. Results
 * are read through Queue() and QueuedUrls(), which copy the entries under the queue lock in the
 * order they were appended.
 */
#include "links/link_admission.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "link_fixture.h"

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

TEST_F(AdmissionTest, HugeUrlIsAdmittedWhole) {
  // The URL is 9 + 1048576 + 5 = 1048590 characters long, so a fixed buffer or a shortened copy on
  // the way would show in the final comparison.
  const std::string url = "http://h/" + std::string(1 << 20, 'a') + ".html";
  EXPECT_TRUE(AddLink(m_page, Session(), url, std::string(1 << 20, ' ')));
  // The repeat is recognised, so the known set holds the long URL too.
  EXPECT_FALSE(AddLink(m_page, Session(), url, ""));
  ASSERT_EQ(Queue().size(), 1u);
  EXPECT_EQ(Queue()[0].url, url);
}

}  // namespace
