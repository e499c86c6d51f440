#include "links/page_scan.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "link_fixture.h"
#include "links/url_resolve.h"
#include "support/session_builder.h"

namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------------------------
// FindNextTag on single tags

struct TagCase {
  // The whole page as given to the finder, which starts at index 0, so text in front of the tag
  // belongs to the case too.
  std::string text;
  bool found;
  // Empty both when the tag has no usable attribute and when the attribute's value is empty. The
  // finder reports the tag as found in either case.
  std::string value;
  std::string tag;  // expected tag text when found
};

// The tag text starts after '<' and runs through the first '>'. The value comes from the first
// blank that is directly followed by a known attribute name and '='. A tab or newline before the
// name does not count, nor does a blank between the name and '='.
TEST(FindNextTagTest, ValueAndTagTextOfOneTag) {
  const TagCase cases[] = {
      // quoting
      {"<a href=page2.html>", true, "page2.html", "a href=page2.html>"},
      {"<A HREF=\"page2.html\">", true, "page2.html", "A HREF=\"page2.html\">"},
      {"<a href='page2.html'>", true, "page2.html", "a href='page2.html'>"},
      {"<a href=\"my page.html\">", true, "my page.html", "a href=\"my page.html\">"},
      {"<a href=\"it's.html\">", true, "it's.html", "a href=\"it's.html\">"},
      {"<a href='say \"hi\".html'>", true, "say \"hi\".html", "a href='say \"hi\".html'>"},
      {"<a href=x.html class=y>", true, "x.html", "a href=x.html class=y>"},
      {"<a href=\"x.html\" >", true, "x.html", "a href=\"x.html\" >"},
      {"<a href=\"x.html>", true, "x.html", "a href=\"x.html>"},  // closing quote missing
      {"<a href='x.html>", true, "x.html", "a href='x.html>"},
      {"<a href=\"x.html'>", true, "x.html'", "a href=\"x.html'>"},  // the other quote is text
      {"<img src=x.jpg/>", true, "x.jpg/", "img src=x.jpg/>"},       // unquoted keeps the '/'
      {"<img src=x.jpg />", true, "x.jpg", "img src=x.jpg />"},
      {"<a href=x.html\n>", true, "x.html\n", "a href=x.html\n>"},  // only a blank ends it
      {"<a href=>", true, "", "a href=>"},                          // too short for a value
      {"<a href=x>", true, "x", "a href=x>"},
      {"<a href=\"\">", true, "", "a href=\"\">"},
      {"<a href=\">", true, "", "a href=\">"},
      // which attribute, and the blank before it
      {"<img data-src=big.jpg src=small.jpg>", true, "big.jpg",
       "img data-src=big.jpg src=small.jpg>"},
      {"<img src=small.jpg data-src=big.jpg>", true, "small.jpg",
       "img src=small.jpg data-src=big.jpg>"},
      {"<a class=c href=y.html>", true, "y.html", "a class=c href=y.html>"},
      {"<a value=1 href=2.html>", true, "1", "a value=1 href=2.html>"},
      {"<a href=a.html src=b.jpg>", true, "a.html", "a href=a.html src=b.jpg>"},
      {"<a xhref=y href=z>", true, "z", "a xhref=y href=z>"},
      {"<a  href=x>", true, "x", "a  href=x>"},
      {"<img src = x.jpg>", true, "", "img src = x.jpg>"},
      {"<img src =x.jpg>", true, "", "img src =x.jpg>"},
      {"<img data-src =x src=y>", true, "y", "img data-src =x src=y>"},
      {"<a\nhref=x.html>", true, "", "a\nhref=x.html>"},
      {"<a\thref=x.html>", true, "", "a\thref=x.html>"},
      {"<A\r\nHREF=x>", true, "", "A\r\nHREF=x>"},
      {"<img DATA-SRC=d.jpg>", true, "d.jpg", "img DATA-SRC=d.jpg>"},
      {"<a>", true, "", "a>"},
      // a '>' inside a quoted value ends the tag
      {"<a title=\"1>2\" href=x.html>", true, "", "a title=\"1>"},
      // every tag of interest and the attribute it usually carries
      {"<area shape=rect href=map.html>", true, "map.html", "area shape=rect href=map.html>"},
      {"<embed src=clip.mp3>", true, "clip.mp3", "embed src=clip.mp3>"},
      {"<option value=\"p2.html\">", true, "p2.html", "option value=\"p2.html\">"},
      {"<table background=bg.gif>", true, "bg.gif", "table background=bg.gif>"},
      {"<frame src=f.html>", true, "f.html", "frame src=f.html>"},
      {"<iframe src=i.html>", true, "i.html", "iframe src=i.html>"},
      {"<td background=c.gif>", true, "c.gif", "td background=c.gif>"},
      {"<TD BACKGROUND=C.GIF>", true, "C.GIF", "TD BACKGROUND=C.GIF>"},
      {"<iframe data-src=\"lazy.html\" src=\"about:blank\">", true, "lazy.html",
       "iframe data-src=\"lazy.html\" src=\"about:blank\">"},
      // prefix matches of the tag name
      {"<frameset cols=\"*,*\">", true, "", "frameset cols=\"*,*\">"},
      {"<abbr href=x.html>", true, "x.html", "abbr href=x.html>"},
      {"<address src=x.html>", true, "x.html", "address src=x.html>"},
      {"<tdx src=x.html>", true, "x.html", "tdx src=x.html>"},
      {"<tablet value=x.html>", true, "x.html", "tablet value=x.html>"},
      // tags passed over
      {"text <p> <div href=no.html> <a href=x.html>", true, "x.html", "a href=x.html>"},
      {"<div href=x.html>", false, "", ""},
      {"<link href=s.css>", false, "", ""},
      {"<script src=s.js>", false, "", ""},
      {"<b href=x.html>", false, "", ""},
      {"< a href=x.html>", false, "", ""},
      {"<a href=x.html", false, "", ""},  // never closed
      {"", false, "", ""},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A tag without a value must clear this. If the finder left the old text alone, the rows that
    // expect an empty value would fail.
    std::string value = "stale";
    std::string tag;
    size_t end = 12345;
    ASSERT_EQ(FindNextTag(c.text, 0, value, tag, end), c.found);
    // When no tag is found, the contents of value, tag and end are not part of what is checked.
    if (!c.found) continue;
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(tag, c.tag);
    // The '<' sits at p and the tag text of length n starts at p + 1, so its final '>' is at p +
    // n. For "<a href=x>", p is 0 and n is 9, which gives index 9.
    EXPECT_EQ(end, c.text.find("<" + c.tag) + c.tag.size());
    EXPECT_EQ(c.text[end], '>');
  }
}

