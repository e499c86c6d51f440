#include "links/prefetch_filter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "platform/url_parts.h"
#include "settings/global_settings.h"
#include "settings/ini_file.h"
#include "settings/messages.h"
#include "support/sandbox.h"
#include "support/session_builder.h"

namespace {

std::vector<std::string> BuiltInBanners() {
  return {std::begin(kBuiltInBannerKeywords), std::end(kBuiltInBannerKeywords)};
}
std::vector<std::string> BuiltInHosts() {
  return {std::begin(kBuiltInImageHosts), std::end(kBuiltInImageHosts)};
}

struct GateCase {
  const char* url;
  int32_t result;  // the message the entry is skipped with; 0: fetched
};

// An HTML Scan started at a given URL, with every rule off unless a test turns it on, and the
// application's keyword lists read from a sandbox ini.
class PrefetchTest : public SandboxedTest {
 protected:
  PrefetchTest() : m_session(CRefHolder<CSession>::Adopt(new CSession())) {
    m_iniPath = m_sandbox
                    .Write("Netgarner.ini",
                           "[BannerProviders]\n1=sponsor\n2=AdServer\n\n"
                           "[ImageProviders]\n1=mypics\n")
                    .string();
    SetIniPath(m_iniPath);
    support::SessionBuilder(SessionHtmlScan)
        .With([](SessionSettings& s) {
          s.PreventOutsideURL = false;
          s.PreventOutsideDomain = false;
          s.SkipBanners = false;
        })
        .Global(&m_global)
        .SetUp(*m_session);
    Start("http://host/gallery/index.html");
  }
  ~PrefetchTest() override { SetIniPath(std::string()); }

  void Start(const std::string& url) {
    m_session->m_strUrl = url;
    m_session->OnThreadStart();
  }
  SessionSettings& Settings() { return m_session->m_settings; }

  // The message id the gate skipped the entry with, 0 when it let it through. Checks that the
  // entry's state and the session log agree with the answer.
  int32_t Check(const std::string& url, bool bFile = true, int16_t level = 2,
                RequisiteKind requisite = RequisiteKind::None) {
    CDownloadItem item;
    item.Init(*m_session, url, "", bFile, level);
    item.m_nRequisite = requisite;
    UrlParts parts;
    std::string host;
    std::string object;
    if (ParseUrl(url, parts)) {
      host = parts.server;
      object = parts.object;
    }
    const size_t before = m_session->LogSize();
    const StepResult gate = CheckBeforeFetch(item, *m_session, host, object);
    // The gate only judges; the pipeline ends the entry with what it gave.
    EXPECT_EQ(item.m_nState, ItemWaiting);
    EXPECT_EQ(m_session->LogSize(), before);
    if (!gate.Passed()) item.SetOutcome(*m_session, gate.outcome());
    const auto log = m_session->LogSnapshot(before);
    if (gate.Passed()) {
      EXPECT_EQ(item.m_nState, ItemWaiting);
      EXPECT_TRUE(log.empty());
      return 0;
    }
    EXPECT_EQ(item.m_nState, ItemSkipped);
    if (log.size() != 1) {
      ADD_FAILURE() << "expected one log record, got " << log.size();
      return -1;
    }
    EXPECT_EQ(log[0].argument, url);
    EXPECT_EQ(log[0].kind, LogWarning);
    return log[0].stringId;
  }

  // File entries at level 2.
  void ExpectCases(std::initializer_list<GateCase> cases) {
    for (const GateCase& c : cases) {
      SCOPED_TRACE(c.url);
      EXPECT_EQ(Check(c.url), c.result);
    }
  }

