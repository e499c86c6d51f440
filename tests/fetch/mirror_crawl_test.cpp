// A whole crawl of a small site for offline reading: FetchRequisites, SpanHostsForRequisites and
// ConvertLinks over a site that uses every kind of requisite, a list under two queries, a /docs/
// folder, a page without extension, style sheets that import one another and name files
// relative to themselves, and a "CDN" on the second host. Each row of the table is one layout:
// exactly these requests, these files, and these links in the saved pages once converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crawl_fixture.h"
#include "links/link_spans.h"
#include "platform/text_replace.h"
#include "settings/mirror_preset.h"

namespace fetch_test {
namespace {

// {A} is the site's host and port as served, {B} the CDN's; {a} and {b} the same as the
// source-path layout names their folders, {ha} and {hb} as the host tree does.
struct MirrorCase {
  // The row's name becomes the last part of the test's name, so it has to be unique in the table
  // and, by gtest's rules, hold only letters, digits and underscores.
  const char* name;
  // Holds placeholders like the other paths here, so it goes through Fill before it is joined to
  // the sandbox folder. Only the test with two runs reads it.
  const char* start;  // where the start page is saved
  // Mirror calls this last, just before the crawl, so a row can override what the fixture chose. A
  // row with preset set never gets the call, which is why its function is empty.
  std::function<void(SessionSettings&)> layout;
  // The comparison is exact in both directions: a missing file fails the row, and so does one
  // saved in addition. The order is free, because the test sorts the list after filling it.
  std::vector<std::string> files;  // below the download folder, '/'-separated
  // Per saved page or style sheet: every link in it after the conversion, in order.
  std::map<std::string, std::vector<std::string>> links;
  // Only the mirror preset on a new session's settings, instead of the fixture's choice: level
  // 5 reaches docs/deeper.html, and a script whose name holds a banner keyword is part of it.
  bool preset = false;
};

// gtest finds this by argument-dependent lookup when it prints a parameter. Without it a row would
// be shown as a dump of its raw bytes.
void PrintTo(const MirrorCase& c, std::ostream* os) { *os << c.name; }

// The order of the links here is the order each row lists them in for the start page, so a link
// added, removed or moved here needs the same change in all three rows. Attributes that are not
// links, such as type and alt, add no entry. The {B} host is filled in when the page is routed.
const char* const kIndex =
    "<!DOCTYPE html><html><head>\n"
    "<link rel=\"stylesheet\" href=\"css/main.css\">\n"
    "<link rel=\"stylesheet\" href=\"css/login.css\">\n"
    "<link rel=\"stylesheet\" href=\"css/theme.css?v=1\">\n"
    "<link rel=\"icon\" href=\"/site/favicon.ico\">\n"
    "<link rel=\"search\" type=\"application/opensearchdescription+xml\" href=\"search.xml\">\n"
    "<script src=\"http://{B}/lib/app.js\"></script>\n"
    "<script src=\"js/copybutton.js\"></script>\n"
    "<style>.hero { background: url(img/hero.webp) }</style>\n"
    "</head><body>\n"
    "<a href=\"docs/\">Docs</a> <a href=\"list.php?page=1\">1</a> <a href='list.php?page=2'>2</a>\n"
    "<a href=about>About</a> <a href=\"http://{B}/other.html\">Other</a>\n"
    "<a download href=\"files/example.py\">Example</a> <a href=\"http://{B}/big.iso\" download>"
    "ISO</a>\n"
    "<a href=\"missing.html#top\">Missing</a> <a href=\"#section\">Here</a>\n"
    "<img src=\"img/a.png\" srcset=\"img/a-2x.png 2x, img/a-3x.png 3x\" alt=\"\">\n"
    "<img data-src=\"img/lazy.jpg\" data-srcset=\"img/lazy-2x.jpg 2x\">\n"
    "<img data-original=\"img/orig.jpg\"><img data-lazy-src=\"img/ll.jpg\">\n"
    "<picture><source srcset=\"img/p.avif\" type=\"image/avif\"><img src=\"img/p.jpg\"></picture>\n"
    "<video poster=\"media/poster.jpg\" src=\"media/clip.mp4\"><source src=\"media/clip.webm\">"
    "<track src=\"media/subs.vtt\"></video>\n"
    "<audio src=\"media/sound.ogg\"></audio><object data=\"media/anim.swf\"></object>"
    "<embed src=\"media/e.swf\">\n"
    "<input type=\"image\" src=\"img/go.png\">\n"
    "<div style=\"background-image: url('img/bg.gif')\">x</div>\n"
    "</body></html>\n";

// Four ways to name a file: an import by string, an import by url(), and url() without and with
// quotes. The paths are relative to the sheet, so ../img/tile.png means /site/img/tile.png and
// icons/logo.svg means /site/css/icons/logo.svg, not /site/icons/logo.svg.
const char* const kMainCss =
    "@import \"base.css\";\n@import url(http://{B}/fonts/font.css);\n"
    "body { background: url(../img/tile.png) }\n.logo { background: url(\"icons/logo.svg\") }\n";

// The site's files: path on its host and body.
std::map<std::string, std::string> SiteFiles() {
  // Keys carry no query, so list.php has one body for page=1 and page=2, and both saved copies
  // hold the same single link. There is deliberately no entry for missing.html: it is requested,
  // yields no file, and its link has to end up absolute. The entry for login.css is an HTML page
  // under a style sheet's name.
  std::map<std::string, std::string> files{
      {"/site/index.html", kIndex},
      {"/site/css/main.css", kMainCss},
      {"/site/css/base.css", "h1 { color: red }\n@font-face { src: url(fonts/f.woff2) }\n"},
      {"/site/css/login.css", "<!DOCTYPE html><html><body>Please log in</body></html>"},
      {"/site/docs/",
       "<html><head><link rel=stylesheet href=\"../css/main.css\"></head><body>"
       "<a href=\"../index.html\">Home</a> <a href=\"guide.html#part\">Guide</a>"
       "<img src=diagram.png></body></html>"},
      {"/site/docs/guide.html",
       "<html><body><img src=\"../img/a.png\"><a href=\"deeper.html\">On</a></body></html>"},
      {"/site/docs/deeper.html", "<html><body>deep</body></html>"},
      {"/site/list.php", "<html><body><a href=\"list.php?page=2\">next</a></body></html>"},
      {"/site/about", "<html><body><img src=\"img/a.png\"></body></html>"},
      {"/site/js/copybutton.js", "addCopyButtons();\n"},
      {"/site/css/theme.css", "p { color: blue }\n"},
      {"/site/search.xml", "<?xml version=\"1.0\"?><OpenSearchDescription/>\n"},
      // Source that a page or program test would refuse.
      {"/site/files/example.py", "print('<script>')\n"},
  };
  // The names differ but the body is the same 64 bytes for each, including the video, sound and
  // subtitle files, so these entries test which links are followed and how they are named, not the
  // formats.
  for (const char* image :
       {"img/hero.webp",    "img/a.png",       "img/a-2x.png",    "img/a-3x.png",
        "img/lazy.jpg",     "img/lazy-2x.jpg", "img/orig.jpg",    "img/ll.jpg",
        "img/p.avif",       "img/p.jpg",       "img/go.png",      "img/tile.png",
        "media/poster.jpg", "media/clip.mp4",  "media/clip.webm", "media/subs.vtt",
        "media/sound.ogg",  "media/anim.swf",  "media/e.swf",     "favicon.ico",
        "docs/diagram.png"}) {
    files["/site/" + std::string(image)] = ImageBytes(64);
  }
  // The style attribute's background gets a body of its own kind, apart from the shared bytes
  // above.
  files["/site/img/bg.gif"] = GifBytes(64, false);
  // An SVG is markup and this one holds a script element, yet each row expects it to be saved like
  // any other image.
  files["/site/css/icons/logo.svg"] = "<svg xmlns=\"http://www.w3.org/2000/svg\"><script/></svg>";
  // Four bytes of WOFF2 signature and 60 of filler, 64 in all. It is named by base.css, which
  // main.css imports, so it is reached only by following sheets two deep.
  files["/site/css/fonts/f.woff2"] = "wOF2" + std::string(60, 'f');
  return files;
}

// More is served here than may be fetched: other.html and big.iso are reached by plain links and
// are missing from kCdnRequests, so a crawl that spans hosts for more than requisites fails. The
// tag inside app.js names more.js, which must not be requested either, since links in script text
// are not followed.
std::map<std::string, std::string> CdnFiles() {
  return {
      {"/lib/app.js", "document.write('<script src=more.js></script>');\n"},
      {"/fonts/font.css", "@font-face { src: url(cdn.woff) format('woff') }\n"},
      {"/fonts/cdn.woff", "wOFF" + std::string(60, 'w')},
      {"/other.html", "<html><body>elsewhere</body></html>"},
      {"/big.iso", "ISO" + std::string(60, 'i')},
  };
}

const std::vector<std::string> kSiteRequests{
    "/site/about",
    "/site/css/base.css",
    "/site/css/fonts/f.woff2",
    "/site/css/icons/logo.svg",
    "/site/css/login.css",
    "/site/css/main.css",
    "/site/css/theme.css?v=1",
    "/site/docs/",
    "/site/docs/diagram.png",
    "/site/docs/guide.html",
    "/site/favicon.ico",
    "/site/files/example.py",
    "/site/img/a-2x.png",
    "/site/img/a-3x.png",
    "/site/img/a.png",
    "/site/img/bg.gif",
    "/site/img/go.png",
    "/site/img/hero.webp",
    "/site/img/lazy-2x.jpg",
    "/site/img/lazy.jpg",
    "/site/img/ll.jpg",
    "/site/img/orig.jpg",
    "/site/img/p.avif",
    "/site/img/p.jpg",
    "/site/img/tile.png",
    "/site/index.html",
    "/site/list.php?page=1",
    "/site/list.php?page=2",
    "/site/media/anim.swf",
    "/site/media/clip.mp4",
    "/site/media/clip.webm",
    "/site/media/e.swf",
    "/site/media/poster.jpg",
    "/site/media/sound.ogg",
    "/site/media/subs.vtt",
    "/site/missing.html",
    "/site/search.xml",
};
// Built from the list above, which is initialised first because it comes earlier in the same
// source file. Moving this above kSiteRequests would copy a vector that is not yet constructed.
const std::vector<std::string> kPresetRequests = [] {
  std::vector<std::string> all = kSiteRequests;
  all.push_back("/site/docs/deeper.html");
  all.push_back("/site/js/copybutton.js");
  // The two additions were appended at the end, while the comparison needs them in their sorted
  // places, for example deeper.html before diagram.png.
  std::sort(all.begin(), all.end());
  return all;
}();
// Also kept sorted, and the same for all rows: app.js comes from the start page, font.css from the
// import in main.css, and cdn.woff from font.css.
const std::vector<std::string> kCdnRequests{"/fonts/cdn.woff", "/fonts/font.css", "/lib/app.js"};

const MirrorCase kCases[] = {
    {"Flat",
     "index.html",
     [](SessionSettings&) {},
     {"a-2x.png",   "a-3x.png",    "a.png",    "about.html", "aindex.html", "alist.php",
      "anim.swf",   "app.js",      "base.css", "bg.gif",     "cdn.woff",    "clip.mp4",
      "clip.webm",  "diagram.png", "e.swf",    "example.py", "search.xml",  "theme.css",
      "f.woff2",    "favicon.ico", "font.css", "go.png",     "guide.html",  "hero.webp",
      "index.html", "lazy-2x.jpg", "lazy.jpg", "list.php",   "ll.jpg",      "logo.svg",
      "main.css",   "orig.jpg",    "p.avif",   "p.jpg",      "poster.jpg",  "sound.ogg",
      "subs.vtt",   "tile.png"},
     {{"index.html",
       {"main.css",
        "http://{A}/site/css/login.css",
        "theme.css",
        "favicon.ico",
        "search.xml",
        "app.js",
        "http://{A}/site/js/copybutton.js",
        "hero.webp",
        "aindex.html",
        "list.php",
        "alist.php",
        "about.html",
        "http://{B}/other.html",
        "example.py",
        "http://{B}/big.iso",
        "http://{A}/site/missing.html#top",
        "#section",
        "a.png",
        "a-2x.png",
        "a-3x.png",
        "lazy.jpg",
        "lazy-2x.jpg",
        "orig.jpg",
        "ll.jpg",
        "p.avif",
        "p.jpg",
        "poster.jpg",
        "clip.mp4",
        "clip.webm",
        "subs.vtt",
        "sound.ogg",
        "anim.swf",
        "e.swf",
        "go.png",
        "bg.gif"}},
      {"main.css", {"base.css", "font.css", "tile.png", "logo.svg"}},
      {"base.css", {"f.woff2"}},
      {"font.css", {"cdn.woff"}},
      {"aindex.html", {"main.css", "index.html", "guide.html#part", "diagram.png"}},
      {"guide.html", {"a.png", "http://{A}/site/docs/deeper.html"}},
      {"list.php", {"alist.php"}},
      {"alist.php", {"alist.php"}}}},
    {"SourcePath",
     "{a}/site/index.html",
     [](SessionSettings& s) { s.AppendSourcePath = true; },
     {"{a}/site/about/about.html",   "{a}/site/alist.php",
      "{a}/site/css/base.css",       "{a}/site/css/fonts/f.woff2/f.woff2",
      "{a}/site/css/icons/logo.svg", "{a}/site/css/main.css",
      "{a}/site/css/theme.css",      "{a}/site/docs/diagram.png",
      "{a}/site/docs/guide.html",    "{a}/site/docs/index.html",
      "{a}/site/favicon.ico",        "{a}/site/files/example.py",
      "{a}/site/img/a-2x.png",       "{a}/site/img/a-3x.png",
      "{a}/site/img/a.png",          "{a}/site/img/bg.gif",
      "{a}/site/img/go.png",         "{a}/site/img/hero.webp",
      "{a}/site/img/lazy-2x.jpg",    "{a}/site/img/lazy.jpg",
      "{a}/site/img/ll.jpg",         "{a}/site/img/orig.jpg",
      "{a}/site/img/p.avif",         "{a}/site/img/p.jpg",
      "{a}/site/img/tile.png",       "{a}/site/index.html",
      "{a}/site/list.php",           "{a}/site/media/anim.swf",
      "{a}/site/media/clip.mp4",     "{a}/site/media/clip.webm",
      "{a}/site/media/e.swf",        "{a}/site/media/poster.jpg",
      "{a}/site/media/sound.ogg",    "{a}/site/media/subs.vtt",
      "{a}/site/search.xml",         "{b}/fonts/cdn.woff",
      "{b}/fonts/font.css",          "{b}/lib/app.js"},
     {{"{a}/site/index.html",
       {"css/main.css",
        "http://{A}/site/css/login.css",
        "css/theme.css",
        "favicon.ico",
        "search.xml",
        "../../{b}/lib/app.js",
        "http://{A}/site/js/copybutton.js",
        "img/hero.webp",
        "docs/index.html",
        "list.php",
        "alist.php",
        "about/about.html",
        "http://{B}/other.html",
        "files/example.py",
        "http://{B}/big.iso",
        "http://{A}/site/missing.html#top",
        "#section",
        "img/a.png",
        "img/a-2x.png",
        "img/a-3x.png",
        "img/lazy.jpg",
        "img/lazy-2x.jpg",
        "img/orig.jpg",
        "img/ll.jpg",
        "img/p.avif",
        "img/p.jpg",
        "media/poster.jpg",
        "media/clip.mp4",
        "media/clip.webm",
        "media/subs.vtt",
        "media/sound.ogg",
        "media/anim.swf",
        "media/e.swf",
        "img/go.png",
        "img/bg.gif"}},
      {"{a}/site/css/main.css",
       {"base.css", "../../../{b}/fonts/font.css", "../img/tile.png", "icons/logo.svg"}},
      {"{a}/site/docs/index.html",
       {"../css/main.css", "../index.html", "guide.html#part", "diagram.png"}}}},
    {"Preset",
     "{ha}/site/index.html",
     [](SessionSettings&) {},
     {"{ha}/site/about.html",
      "{ha}/site/css/base.css",
      "{ha}/site/css/fonts/f.woff2",
      "{ha}/site/css/icons/logo.svg",
      "{ha}/site/css/main.css",
      "{ha}/site/css/theme.css@v=1.css",
      "{ha}/site/docs/deeper.html",
      "{ha}/site/docs/diagram.png",
      "{ha}/site/docs/guide.html",
      "{ha}/site/docs/index.html",
      "{ha}/site/favicon.ico",
      "{ha}/site/files/example.py",
      "{ha}/site/img/a-2x.png",
      "{ha}/site/img/a-3x.png",
      "{ha}/site/img/a.png",
      "{ha}/site/img/bg.gif",
      "{ha}/site/img/go.png",
      "{ha}/site/img/hero.webp",
      "{ha}/site/img/lazy-2x.jpg",
      "{ha}/site/img/lazy.jpg",
      "{ha}/site/img/ll.jpg",
      "{ha}/site/img/orig.jpg",
      "{ha}/site/img/p.avif",
      "{ha}/site/img/p.jpg",
      "{ha}/site/img/tile.png",
      "{ha}/site/index.html",
      "{ha}/site/js/copybutton.js",
      "{ha}/site/list.php@page=1.html",
      "{ha}/site/list.php@page=2.html",
      "{ha}/site/media/anim.swf",
      "{ha}/site/media/clip.mp4",
      "{ha}/site/media/clip.webm",
      "{ha}/site/media/e.swf",
      "{ha}/site/media/poster.jpg",
      "{ha}/site/media/sound.ogg",
      "{ha}/site/media/subs.vtt",
      "{ha}/site/search.xml",
      "{hb}/fonts/cdn.woff",
      "{hb}/fonts/font.css",
      "{hb}/lib/app.js"},
     {{"{ha}/site/index.html",
       {"css/main.css",
        "http://{A}/site/css/login.css",
        "css/theme.css@v=1.css",
        "favicon.ico",
        "search.xml",
        "../../{hb}/lib/app.js",
        "js/copybutton.js",
        "img/hero.webp",
        "docs/index.html",
        "list.php@page=1.html",
        "list.php@page=2.html",
        "about.html",
        "http://{B}/other.html",
        "files/example.py",
        "http://{B}/big.iso",
        "http://{A}/site/missing.html#top",
        "#section",
        "img/a.png",
        "img/a-2x.png",
        "img/a-3x.png",
        "img/lazy.jpg",
        "img/lazy-2x.jpg",
        "img/orig.jpg",
        "img/ll.jpg",
        "img/p.avif",
        "img/p.jpg",
        "media/poster.jpg",
        "media/clip.mp4",
        "media/clip.webm",
        "media/subs.vtt",
        "media/sound.ogg",
        "media/anim.swf",
        "media/e.swf",
        "img/go.png",
        "img/bg.gif"}},
      {"{ha}/site/css/main.css",
       {"base.css", "../../../{hb}/fonts/font.css", "../img/tile.png", "icons/logo.svg"}},
      {"{ha}/site/css/base.css", {"fonts/f.woff2"}},
      {"{hb}/fonts/font.css", {"cdn.woff"}},
      {"{ha}/site/docs/index.html",
       {"../css/main.css", "../index.html", "guide.html#part", "diagram.png"}},
      {"{ha}/site/docs/guide.html", {"../img/a.png", "deeper.html"}},
      {"{ha}/site/list.php@page=1.html", {"list.php@page=2.html"}},
      {"{ha}/site/list.php@page=2.html", {"list.php@page=2.html"}}},
     true},
};

// CrawlTest is also used on its own with TEST_F, so the parameter is mixed in here rather than
// there. Both tests share its two servers, m_server for the site and m_other for the CDN, and its
// sandbox, which keeps its files between two calls of Mirror in one test.
class MirrorCrawlTest : public CrawlTest, public ::testing::WithParamInterface<MirrorCase> {
 protected:
  // The bodies can be completed only now, because they contain the ports the two servers were
  // given.
  void SetUp() override {
    for (const auto& [path, body] : SiteFiles()) m_server.Route(path, Reply::Text(Fill(body)));
    for (const auto& [path, body] : CdnFiles()) m_other.Route(path, Reply::Text(Fill(body)));
  }