// The values of every tag found from the start, going on from each tag's '>' as the scanner does.
std::vector<std::string> AllValues(std::string_view text) {
  std::vector<std::string> values;
  std::string value;
  std::string tag;
  size_t start = 0;
  size_t end = 0;
  while (FindNextTag(text, start, value, tag, end)) {
    values.push_back(value);
    // Going on from the '>' itself is enough to move forward, because the search looks for '<' and
    // cannot meet the same tag again.
    start = end;
  }
  return values;
}

TEST(FindNextTagTest, GoesOnFromEachTagsEnd) {
  // The fourth value is empty because the tag ends at the '>' inside its title. The rest, b"
  // href=lost.html>, holds no '<', so the search moves straight on to the table tag.
  EXPECT_EQ(AllValues("<html><a href=1.html><p>text<IMG SRC='2.jpg'><td><b>x</b>"
                      "<a title=\"a>b\" href=lost.html><table background=3.gif>"),
            (std::vector<std::string>{"1.html", "2.jpg", "", "", "3.gif"}));
  // Whatever follows an early end up to the next '<' is skipped, even text that looks like a tag.
  EXPECT_EQ(AllValues("<a title='>' href=lost.html src=lost.jpg><a href=4.html>"),
            (std::vector<std::string>{"", "4.html"}));
}

// ---------------------------------------------------------------------------------------------
// FindNextTag against a plain rendering of the rules on C strings, over random pages built
// from the pieces the rules care about.

const char* const kRefTags[] = {"<a",     "<img",   "<area",   "<embed", "<option",
                                "<table", "<frame", "<iframe", "<td"};
// The leading blank and the closing '=' are part of the match, which is why "xhref=" and "src ="
// do not count. No entry is the start of another, so at a given blank at most one can match and
// the list order has no effect.
const char* const kRefAttributes[] = {" data-src=", " src=", " href=", " value=", " background="};