  GlobalSettings m_global;
  CRefHolder<CSession> m_session;
  std::string m_iniPath;
};

TEST_F(PrefetchTest, KeywordListsAreBuiltInsFollowedByTheIni) {
  EXPECT_EQ(Check("http://host/gallery/a.jpg"), 0);
  std::vector<std::string> banners = BuiltInBanners();
  banners.push_back("sponsor");
  banners.push_back("AdServer");
  std::vector<std::string> hosts = BuiltInHosts();
  hosts.push_back("mypics");
  EXPECT_EQ(*m_global.BannerKeywords.Get(), banners);
  EXPECT_EQ(*m_global.ImageHostKeywords.Get(), hosts);
  EXPECT_EQ(m_global.BannerKeywords.Get()->front(), "doubleclick");
  EXPECT_EQ(m_global.BannerKeywords.Get()->at(39), "menu-");
  EXPECT_EQ(m_global.ImageHostKeywords.Get()->at(13), "gallery.");

  // Never reloaded: a changed ini shows at the next start only.
  m_sandbox.Write("Netgarner.ini", "[BannerProviders]\n1=other\n");
  Settings().SkipBanners = true;
  EXPECT_EQ(Check("http://host/gallery/other.gif"), 0);
  EXPECT_EQ(*m_global.BannerKeywords.Get(), banners);
}

TEST_F(PrefetchTest, MissingIniGivesTheBuiltInsOnly) {
  SetIniPath((m_sandbox.Path() / "absent.ini").string());
  EXPECT_EQ(Check("http://host/gallery/a.jpg"), 0);
  EXPECT_EQ(*m_global.BannerKeywords.Get(), BuiltInBanners());
  EXPECT_EQ(*m_global.ImageHostKeywords.Get(), BuiltInHosts());
}

TEST_F(PrefetchTest, IniListEndsAtTheFirstGap) {
  m_sandbox.Write("Netgarner.ini",
                  "[BannerProviders]\n1=one\n2=two\n4=four\n[ImageProviders]\n1=\n2=x\n");
  EXPECT_EQ(Check("http://host/gallery/a.jpg"), 0);
  const auto banners = m_global.BannerKeywords.Get();
  ASSERT_EQ(banners->size(), 42u);
  EXPECT_EQ(banners->at(40), "one");
  EXPECT_EQ(banners->at(41), "two");
  EXPECT_EQ(*m_global.ImageHostKeywords.Get(), BuiltInHosts());
}

TEST_F(PrefetchTest, OutsideUrlKeepsToTheStartDirectory) {
  Settings().PreventOutsideURL = true;
  ExpectCases({
      {"http://host/gallery/p1.jpg", 0},
      {"http://HOST/gallery/p1.jpg", 0},  // host compared without regard to case
      {"http://host/gallery/", 0},
      {"http://host/gallery/big/p1.jpg", IDS_OUTSIDE_URL},  // sub-directories are outside
      {"http://host/other/p1.jpg", IDS_OUTSIDE_URL},
      {"http://host/Gallery/p1.jpg", IDS_OUTSIDE_URL},  // directory compared exactly
      {"http://host/gallery", IDS_OUTSIDE_URL},
      {"http://other/gallery/p1.jpg", IDS_OUTSIDE_URL},
      {"http://img.other/far/away/p1.jpg", 0},  // an image host
      {"http://www.mypics.net/a/b.jpg", 0},     // an image host from the ini
  });
  Start("http://host/index.html");
  ExpectCases({
      {"http://host/page2.html", 0},
      {"http://host/", 0},
      {"http://host/dir/x.jpg", IDS_OUTSIDE_URL},
  });
  Start("http://host/gallery/");
  ExpectCases({
      {"http://host/gallery/p1.jpg", 0},
      {"http://host/gallery/list.php?a=1", 0},
      {"http://host/gallery/list.php?a=1/2", IDS_OUTSIDE_URL},  // the query is part of the path
  });
}

// OutsideRule 1: the start folder and every folder below it, by whole folder names, the query
// left out; other hosts as before.
TEST_F(PrefetchTest, OutsideRuleOneAdmitsTheFoldersBelowTheStart) {
  Settings().PreventOutsideURL = true;
  Settings().OutsideRule = OutsideStartFolderAndBelow;
  Start("http://host/gallery/index.html?from=/x/y");
  ExpectCases({
      {"http://host/gallery/p1.jpg", 0},
      {"http://host/gallery/big/p1.jpg", 0},
      {"http://host/gallery/a/b/c/", 0},
      {"http://host/gallery/list.php?a=1/2", 0},
      {"http://host/gallery/%62ig/p1.jpg", 0},  // one form: "big"
      {"http://host/gallery", IDS_OUTSIDE_URL},
      {"http://host/gallery2/p1.jpg", IDS_OUTSIDE_URL},
      {"http://host/other/gallery/p1.jpg", IDS_OUTSIDE_URL},
      {"http://host/p1.jpg?/gallery/", IDS_OUTSIDE_URL},
      {"http://host/Gallery/p1.jpg", IDS_OUTSIDE_URL},
      {"http://other/gallery/p1.jpg", IDS_OUTSIDE_URL},
  });
  Start("http://host/index.html");
  ExpectCases({
      {"http://host/page2.html", 0},
      {"http://host/dir/sub/x.jpg", 0},
  });
}

TEST_F(PrefetchTest, OutsideUrlComparesFoldersInOneForm) {
  Settings().PreventOutsideURL = true;
  for (const char* start : {"http://host/my pics/index.html", "http://host/my%20pics/index.html",
                            "http://host/my%20pics/", "http://host/my pics/img???.jpg"}) {
    SCOPED_TRACE(start);
    Start(start);
    ExpectCases({
        {"http://host/my pics/index.html", 0},
        {"http://host/my%20pics/index.html", 0},
        {"http://host/my%20pics/img7.jpg", 0},
        {"http://host/my pics/a%7eb.jpg", 0},
        {"http://host/my%20pics/sub/a.jpg", IDS_OUTSIDE_URL},
        {"http://host/my%20Pics/a.jpg", IDS_OUTSIDE_URL},
        {"http://host/my%2520pics/a.jpg", IDS_OUTSIDE_URL},  // an escaped '%' is no blank
        {"http://host/my+pics/a.jpg", IDS_OUTSIDE_URL},
        {"http://host/a.jpg", IDS_OUTSIDE_URL},  // the parent folder
    });
  }
  Start("http://host/%7Eann/caf\xC3\xA9/");
  ExpectCases({
      {"http://host/~ann/caf%c3%a9/a.jpg", 0},
      {"http://host/%7eann/caf\xC3\xA9/a.jpg", 0},
      {"http://host/~ann/cafe/a.jpg", IDS_OUTSIDE_URL},
  });
}

TEST_F(PrefetchTest, OutsideDomainComparesWholeHostNames) {
  Settings().PreventOutsideDomain = true;
  Start("http://host/index.html");
  ExpectCases({
      {"http://host/x.jpg", 0},
      {"http://HoSt/deep/x.jpg", 0},
      {"http://www.host/x.jpg", IDS_OUTSIDE_DOMAIN},
      {"http://host.org/x.jpg", IDS_OUTSIDE_DOMAIN},
      {"http://img.other/x.jpg", 0},
      {"http://my.IMAGESHACK.us/x.jpg", 0},
      {"not a url", IDS_OUTSIDE_DOMAIN},  // an empty host is outside
  });
  // With both rules on, the domain rule comes first.
  Settings().PreventOutsideURL = true;
  ExpectCases({
      {"http://www.host/x.jpg", IDS_OUTSIDE_DOMAIN},
      {"http://host/dir/x.jpg", IDS_OUTSIDE_URL},
      {"http://img.other/dir/x.jpg", 0},
  });
}

// Requisites on other hosts pass both outside rules with SpanHostsForRequisites; pages and plain
// files there do not, and a requisite on the session's own host still keeps to its folder.
TEST_F(PrefetchTest, RequisitesSpanHostsOnlyWithTheSetting) {
  Settings().PreventOutsideDomain = true;
  Settings().PreventOutsideURL = true;
  Start("http://host/docs/index.html");
  struct Case {
    const char* url;
    bool bFile;
    RequisiteKind requisite;
    int32_t withoutSpan;
    int32_t withSpan;
  };
  const Case cases[] = {
      {"http://cdn.example/lib/site.css", true, RequisiteKind::StyleSheet, IDS_OUTSIDE_DOMAIN, 0},
      {"http://CDN.example/x.woff2", true, RequisiteKind::Font, IDS_OUTSIDE_DOMAIN, 0},
      {"http://cdn.example/page.html", false, RequisiteKind::None, IDS_OUTSIDE_DOMAIN,
       IDS_OUTSIDE_DOMAIN},
      {"http://cdn.example/x.jpg", true, RequisiteKind::None, IDS_OUTSIDE_DOMAIN,
       IDS_OUTSIDE_DOMAIN},
      {"http://host/docs/s.css", true, RequisiteKind::StyleSheet, 0, 0},
      {"http://host/static/s.css", true, RequisiteKind::StyleSheet, IDS_OUTSIDE_URL,
       IDS_OUTSIDE_URL},
  };
  for (const bool span : {false, true}) {
    Settings().SpanHostsForRequisites = span;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.url) + (span ? " spanning" : ""));
      EXPECT_EQ(Check(c.url, c.bFile, 2, c.requisite), span ? c.withSpan : c.withoutSpan);
    }
  }
}

