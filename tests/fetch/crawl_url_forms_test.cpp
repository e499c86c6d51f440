// Whole sessions over the forms one URL takes: links that differ only in their fragment or in a
// login written into them are one entry, fetched and saved once; and a start folder written with
// a blank or with "%20" keeps the crawl to that folder either way, for HTML and Image Scans. The
// session runs on the test's own thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scan_setup.h"
#include "crawl_fixture.h"
#include "support/session_builder.h"

namespace fetch_test {
namespace {

using CrawlUrlFormsTest = CrawlTest;

// The start page names doc.html five ways and pic.jpg two ways, and doc.html links back to the
// start page. The request list, log, queue, known-URL count and folder must each still show three
// documents, so a duplicate that slips past one stage shows up in another.
TEST_F(CrawlUrlFormsTest, FragmentsAndLoginsOfLinksNameOneDocument) {
  // The link back carries a fragment, so a start URL compared with its fragment left on would come
  // out as a fourth entry.
  const std::string doc = "<html><body>doc <a href=\"index.html#top\">home</a></body></html>";
  const std::string pic = ImageBytes(20000);
  m_server.Route("/site/index.html",
                 Reply::Text("<html><body>\n"
                             "<a href=\"doc.html#a\">a</a> <a href=\"doc.html#b\">b</a>\n"
                             "<a href=\"doc.html\">plain</a>\n"
                             "<a href=\"" +
                             Url("/site/doc.html#c") +
                             "\">absolute</a>\n"
                             "<a href=\"" +
                             Url("/site/doc.html").insert(7, "ann:pw0rd@") +
                             "#d\">with a login</a>\n"
                             "<img src=\"pic.jpg#x\"> <img src=\"pic.jpg\">\n"
                             "</body></html>"));
  m_server.Route("/site/doc.html", Reply::Text(doc));
  m_server.Route("/site/pic.jpg", Reply{200, {}, pic});
  NewHtmlScan("/site/index.html");
  // The checks below compare whole lists in order, which needs the entries fetched one after
  // another.
  OneConnection();
  // The start page sits at level 1 and what it links to at level 2, so 3 leaves room for the link
  // found in doc.html; it has to drop out as a duplicate, not for its depth.
  Settings().DownloadLevel = 3;
  // A fatal failure inside a helper returns only from that helper; the macro ends the test too,
  // before the checks read a crawl that did not finish.
  ASSERT_NO_FATAL_FAILURE(CrawlHere());

  EXPECT_EQ(Targets(m_server),
            (std::vector<std::string>{"/site/index.html", "/site/doc.html", "/site/pic.jpg"}));
  const auto site = [this](const std::string& name) { return Url("/site/" + name); };
  EXPECT_EQ(Log(), DownloadedLog({site("index.html"), site("doc.html"), site("pic.jpg")}));
  EXPECT_EQ(QueueEntries(), (std::vector<std::string>{Entry(site("index.html"), ItemDone, 1),
                                                      Entry(site("doc.html"), ItemDone, 2),
                                                      Entry(site("pic.jpg"), ItemDone, 2)}));
  EXPECT_EQ(Session().KnownUrlCount(), 3u);
  EXPECT_EQ(m_sandbox.Files(), (std::vector<std::string>{"doc.html", "index.html", "pic.jpg"}));
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "doc.html"), doc);
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / "pic.jpg"), pic);
  for (const RecordedRequest& request : m_server.Requests()) {
    EXPECT_FALSE(request.HasHeader("Authorization")) << "a page's login is never used";
  }
}

// The start URL's folder as the session holds it: with a literal blank (what the source pages'
// cleaning leaves) or with "%20" (a URL kept as it was typed).
class CrawlBlankFolderTest : public CrawlTest, public ::testing::WithParamInterface<const char*> {};