  std::string Fill(std::string text) const {
    const std::string a = "127.0.0.1:" + std::to_string(m_server.Port());
    const std::string b = "127.0.0.2:" + std::to_string(m_other.Port());
    ReplaceAll(text, "{A}", a);
    ReplaceAll(text, "{B}", b);
    ReplaceAll(text, "{a}", "127.0.0.1" + std::to_string(m_server.Port()));
    ReplaceAll(text, "{b}", "127.0.0.2" + std::to_string(m_other.Port()));
    ReplaceAll(text, "{ha}", "127.0.0.1_" + std::to_string(m_server.Port()));
    ReplaceAll(text, "{hb}", "127.0.0.2_" + std::to_string(m_other.Port()));
    return text;
  }

  // The preset row takes the preset's level unless one is given.
  void Mirror(std::optional<int32_t> level = {}, int32_t duplicateAction = DuplicateIgnore) {
    // The scan comes first, then its settings, then CrawlHere, in both branches.
    NewHtmlScan("/site/index.html");
    Settings().DuplicateAction = duplicateAction;
    if (GetParam().preset) {
      ApplyMirrorPreset(Settings());
      // Has to follow the preset, which brings a level of its own and would overwrite one set
      // before it.
      if (level) Settings().DownloadLevel = *level;
      CrawlHere();
      // Leaves before the fixture's choices below, so that the row shows what the preset alone
      // achieves.
      return;
    }
    Settings().FetchRequisites = true;
    Settings().SpanHostsForRequisites = true;
    Settings().ConvertLinks = true;
    // Small files and the site's sub-folders are part of the copy.
    Settings().UseFileSizeFilter = false;
    Settings().PreventOutsideURL = false;
    // The start page counts as level 1, docs/ as 2 and guide.html as 3, so the default stops just
    // before deeper.html, which needs 4.
    Settings().DownloadLevel = level.value_or(3);
    GetParam().layout(Settings());
    CrawlHere();
  }