// Needs NUL-terminated text and a start no further than the terminator. It returns false without
// touching the outputs when no tag of interest is left or the next one is not closed. Otherwise it
// sets end and tag, and value may be empty.
bool ReferenceFindNextTag(const char* text, size_t start, std::string& value, std::string& tag,
                          size_t& end) {
  const char* open = std::strchr(text + start, '<');
  for (;; open = std::strchr(open + 1, '<')) {
    // This must come first in the body, because the loop step computes open + 1 and needs a real
    // pointer.
    if (open == nullptr) return false;
    bool hit = false;
    // Only the start of the name is compared, so "<a" also accepts "<abbr" and "<address". The
    // comparison stops at the terminator, so a '<' at the very end simply fails to match.
    for (const char* entry : kRefTags)
      hit = hit || strncasecmp(open, entry, std::strlen(entry)) == 0;
    if (hit) break;
  }
  const char* close = std::strchr(open, '>');
  // There is no point in trying a later tag: if no '>' follows this one, none follows the later
  // ones either.
  if (close == nullptr) return false;
  end = static_cast<size_t>(close - text);
  value.clear();
  tag.assign(open + 1, close + 1);
  const char* t = tag.c_str();
  const char* winner = nullptr;
  // Blanks are tried from left to right, so position in the tag decides which attribute wins. In
  // "a value=1 href=2.html>" the blank before value comes first and the result is "1".
  for (const char* blank = std::strchr(t, ' '); blank && !winner;
       blank = std::strchr(blank + 1, ' ')) {
    for (const char* entry : kRefAttributes) {
      if (strncasecmp(blank, entry, std::strlen(entry)) == 0) winner = blank;
    }
  }
  if (winner == nullptr) return true;
  // The matched entry itself ends in '=', so this search cannot come back null.
  const char* equals = std::strchr(winner, '=');
  // At least one character must stand between '=' and '>'. In "a href=>" the '=' is at 6 and the
  // length is 8, below 9, so the value stays empty. "a href=x>" has length 9 and goes on. The
  // check also keeps the start of the value from passing the '>' once a quote is skipped.
  if (std::strlen(t) < static_cast<size_t>(equals - t) + 3) return true;
  char terminator = ' ';
  const char* from = equals + 1;
  if (*from == '\'' || *from == '"') terminator = *from++;
  const char* to = std::strchr(from, terminator);
  // Without a terminator the value runs to the '>', which the tag text is sure to contain. For "a
  // href=\">" both pointers then stand on index 8 and the value is empty.
  if (to == nullptr) to = std::strchr(equals, '>');
  value.assign(from, to);
  return true;
}

TEST(FindNextTagTest, AgreesWithPlainRulesOnRandomPages) {
  // The pieces with a NUL need the s suffix, since a plain literal would be cut at the NUL when
  // turned into a string. They produce pages that end early for the C string functions.
  const std::vector<std::string> pieces = {
      "<a",         "<A",      "<img",         "<IfRaMe", "<td",    "<tablex", "<frameset",
      "<div",       "<",       "<<",           ">",       " href=", " HREF=",  " src=",
      " data-src=", " value=", " background=", " class=", "href=",  " ",       "  ",
      "=",          "'",       "\"",           "\n",      "\t",     "x.html",  "p.jpg",
      "/",          "a",       "\0"s,          "\xff",    "<a\0"s};
  // With a fixed seed the generator gives the same sequence on each run, so a failing round can be
  // reproduced.
  std::mt19937 random(20240601);
  for (int round = 0; round < 4000; ++round) {
    std::string page;
    // Between 0 and 39 pieces, so empty pages occur as well.
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) page += pieces[random() % pieces.size()];
    SCOPED_TRACE(testing::PrintToString(page));

    std::vector<std::string> expected;
    std::string value;
    std::string tag;
    size_t start = 0;
    size_t end = 0;
    while (ReferenceFindNextTag(page.c_str(), start, value, tag, end)) {
      // None of the pieces contains '|', so two different results cannot join into the same text.
      expected.push_back(value + "|" + tag + "|" + std::to_string(end));
      start = end;
    }
    std::vector<std::string> actual;
    // The reference stops at the first NUL because strchr does. The view handed to the scanner has
    // to stop there too, or tags behind the NUL would make the lists differ.
    const std::string_view text = PageText(page);
    // The first loop left start at its last tag, so the second run has to be sent back to the
    // beginning.
    start = 0;
    while (FindNextTag(text, start, value, tag, end)) {
      actual.push_back(value + "|" + tag + "|" + std::to_string(end));
      start = end;
    }
    ASSERT_EQ(actual, expected);
  }
}

// ---------------------------------------------------------------------------------------------
// The HTML test on the first 200 characters