// Only the start URL takes the parameter. Routes, links and expected requests are the same for
// both forms, so any difference in handling them fails one of the two runs.
TEST_P(CrawlBlankFolderTest, AnHtmlScanCrawlsItsFolderAndRefusesTheParent) {
  const std::string folder = GetParam();
  m_server.Route("/my%20pics/index.html",
                 Reply::Text("<html><body>\n"
                             "<a href=\"a.html\">relative</a>\n"
                             "<a href=\"/my%20pics/b.html\">escaped</a>\n"
                             "<a href=\"/my pics/c.html\">blank</a>\n"
                             "<a href=\"/my%20Pics/d.html\">other case</a>\n"
                             "<a href=\"../up.html\">parent</a>\n"
                             "</body></html>"));
  // d.html exists in this folder as well, though its link spells the folder "Pics": a crawl that
  // ignored case and asked here would get a page and show up in the request list.
  for (const char* page : {"a", "b", "c", "d"}) {
    m_server.Route("/my%20pics/" + std::string(page) + ".html",
                   Reply::Text("<html><body>" + std::string(page) + "</body></html>"));
  }
  // This page and up.html can be served, so their absence from the requests comes from the scan's
  // refusal and not from a missing page.
  m_server.Route("/my%20Pics/d.html", Reply::Text("<html><body>D</body></html>"));
  m_server.Route("/up.html", Reply::Text("<html><body>up</body></html>"));
  NewHtmlScan("/" + folder + "/index.html");
  OneConnection();
  ASSERT_NO_FATAL_FAILURE(CrawlHere());

  // c.html was linked with a literal blank, yet its request carries "%20" like the others.
  EXPECT_EQ(Targets(m_server),
            (std::vector<std::string>{"/my%20pics/index.html", "/my%20pics/a.html",
                                      "/my%20pics/b.html", "/my%20pics/c.html"}));
  std::vector<Line> refusals;
  for (const Line& line : Log()) {
    if (line.id == IDS_OUTSIDE_URL) refusals.push_back(line);
  }
  // Refusals follow the order of the links on the page, and "../up.html" is logged already
  // resolved to /up.html.
  EXPECT_EQ(refusals, (std::vector<Line>{{LogWarning, IDS_OUTSIDE_URL, Url("/my%20Pics/d.html")},
                                         {LogWarning, IDS_OUTSIDE_URL, Url("/up.html")}}));
  EXPECT_EQ(Session().m_nDownloaded.Get(), 4);
}

TEST_P(CrawlBlankFolderTest, AnImageSeriesTypedWithEitherFormDownloads) {
  // Each image has its own size, 20001 to 20003 bytes.
  for (int n = 1; n <= 3; ++n) {
    m_server.Route("/my%20pics/img" + std::to_string(n) + ".jpg",
                   Reply{200, {}, ImageBytes(20000 + static_cast<size_t>(n))});
  }
  // As the source page's OK leaves the session.
  const std::string sample = Url("/" + std::string(GetParam()) + "/img1.jpg");
  ImageUrlParse parse;
  // The builder below takes the series' format, first number and template from this result, so a
  // failed parse has to stop the test here.
  ASSERT_TRUE(ParseImageUrl(sample, parse));
  m_session = support::SessionBuilder(SessionImageScan)
                  .With([&](SessionSettings& s) { s.DownloadPath = m_sandbox.Str(); })
                  .OneConnection()
                  .Global(&m_global)
                  .ImageUrl(sample)
                  .Series(parse.format, parse.first, 3)
                  .Url(CleanImageTemplate(parse.templateUrl))
                  .Build();
  ASSERT_NO_FATAL_FAILURE(CrawlHere());

  EXPECT_EQ(Targets(m_server),
            (std::vector<std::string>{"/my%20pics/img1.jpg", "/my%20pics/img2.jpg",
                                      "/my%20pics/img3.jpg"}));
  EXPECT_EQ(Session().m_nDownloaded.Get(), 3);
  EXPECT_EQ(Session().m_nSkipped.Get(), 0);
  EXPECT_EQ(m_sandbox.Files(), (std::vector<std::string>{"img1.jpg", "img2.jpg", "img3.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(Forms, CrawlBlankFolderTest, ::testing::Values("my pics", "my%20pics"),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // values themselves cannot serve. The index follows the order of
                           // Values: 0 is "my pics". A third value would also be named "Escaped",
                           // and gtest rejects duplicate names.
                           return std::string(info.index == 0 ? "Blank" : "Escaped");
                         });

}  // namespace
}  // namespace fetch_test