  // Sorting hides the order in which requests were made but keeps duplicates, so a URL fetched
  // twice still shows as an extra entry. The list is taken by value, so callers can pass
  // temporaries and the original keeps its order.
  static std::vector<std::string> Sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
  }

  // Every link of a saved file, and the bytes between them, which must be the served ones.
  static std::vector<std::string> LinksOf(const std::string& name, const std::string& text,
                                          std::string* gaps) {
    // The length is tested first because size() - 4 would wrap around for a shorter name. Only the
    // end counts, so theme.css@v=1.css is read as a sheet, and any other name, list.php included,
    // as HTML.
    const bool sheet = name.size() > 4 && name.substr(name.size() - 4) == ".css";
    std::vector<std::string> links;
    // End of the previous link. The spans have to come in ascending order without overlap, or the
    // length of the gap computed from this would wrap around.
    size_t at = 0;
    for (const LinkSpan& span : sheet ? FindCssLinkSpans(text) : FindHtmlLinkSpans(text)) {
      // A span runs from begin up to but not including end, and covers the address without its
      // quotes or url( ).
      links.push_back(text.substr(span.begin, span.end - span.begin));
      *gaps += text.substr(at, span.begin - at) + '|';
      // The '|' marks where a link stood: "p { src: url(x.png) }" gives the link x.png and the
      // gaps "p { src: url(|) }". Two texts with equal gaps therefore have their links in the same
      // places, whatever the links say. The gaps are appended, so the caller has to pass an empty
      // string.
      at = span.end;
    }
    *gaps += text.substr(at);
    return links;
  }
};

TEST_P(MirrorCrawlTest, RequestsFilesAndConvertedLinks) {
  // No arguments: level 3 for the fixture's rows, the preset's own level for the preset row.
  Mirror();
  const MirrorCase& c = GetParam();

  EXPECT_EQ(Sorted(Targets(m_server)), c.preset ? kPresetRequests : kSiteRequests);
  EXPECT_EQ(Sorted(Targets(m_other)), kCdnRequests);

  std::vector<std::string> files;
  // Filled before sorting, so that the order is that of the real names and not of the
  // placeholders.
  for (const std::string& file : c.files) files.push_back(Fill(file));
  EXPECT_EQ(m_sandbox.Files(), Sorted(files));

  // The HTML page served for a style sheet is refused by the content check.
  const std::vector<Line> log = Log();
  // Searched for anywhere in the log, since other lines may stand around it. The refusal shows in
  // two more places: login.css is in the request list but not among the files, and the start
  // page's link to it is absolute.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      Line{LogWarning, IDS_NOT_AN_IMAGE, Url("/site/css/login.css")}),
            log.end());