TEST(LooksLikeHtmlTest, FirstTwoHundredCharacters) {
  // The whole marker has to fit within the limit. "<html" has 5 characters, so 195 blanks put its
  // end at 200 and 196 push it to 201. "<!DOCTYPE " has 10, counting its blank, so 190 fits and
  // 191 does not. Mixed case such as "<Html" is refused.
  const std::pair<std::string, bool> cases[] = {
      {"<html>", true},
      {"<HTML><body>", true},
      {"<!DOCTYPE html>", true},
      {"  x<html", true},
      {"<!doctype html><Html>", false},
      {"<Html>", false},
      {"<!DOCTYPEhtml>", false},
      {"<!DOCTYPE", false},
      {"", false},
      {std::string(195, ' ') + "<html", true},  // ends at the 200th character
      {std::string(196, ' ') + "<html>", false},
      {std::string(190, ' ') + "<!DOCTYPE ", true},
      {std::string(191, ' ') + "<!DOCTYPE html", false},
  };
  for (const auto& [text, html] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(LooksLikeHtml(text), html);
  }
}

// ---------------------------------------------------------------------------------------------
// ScanPage

class ScanPageTest : public LinkTest {
 protected:
  // Repeated calls in one test reuse the same page and session, so flags set and links queued by
  // an earlier call are still there.
  void Scan(std::string_view body) { ScanPage(m_page, Session(), body); }
  // The address expected for a relative link on the fixture's page. Links that start with '/' or
  // carry their own host are written out in full instead.
  static std::string Url(const std::string& name) { return "http://h/dir/" + name; }
};

TEST_F(ScanPageTest, OffersEveryLinkAndEndsDone) {
  // Starting from a different state makes the check for ItemDone prove that the scan itself
  // changed it.
  m_page.m_nState = ItemReceiving;
  Scan(
      "<html><body><a href=one.html>1</a><IMG SRC=\"/img/two.jpg\"><a href=#top>"
      "<a href=\"javascript:go()\"><area href=three.html><p href=no.html>"
      "<a href=\"four.zip\"><td background=http://other/five.gif></body></html>");
  EXPECT_EQ(m_page.m_nState.Get(), ItemDone);
  EXPECT_TRUE(m_page.m_bHtml);
  EXPECT_FALSE(m_page.m_bNoSave);
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{Url("one.html"), "http://h/img/two.jpg",
                                                    Url("three.html"), "http://other/five.gif"}));
  for (const QueuedEntry& entry : Queue()) {
    EXPECT_EQ(entry.referer, kPageUrl);
    EXPECT_EQ(entry.level, 2);
  }
  // Four links are queued, yet one message is expected for the scan as a whole, carrying the
  // session's id.
  EXPECT_EQ(m_recorder.Messages(),
            (std::vector<FrameMessage>{
                {WM_APP_QUEUECHANGED, static_cast<uintptr_t>(Session().m_nId), 0}}));
}

TEST_F(ScanPageTest, PassesTheTagTextToAdmission) {
  Settings().UseImageTagFilter = true;
  // Only b.jpg lacks the word gallery anywhere in its tag. The third image passes with the word in
  // capitals and in front of SRC, so the whole tag text has to reach the filter, not just the
  // address.
  Scan("<html><img src=a.jpg class=gallery><img src=b.jpg><IMG class='GALLERY' SRC=c.jpg>");
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{Url("a.jpg"), Url("c.jpg")}));
}

TEST_F(ScanPageTest, FilesAndNonPagesAreNotScanned) {
  const char* body = "<html><a href=x.html>";
  m_page.m_nState = ItemReceiving;
  m_page.m_bFile = true;
  Scan(body);
  // Cleared so that the .jpg address is the only reason left for the next scan to be turned away.
  m_page.m_bFile = false;
  m_page.m_strUrl = "http://h/dir/pic.jpg";
  Scan(body);
  // These checks cover both scans above at once, since either of them would have left a trace in
  // the state, the flag, the queue or the messages.
  EXPECT_EQ(m_page.m_nState.Get(), ItemReceiving);
  EXPECT_FALSE(m_page.m_bHtml);
  EXPECT_TRUE(Queue().empty());
  EXPECT_TRUE(m_recorder.Messages().empty());

  // A last segment without '.' counts as a page.
  m_page.m_strUrl = "http://h/dir/";
  Scan(body);
  EXPECT_EQ(m_page.m_nState.Get(), ItemDone);
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{Url("x.html")}));
}

TEST_F(ScanPageTest, BodyThatIsNotHtmlIsNotScannedButEndsDone) {
  const std::string bodies[] = {
      "<!doctype html><Html><a href=x.html>",
      "",
      std::string(196, ' ') + "<html><a href=x.html>",
      "plain text with <a href=x.html>",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    // Set again for each body. Otherwise ItemDone from the previous round would hide a scan that
    // left the state alone.
    m_page.m_nState = ItemReceiving;
    Scan(body);
    EXPECT_EQ(m_page.m_nState.Get(), ItemDone);
    EXPECT_FALSE(m_page.m_bHtml);
    EXPECT_TRUE(Queue().empty());
  }
}