// The banner rule holds for requisites as for any file, the image name filter does not.
TEST_F(PrefetchTest, RequisitesPassTheImageNameFilterButNotTheBannerRule) {
  Settings().SkipBanners = true;
  Settings().UseImageFileNameFilter = true;  // "*[0-9]*"
  EXPECT_EQ(Check("http://host/gallery/site.css", true, 2, RequisiteKind::StyleSheet), 0);
  EXPECT_EQ(Check("http://host/gallery/site.css", true, 2), IDS_PATTERN_SKIPPED);
  EXPECT_EQ(Check("http://host/gallery/banner.png", true, 2, RequisiteKind::Image),
            IDS_IDENTIFIED_BANNER);
}

TEST_F(PrefetchTest, BannersAreRecognisedByPathKeywords) {
  Settings().SkipBanners = true;
  ExpectCases({
      {"http://host/gallery/banner.gif", IDS_IDENTIFIED_BANNER},
      {"http://host/pics/thumbs/1.jpg", IDS_IDENTIFIED_BANNER},
      {"http://host/gallery/BANNER.gif", IDS_IDENTIFIED_BANNER},  // the path is lower-cased
      {"http://host/g/TN_1.jpg", IDS_IDENTIFIED_BANNER},          // as "/tn_"
      {"http://host/gallery/p1.jpg", 0},
      {"http://banner-host/x.gif", 0},                       // the host is not looked at
      {"http://host/sponsor/x.gif", IDS_IDENTIFIED_BANNER},  // ini keyword
      {"http://host/AdServer/x.gif", 0},  // a keyword with capitals never matches
      {"http://host/a.jpg?ref=doubleclick", IDS_IDENTIFIED_BANNER},  // the query counts
  });
  // A keyword in the start URL is ignored for the whole session.
  Start("http://host/thumbnails/index.html");
  ExpectCases({
      {"http://host/thumbnails/thumb1.jpg", 0},
      {"http://host/thumbnails/banner.gif", IDS_IDENTIFIED_BANNER},
  });
}