  // Filled in the same way as in SetUp, so these are the exact bytes the servers sent. The full
  // URL as key keeps the two hosts apart.
  const std::map<std::string, std::string> served = [&] {
    std::map<std::string, std::string> all;
    for (const auto& [path, body] : SiteFiles()) all[Url(path)] = Fill(body);
    for (const auto& [path, body] : CdnFiles()) all[OtherUrl(path)] = Fill(body);
    return all;
  }();
  // Files without an entry in links are checked only for being there, by the comparison of names
  // above.
  for (const auto& [file, expected] : c.links) {
    SCOPED_TRACE(file);
    const std::string saved = Sandbox::Read(m_sandbox.Path() / Fill(file));
    std::string savedGaps;
    std::vector<std::string> want;
    for (const std::string& link : expected) want.push_back(Fill(link));
    // This call also fills savedGaps as a side effect, so it has to come before the loop that
    // compares the gaps.
    EXPECT_EQ(LinksOf(file, saved, &savedGaps), want);
    // Only the links changed: the bytes around them are the served ones.
    bool matched = false;
    // A saved name does not tell which URL it came from, aindex.html being /site/docs/ for
    // instance, so the gaps are compared with every served body and one match is enough.
    for (const auto& [url, body] : served) {
      // Declared inside the loop because LinksOf appends: a string kept across bodies would never
      // match after the first.
      std::string servedGaps;
      // Takes the saved file's name, not the URL, so that both texts are searched by the same
      // rules, as a sheet or as HTML.
      LinksOf(file, body, &servedGaps);
      matched = matched || servedGaps == savedGaps;
    }
    EXPECT_TRUE(matched) << saved;
  }
}