TEST_F(ScanPageTest, ScansOnlyUpToTheFirstNul) {
  Scan("<html><a href=a.html>\0<a href=b.html>"s);
  EXPECT_TRUE(m_page.m_bHtml);
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{Url("a.html")}));

  // A NUL inside a tag leaves the tag unclosed.
  Scan("<html><a href=c.html\0><a href=d.html>"s);
  // The count is still the one link from the first scan, so neither c.html nor d.html was taken.
  // The unclosed tag ends the search.
  EXPECT_EQ(Queue().size(), 1u);

  // A NUL before the marker hides it from the HTML test.
  m_page.m_bHtml = false;
  Scan("\0<html><a href=e.html>"s);
  EXPECT_FALSE(m_page.m_bHtml);
  EXPECT_EQ(m_page.m_nState.Get(), ItemDone);
  EXPECT_EQ(Queue().size(), 1u);
}

TEST_F(ScanPageTest, EarlyTagEndLosesTheLinkBehindIt) {
  Scan("<html><a title=\"1>2\" href=lost.html>x</a><img src=kept.jpg>");
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{Url("kept.jpg")}));
}

// SpecialTrick 1: numbered links

TEST(NumberedLinkCountTest, LaterMarkersOverride) {
  // A marker counts only from index 1 on and raises the count to 50 more than its own number, as
  // 052. gives 102. The highest marker wins wherever it stands: "x302. 052." and "x052. 102." give
  // 402 and 202.
  const std::pair<std::string, int> cases[] = {
      {"", 52},
      {"nothing here", 52},
      {"052.", 52},  // at index 0 it does not count
      {"x052.", 102},
      {"x102.", 202},
      {"x202.", 302},
      {"x302.", 402},
      {"x302. 052.", 402},
      {"x052. 102.", 202},
      {"x202. 052.", 302},
      {"x05.2 10 2.", 52},
  };
  for (const auto& [page, count] : cases) {
    SCOPED_TRACE(page);
    EXPECT_EQ(NumberedLinkCount(page), count);
  }
}

// Builds the addresses for numbers 0 to count - 1, padded to three digits. With a count of 52 they
// run from 000. to 051.
std::set<std::string> NumberedSet(const std::string& before, const std::string& after, int count) {
  std::set<std::string> urls;
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d.", i);
    urls.insert(before + number + after);
  }
  return urls;
}

