// A page's requisites queued by the scanner: at the page's own level, as files of their kind,
// whatever FileExtensions and DownloadLevel say, and a style sheet's own references against it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link_fixture.h"
#include "links/page_scan.h"

namespace {

// "url level kind" of every queue entry.
class RequisiteScanTest : public LinkTest {
 protected:
  RequisiteScanTest() {
    Settings().FetchRequisites = true;
    Settings().DownloadLevel = 1;  // no link may cost a level: only requisites are queued
  }

  std::vector<std::string> Entries() {
    CSession::Guard queue(Session().m_csQueue);
    std::vector<std::string> entries;
    for (const CDownloadItem* item : Session().m_queue) {
      EXPECT_EQ(item->m_bFile, item->m_nRequisite != RequisiteKind::None) << item->m_strUrl;
      entries.push_back(item->m_strUrl + " " + std::to_string(item->m_nLevel) + " " +
                        std::to_string(static_cast<int>(item->m_nRequisite)));
    }
    return entries;
  }
};

constexpr const char* kPage =
    "<html><head><link rel=stylesheet href=\"css/site.css\"><script src=/js/app.js></script>"
    "<style>body{background:url(img/bg.webp)}</style></head>"
    "<body><a href=next.html>next</a><img src=a.png srcset=\"a2.png 2x\" data-src=lazy.jpg>"
    "<video poster=v.jpg><source src=v.mp4></video><img src=logo.svg>"
    "<p style=\"background:url('../up.gif')\"></body></html>";

TEST_F(RequisiteScanTest, PageRequisitesAtThePagesLevelWhateverTheExtensions) {
  ScanPage(m_page, Session(), kPage);
  EXPECT_EQ(Entries(), (std::vector<std::string>{
                           "http://h/dir/css/site.css 1 2",
                           "http://h/js/app.js 1 3",
                           "http://h/dir/img/bg.webp 1 1",
                           "http://h/dir/a.png 1 1",
                           "http://h/dir/a2.png 1 1",
                           "http://h/dir/lazy.jpg 1 1",
                           "http://h/dir/v.jpg 1 1",
                           "http://h/dir/v.mp4 1 6",
                           "http://h/dir/logo.svg 1 5",
                           "http://h/up.gif 1 1",
                       }));
}

TEST_F(RequisiteScanTest, AScriptWordInANameIsAFileAndInlineDataIsNothing) {
  ScanPage(m_page, Session(),
           "<html><script src=\"_static/framework_javascript_compat.js\"></script>"
           "<img src=\"data:image/png;base64,iVBORw0KGgo=\" srcset=\"javascript:x 2x\">"
           "<p style=\"background:url(data:image/gif;base64,R0lGOD)\"></html>");
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"http://h/dir/_static/framework_javascript_compat.js 1 3"}));
}

TEST_F(RequisiteScanTest, NoneWithoutTheSetting) {
  Settings().FetchRequisites = false;
  Settings().DownloadLevel = 3;
  ScanPage(m_page, Session(), kPage);
  // Only what the tag tables find: the link and the table's image with a listed extension.
  EXPECT_EQ(QueuedUrls(),
            (std::vector<std::string>{"http://h/dir/next.html", "http://h/dir/a.png"}));
}

TEST_F(RequisiteScanTest, RequisiteTakesPrecedenceOverTheSameLinkOfTheTables) {
  Settings().DownloadLevel = 3;
  ScanPage(m_page, Session(), "<html><a href=next.html><img src=a.png></html>");
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"http://h/dir/a.png 1 1", "http://h/dir/next.html 2 0"}));
}

TEST_F(RequisiteScanTest, StyleSheetReferencesResolveAgainstTheSheet) {
  CDownloadItem sheet;
  sheet.Init(Session(), "http://h/dir/css/site.css", kPageUrl, true, 1);
  sheet.m_nRequisite = RequisiteKind::StyleSheet;
  ScanPage(sheet, Session(),
           "@import url(print.css);\n@import \"/base.css\";\n"
           "@font-face{src:url(../fonts/f.woff2)} a{background:url(\"i/x.png\")}");
  EXPECT_EQ(Entries(), (std::vector<std::string>{
                           "http://h/dir/css/print.css 1 2",
                           "http://h/base.css 1 2",
                           "http://h/dir/fonts/f.woff2 1 4",
                           "http://h/dir/css/i/x.png 1 1",
                       }));
  EXPECT_EQ(sheet.m_nState.Get(), ItemDone);
}

// A requisite costs no level, so the repeat rule is what ends a sheet that imports itself.
TEST_F(RequisiteScanTest, SelfImportQueuedOnceEvenWithoutPreventRepeating) {
  Settings().PreventRepeating = false;
  CDownloadItem sheet;
  sheet.Init(Session(), "http://h/dir/a.css", kPageUrl, true, 1);
  sheet.m_nRequisite = RequisiteKind::StyleSheet;
  ScanPage(sheet, Session(), "@import 'b.css'; @import 'b.css';");
  ScanPage(sheet, Session(), "@import 'b.css';");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"http://h/dir/b.css 1 2"}));
}

TEST_F(RequisiteScanTest, SheetNotReadWithoutTheSetting) {
  Settings().FetchRequisites = false;
  CDownloadItem sheet;
  sheet.Init(Session(), "http://h/dir/a.css", kPageUrl, true, 1);
  sheet.m_nRequisite = RequisiteKind::StyleSheet;
  ScanPage(sheet, Session(), "@import 'b.css';");
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