// A file an earlier run saved under its mapped name is linked relatively, and a page this run
// fetched again is converted again from its fresh copy.
TEST_P(MirrorCrawlTest, EarlierRunsFilesAndRefreshedPages) {
  Mirror(4, DuplicateOverwrite);  // deeper.html too
  const std::string start = Fill(GetParam().start);
  const std::string first = Sandbox::Read(m_sandbox.Path() / start);
  // Proves that the first run converted the page: it is served with /site/favicon.ico, so the
  // short form exists only after conversion. Without this, two unconverted copies would also pass
  // the comparison below. It is an ASSERT because the rest means nothing if it fails.
  ASSERT_NE(first.find("href=\"favicon.ico\""), std::string::npos) << first;

  // For the preset row too, the level given here replaces the preset's.
  Mirror(3, DuplicateOverwrite);  // deeper.html is not fetched this time
  EXPECT_EQ(Sandbox::Read(m_sandbox.Path() / start), first) << "converted once, again";
  // The folder of guide.html differs from layout to layout, so it is looked up by name among all
  // files.
  for (const std::string& name : m_sandbox.Files()) {
    if (name.find("guide.html") == std::string::npos) continue;
    const std::string guide = Sandbox::Read(m_sandbox.Path() / name);
    // In the other test, with no earlier file, the fixture's rows leave deeper.html out and Flat
    // expects the absolute address here. The copy from the first run is what makes the relative
    // link right.
    EXPECT_NE(guide.find("href=\"deeper.html\""), std::string::npos) << guide;
  }
}