TEST_F(ScanPageTest, NumberedLinksExpandByThePagesCount) {
  struct Case {
    const char* marker;
    int count;
  };
  const Case cases[] = {{"", 52}, {"052.", 102}, {"102.", 202}, {"202.", 302}, {"302.", 402}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    CRefHolder<CSession> session = support::SessionBuilder(SessionTemporary)
                                       .With([](SessionSettings& s) {
                                         s.SpecialTrick = 1;
                                         s.DownloadLevel = 3;
                                       })
                                       .Build();
    const std::string body =
        "<html><a href=\"http://h/p/001.jpg\">x</a> "s + c.marker + " <b>Author</b></html>";
    ScanPage(m_page, *session, body);
    CSession::Guard queue(session->m_csQueue);
    std::vector<std::string> urls;
    for (const CDownloadItem* item : session->m_queue) urls.push_back(item->m_strUrl);
    // The link itself first; its own number again among the candidates is a repeat.
    ASSERT_EQ(urls.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(urls[0], "http://h/p/001.jpg");
    EXPECT_EQ(std::set<std::string>(urls.begin(), urls.end()),
              NumberedSet("http://h/p/", "jpg", c.count));
    EXPECT_FALSE(m_page.m_bNoSave);
  }
}

TEST_F(ScanPageTest, NumberedLinksReplaceEveryMarkerAndRepeatWhenAllowed) {
  Settings().SpecialTrick = 1;
  Settings().PreventRepeating = false;
  Scan("<html><a href=001.d/001.jpg><a href=plain.html>");
  const auto urls = QueuedUrls();
  // The link itself, its 52 candidates, and plain.html, which has no number to replace. Candidate
  // i therefore sits at index i + 1, which puts 051 at index 52.
  ASSERT_EQ(urls.size(), 1u + 52u + 1u);
  EXPECT_EQ(urls[0], Url("001.d/001.jpg"));
  EXPECT_EQ(urls[1], Url("000.d/000.jpg"));
  EXPECT_EQ(urls[2], Url("001.d/001.jpg"));  // offered again: repeats are allowed
  EXPECT_EQ(urls[52], Url("051.d/051.jpg"));
  EXPECT_EQ(urls[53], Url("plain.html"));
  for (size_t i = 1; i <= 52; ++i) EXPECT_EQ(Queue()[i].referer, kPageUrl);
}

TEST_F(ScanPageTest, NumberedModeSkipsSavingWithoutAuthor) {
  // The flag is expected only when the body passes the HTML test and the exact text <b>Author</b>
  // is absent before the first NUL.
  const std::pair<std::string, bool> cases[] = {
      {"<html><a href=a.html>", true},         {"<html><b>Author</b><a href=a.html>", false},
      {"<html><B>Author</B>", true},            // case-sensitive
      {"<html>\0<b>Author</b>"s, true},         // behind the NUL
      {"<!doctype html><b>Author</b>", false},  // not HTML: nothing scanned, nothing decided
  };
  for (const auto& [body, noSave] : cases) {
    SCOPED_TRACE(testing::PrintToString(body));
    CDownloadItem page;
    page.Init(Session(), kPageUrl, "", false, 1);
    Settings().SpecialTrick = 1;
    ScanPage(page, Session(), body);
    EXPECT_EQ(page.m_bNoSave.Get(), noSave);
    // The same body goes to a second new page with the mode off, which shows that the flag depends
    // on the mode and not on the text alone.
    Settings().SpecialTrick = 0;
    CDownloadItem other;
    other.Init(Session(), kPageUrl, "", false, 1);
    ScanPage(other, Session(), body);
    EXPECT_FALSE(other.m_bNoSave);
  }
  // Pages of the numbered mode are still scanned.
  EXPECT_TRUE(Session().IsKnownUrl(Url("a.html")));
}

// Stops the session from inside the scan: at the first log record posted after the scan's own
// start notice, as the user's Stop would land while the worker is in the middle of a page.
class StopOnLogRecord final : public FrameSink {
 public:
  explicit StopOnLogRecord(CSession& session) : m_session(session) {}
  void Post(const FrameMessage& message) override {
    if (message.message == WM_APP_QUEUECHANGED && ++m_nPosts == 2) m_session.m_bStop = true;
  }

 private:
  CSession& m_session;
  int m_nPosts = 0;
};

// A stop request ends the scan of a huge page long before its last link: a too-long link after
// the first 5,000 is logged, the log record stops the session, and of the 100,000 links behind
// it at most a few are still offered.
TEST_F(ScanPageTest, AStopRequestEndsTheScanOfAHugePage) {
  std::string page = "<html>";
  for (int k = 0; k < 5000; ++k) page += "<a href=a" + std::to_string(k) + ".html>";
  page += "<a href=http://h/" + std::string(MaxUrlBytes, 'x') + ">";
  for (int k = 0; k < 100000; ++k) page += "<a href=b" + std::to_string(k) + ".html>";
  StopOnLogRecord stopper(Session());
  SetFrameSink(&stopper);
  Scan(page);
  SetFrameSink(nullptr);
  EXPECT_TRUE(Session().m_bStop);
  EXPECT_EQ(Session().LogSize(), 1u);
  const size_t queued = Queue().size();
  EXPECT_GE(queued, 5000u);
  EXPECT_LT(queued, 5000u + 1000u);
  EXPECT_EQ(m_page.m_nState.Get(), ItemDone);
}

// The same inside one numbered link's expansion: its first candidate is too long and stops the
// session, and the other 51 are not offered (each would have been logged).
TEST_F(ScanPageTest, AStopRequestEndsANumberedLinksExpansion) {
  Settings().SpecialTrick = 1;
  StopOnLogRecord stopper(Session());
  SetFrameSink(&stopper);
  Scan("<html><a href=http://h/" + std::string(MaxUrlBytes, 'n') + "001.jpg><a href=after.jpg>");
  SetFrameSink(nullptr);
  EXPECT_EQ(Session().LogSize(), 1u);
  EXPECT_TRUE(Queue().empty());
}

TEST_F(ScanPageTest, OtherModesDoNotExpandNumberedLinks) {
  for (int mode : {0, 2, 3, 7}) {
    Settings().SpecialTrick = mode;
    // The same link is scanned once per mode. With repeats refused, the later modes would add
    // nothing and the expected growth by one would fail.
    Settings().PreventRepeating = false;
    const size_t before = Queue().size();
    Scan("<html><a href=001.jpg>");
    EXPECT_EQ(Queue().size(), before + 1) << "mode " << mode;
  }
}

// SpecialTrick 2: the script-hidden link

std::string Encode(const std::string& link, int shift) {
  std::string out;
  // Moves each byte up by the shift and appends the shift as a character counted from '0'.
  // Encode("abc", 2) gives "cde2", which the decoder has to turn back into "abc".
  for (char c : link) out += static_cast<char>(static_cast<unsigned char>(c) + shift);
  return out + static_cast<char>('0' + shift);
}

TEST(DecodeScriptLinkTest, Cases) {
  struct Case {
    std::string page;
    bool found;
    std::string link;
  };
  // The last character before the closing quote holds the shift and the ones before it are moved
  // down by it. For "rA" the shift is 65 - 48 = 17, and 114 - 17 = 97 is 'a'. With nothing between
  // the quotes the call still counts as found, with an empty link.
  const Case cases[] = {
      {"x return lD('cde2')", true, "abc"},
      {"return lD('cde2')", false, ""},  // at index 0
      {"x return lD('cde2", false, ""},  // no closing quote
      {"x return lD(", false, ""},
      {"x return lD('", false, ""},
      {"x return ld('cde2')", false, ""},
      {"x return lD('')", true, ""},
      {"x return lD(\"cde2')", true, "abc"},  // the character after '(' is skipped, whatever it is
      {"x return lD('rA')", true, "a"},       // shift 'A' - '0' = 17
      {"x return lD('a/')", true, "b"},       // shift -1
      {"x return lD('\x01"
       "9')",
       true, "\xf8"},                          // wraps below 0
      {"x return lD('a\xff')", true, "\x92"},  // a signed byte: -1 - '0' = -49
      {"x return lD('bcd1') return lD('efg1')", true, "abc"},
      {"x return lD('" + Encode("pics/big.jpg?id=7", 4) + "')", true, "pics/big.jpg?id=7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.page));
    // Unlike in the tag table, the link is checked after a failure too, so the decoder must empty
    // it even when it finds nothing.
    std::string link = "stale";
    EXPECT_EQ(DecodeScriptLink(c.page, link), c.found);
    EXPECT_EQ(link, c.link);
  }
}

TEST_F(ScanPageTest, ScriptLinkModeAddsTheFirstDecodedLink) {
  // The href values are only "#", which gives no link, so whatever lands in the queue must come
  // from the decoder.
  const std::string body = "<html><a href=\"#\" onclick=\"return lD('" + Encode("pic.html", 3) +
                           "')\">x</a><a href=\"#\" onclick=\"return lD('" +
                           Encode("second.html", 3) + "')\">";
  Settings().SpecialTrick = 0;
  Scan(body);
  EXPECT_TRUE(Queue().empty());
  Settings().SpecialTrick = 2;
  Scan(body);
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{Url("pic.html")}));
  EXPECT_EQ(Queue()[0].referer, kPageUrl);
  EXPECT_FALSE(m_page.m_bNoSave);
}