TEST_F(PrefetchTest, BannersOnlyInHtmlScansWithSkipBanners) {
  ExpectCases({{"http://host/gallery/banner.gif", 0}});  // SkipBanners off
  Settings().SkipBanners = true;
  m_session->m_nType = SessionImageScan;
  ExpectCases({{"http://host/gallery/banner.gif", 0}});
}

TEST_F(PrefetchTest, KeywordsAppendedLaterCountAtOnce) {
  Settings().SkipBanners = true;
  EXPECT_EQ(Check("http://host/gallery/ignored.jpg"), 0);
  m_global.BannerKeywords.Append("/gallery/ignored.jpg");
  EXPECT_EQ(Check("http://host/gallery/ignored.jpg"), IDS_IDENTIFIED_BANNER);
  EXPECT_EQ(Check("http://host/gallery/kept.jpg"), 0);
}

TEST_F(PrefetchTest, ImageNameFilterAppliesToFilesAtEveryLevel) {
  Settings().UseImageFileNameFilter = true;
  EXPECT_EQ(Check("http://host/pic1.jpg", true, 1), 0);
  EXPECT_EQ(Check("http://host/pic.jpg", true, 1), IDS_PATTERN_SKIPPED);
  EXPECT_EQ(Check("http://host/pic.jpg", false, 2), 0);  // pages are not image names
  Settings().ImageFileNameFilter = "host/dir/*;*.PNG";
  EXPECT_EQ(Check("http://host/dir/a.jpg"), 0);  // tested on host + object
  EXPECT_EQ(Check("http://HOST/x/b.png"), 0);
  EXPECT_EQ(Check("http://host/other/a.jpg"), IDS_PATTERN_SKIPPED);
}

TEST_F(PrefetchTest, HtmlNameFilterSparesTheStartPage) {
  Settings().UseHtmlFileNameFilter = true;
  EXPECT_EQ(Check("http://host/other.html", false, 1), 0);
  EXPECT_EQ(Check("http://host/other.html", false, 2), IDS_PATTERN_SKIPPED);
  EXPECT_EQ(Check("http://host/mypage2.html", false, 2), 0);
  EXPECT_EQ(Check("http://host/other.jpg", true, 2), 0);  // files are not page names
}

TEST_F(PrefetchTest, ExcludeFilterSparesTheStartEntry) {
  Settings().UseExcludeFilter = true;
  EXPECT_EQ(Check("http://host/x250/", false, 1), 0);
  EXPECT_EQ(Check("http://host/x250/a.jpg", true, 2), IDS_PATTERN_SKIPPED);
  EXPECT_EQ(Check("http://x250.host/a.html", false, 3), IDS_PATTERN_SKIPPED);
  EXPECT_EQ(Check("http://host/x251/a.jpg", true, 2), 0);
}

TEST_F(PrefetchTest, RulesRunInOrder) {
  Settings().PreventOutsideURL = true;
  Settings().SkipBanners = true;
  Settings().UseExcludeFilter = true;
  Settings().ExcludeFilter = "*banner*";
  // Outside and a banner: the restriction speaks first.
  EXPECT_EQ(Check("http://host/other/banner.gif"), IDS_OUTSIDE_URL);
  // An image host skips the restrictions but not the banner rule.
  EXPECT_EQ(Check("http://img.cdn/other/banner.gif"), IDS_IDENTIFIED_BANNER);
  // A banner matching the exclude filter is reported as a banner.
  EXPECT_EQ(Check("http://host/gallery/banner.gif"), IDS_IDENTIFIED_BANNER);
  Settings().SkipBanners = false;
  EXPECT_EQ(Check("http://host/gallery/banner.gif"), IDS_PATTERN_SKIPPED);
}

TEST_F(PrefetchTest, UnsplitUrlPassesWhenNoRuleNeedsItsHost) {
  Settings().SkipBanners = true;
  EXPECT_EQ(Check("::garbage::"), 0);
  Settings().PreventOutsideURL = true;
  EXPECT_EQ(Check("::garbage::"), IDS_OUTSIDE_URL);
}

}  // namespace