// A requisite redirected to another host follows SpanHostsForRequisites like one linked there.
TEST_F(CrawlTest, ARequisiteRedirectedToAnotherHostSpansHostsOnlyWithTheSetting) {
  m_server.Route("/r/index.html", Reply::Text("<html><img src=\"pic.png\"></html>"));
  // The page names a picture on its own host, and only the answer to that request leads to the
  // other one, so the host has to be checked again after the redirect.
  m_server.Route("/r/pic.png", Reply::Redirect(OtherUrl("/cdn/pic.png")));
  m_other.Route("/cdn/pic.png", Reply::Text(ImageBytes(64), "image/png"));
  for (const bool span : {false, true}) {
    SCOPED_TRACE(span ? "spanning" : "not spanning");
    // Makes the list of requests checked below cover this turn alone.
    m_other.ClearRequests();
    // Each turn saves into a folder of its own, so the second one does not meet files of the
    // first.
    NewHtmlScan("/r/index.html", (m_sandbox.Path() / (span ? "on" : "off")).string());
    Settings().FetchRequisites = true;
    Settings().SpanHostsForRequisites = span;
    Settings().UseFileSizeFilter = false;
    CrawlHere();
    EXPECT_EQ(Targets(m_other),
              span ? std::vector<std::string>{"/cdn/pic.png"} : std::vector<std::string>{});
    // The warning names the address the page linked to, not the target of the redirect.
    const Line refused{LogWarning, IDS_OUTSIDE_DOMAIN, Url("/r/pic.png")};
    const std::vector<Line> log = Log();
    // The warning must be there exactly when spanning is off. As that turn runs first, this also
    // relies on the log holding only the current scan's lines.
    EXPECT_EQ(std::find(log.begin(), log.end(), refused) != log.end(), !span);
  }
}

// Each row runs every TEST_P of the class, so three rows and two tests give six, with names such
// as Layouts/MirrorCrawlTest.RequestsFilesAndConvertedLinks/Flat. The redirect test is a TEST_F
// and runs once.
INSTANTIATE_TEST_SUITE_P(Layouts, MirrorCrawlTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MirrorCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fetch_test