TEST_F(ScanPageTest, ScriptLinkModeRefusals) {
  Settings().SpecialTrick = 2;
  // No quote after the first call: no link.
  Scan("<html><a href=a.html> return lD(nothing");
  // A decoded file link has no tag text, so the tag filter refuses it.
  Settings().UseImageTagFilter = true;
  Scan("<html> return lD('" + Encode("big.jpg", 2) + "')");
  // Outside HTML nothing is decoded.
  Scan("<!doctype html> return lD('" + Encode("late.html", 2) + "')");
  // Nothing empties the queue between the three scans, so one check at the end covers them all.
  // The link to a.html was queued before the tag filter was switched on.
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{Url("a.html")}));
}

// ---------------------------------------------------------------------------------------------
// Bad input: nothing crashes, the answers stay right.

TEST_F(ScanPageTest, BinaryGarbage) {
  std::mt19937 random(7);
  std::string body = "<html>";
  // Bytes 1 to 255, with the characters the scanner looks for made common.
  const std::string common = "<>'\" =aA";
  for (int i = 0; i < (1 << 20); ++i) {
    body += (random() % 4 == 0) ? common[random() % common.size()]
                                : static_cast<char>(1 + random() % 255);
  }
  Settings().PreventRepeating = false;
  Settings().DownloadLevel = 100;
  Scan(body);
  EXPECT_EQ(m_page.m_nState.Get(), ItemDone);
  EXPECT_TRUE(m_page.m_bHtml);

  // Every queued URL is the resolution of a value the plain rules find, in the same order.
  std::vector<std::string> resolved;
  std::string value;
  std::string tag;
  size_t start = 0;
  size_t end = 0;
  while (ReferenceFindNextTag(body.c_str(), start, value, tag, end)) {
    // This list may hold more than the queue, since values that resolve but are refused later on
    // are collected as well.
    resolved.push_back(ResolveLink(kPageUrl, value));
    start = end;
  }
  size_t next = 0;
  // Walks both lists forward only. Entries that were not queued are skipped, while a URL that is
  // invented or out of order runs next to the end of the list and fails.
  for (const std::string& url : QueuedUrls()) {
    while (next < resolved.size() && resolved[next] != url) ++next;
    ASSERT_LT(next, resolved.size()) << url;
    // Steps past the match so that one value on the page cannot account for two queued URLs.
    ++next;
  }
}

TEST_F(ScanPageTest, OnlyAngleBrackets) {
  Scan("<html>" + std::string(1 << 20, '<'));
  EXPECT_EQ(m_page.m_nState.Get(), ItemDone);
  EXPECT_TRUE(Queue().empty());
  // Only the last '<' of the run joins with the following text to form "<a", so the scan has to
  // try and pass over all those before it.
  Scan("<html>" + std::string(1 << 20, '<') + "a href=last.html>");
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{Url("last.html")}));
}

TEST_F(ScanPageTest, TagThatNeverCloses) {
  // No '>' follows the second tag, so the search ends there. The image at the end is not closed
  // either and yields nothing.
  Scan("<html><a href=first.html><a href=never.html " + std::string(1 << 20, ' ') +
       std::string(1000, '<') + "<img src=x.jpg");
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{Url("first.html")}));
}

TEST_F(ScanPageTest, HundredThousandLinks) {
  constexpr int kLinks = 100000;
  std::string body = "<html><body>";
  for (int i = 0; i < kLinks; ++i) body += "<a href=\"p" + std::to_string(i) + ".html\">x</a>\n";
  body += "<a href=p0.html>";  // a repeat at the end
  Scan(body);
  const auto urls = QueuedUrls();
  // The body holds one tag more than this. The final p0.html must be recognised as a repeat
  // although it is written without quotes.
  ASSERT_EQ(urls.size(), static_cast<size_t>(kLinks));
  // Stops at the first wrong entry instead of reporting up to 100000 of them.
  for (int i = 0; i < kLinks; ++i) ASSERT_EQ(urls[i], Url("p" + std::to_string(i) + ".html"));
}

TEST_F(ScanPageTest, MegabyteAttributeValue) {
  const std::string huge(1 << 20, 'a');
  // Relative: the combined URL is far over the resolver's limit, so there is no link.
  // Absolute: it comes back whole and is refused as too long. The scan goes on after both.
  Scan("<html><a href=\"" + huge + ".html\"><a href=\"http://h/" + huge +
       ".html\"><img src=after.jpg><a href=" + huge + ">");
  EXPECT_EQ(QueuedUrls(), (std::vector<std::string>{Url("after.jpg")}));
}

TEST_F(ScanPageTest, LinksToEveryScheme) {
  struct Case {
    const char* link;
    const char* queued;  // "" when nothing is queued
  };
  const Case cases[] = {
      {"http://other/x.html", "http://other/x.html"},
      {"HTTPS://Other/Pic.JPG", "HTTPS://Other/Pic.JPG"},
      {"//cdn/p.jpg", "http://cdn/p.jpg"},
      {"ftp://h/f.jpg", "ftp://h/f.jpg"},
      {"mailto:a@b.com", "mailto:a@b.com"},  // "com" is a page extension
      {"news:comp.lang", ""},                // extension "lang": neither page nor file
      {"tel:+4512345678", "tel:+4512345678"},
      {"ws://h/live", "ws://h/live"},
      {"about:blank", "about:blank"},
      {"www.other.com/x.html", "www.other.com/x.html"},
      {"javascript:go()", ""},
      {"page.html?x=javascript", ""},
      {"#top", ""},
      {"   ", ""},
  };
  std::string body = "<html>";
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    body += "<a href=\""s + c.link + "\">";
    // Filled in the same order as the body, so the comparison also checks that links are queued in
    // page order.
    if (*c.queued) expected.push_back(c.queued);
  }
  Scan(body);
  EXPECT_EQ(QueuedUrls(), expected);

  // On a page that is not http, https or file, no link resolves.
  CDownloadItem ftpPage;
  ftpPage.Init(Session(), "ftp://h/index.html", "", false, 1);
  ScanPage(ftpPage, Session(), "<html><a href=a.html><a href=http://h/b.html>");
  // The second page shares the session, so an unchanged list shows that it added nothing, not even
  // for the absolute http link.
  EXPECT_EQ(QueuedUrls(), expected);
}

}  // namespace
