#include "links/url_resolve.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct LinkCase {
  std::string page;
  std::string link;
  std::string expected;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << "page '" << c.page.substr(0, 80) << "' link '" << c.link.substr(0, 80) << "' ("
      << c.link.size() << " bytes)";
}

class ResolveLinkTable : public testing::TestWithParam<LinkCase> {};

TEST_P(ResolveLinkTable, Resolves) {
  EXPECT_EQ(ResolveLink(GetParam().page, GetParam().link), GetParam().expected);
}

const std::string kPage = "http://host/dir/index.html";

INSTANTIATE_TEST_SUITE_P(NoLink, ResolveLinkTable,
                         testing::Values(LinkCase{kPage, "", ""}, LinkCase{kPage, "   ", ""},
                                         LinkCase{kPage, " \t\r\n", ""},
                                         LinkCase{kPage, "#top", ""}, LinkCase{kPage, "#", ""},
                                         LinkCase{kPage, "javascript:void(0)", ""},
                                         LinkCase{kPage, "page.html?x=javascript", ""},
                                         LinkCase{kPage, "/javascript/menu.html", ""}));

// Requisites and link conversion: the word "javascript" in a file's name is no script link, and
// only fetchable URLs come out.
TEST(ResolveRequisiteLinkTest, ScriptWordInNamesAndOnlyFetchableSchemes) {
  const LinkCase cases[] = {
      {kPage, "_static/_sphinx_javascript_frameworks_compat.js",
       "http://host/dir/_static/_sphinx_javascript_frameworks_compat.js"},
      {kPage, "/javascript/menu.html#x", "http://host/javascript/menu.html"},
      {kPage, "javascript:void(0)", ""},
      {kPage, "  JavaScript:go()", ""},
      {kPage, "data:image/png;base64,iVBORw0KGgo=", ""},
      {kPage, "mailto:a@host", ""},
      {kPage, "#top", ""},
      {kPage, "//cdn/p.jpg", "http://cdn/p.jpg"},
      {"file:///tmp/site/index.html", "a.png", "file:///tmp/site/a.png"},
      {kPage, "file:///etc/passwd", ""},
  };
  for (const LinkCase& c : cases) {
    EXPECT_EQ(ResolveRequisiteLink(c.page, c.link), c.expected) << c.link;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ResolveLinkTable,
    testing::Values(
        // Only the lower-case word marks a script link; this one goes to the combiner.
        LinkCase{kPage, "JavaScript:go()", "JavaScript:go()"},
        LinkCase{"https://host/x/", "//cdn/p.jpg", "https://cdn/p.jpg"},
        LinkCase{kPage, "/c.html", "http://host/c.html"},
        LinkCase{kPage, "c.html", "http://host/dir/c.html"},
        LinkCase{kPage, "../../../up.jpg", "http://host/up.jpg"},
        LinkCase{kPage, "./a/../b.jpg", "http://host/dir/b.jpg"},
        // Root-relative links are joined to the root as they stand.
        LinkCase{kPage, "/../x.html", "http://host/../x.html"},
        LinkCase{kPage, "HTTP://Other/Pic.JPG", "HTTP://Other/Pic.JPG"},
        LinkCase{kPage, "HTTPS://Other/a&amp;b  ", "HTTPS://Other/a&b"},
        // Its lower-cased copy still holds backslashes, so this one is combined instead.
        LinkCase{kPage, "HTTP:\\\\Other\\Pic.JPG", "HTTP://Other/Pic.JPG"},
        LinkCase{kPage, "www.host/page.html", "www.host/page.html"},
        LinkCase{kPage, "img\\pic.jpg", "http://host/dir/img/pic.jpg"},
        LinkCase{kPage, "\\\\cdn\\p.jpg", "http://cdn/p.jpg"},
        LinkCase{kPage, "list.php?a=1&amp;b=2", "http://host/dir/list.php?a=1&b=2"},
        LinkCase{kPage, "a&amp;lt;b&gt;", "http://host/dir/a<b>"},
        LinkCase{kPage, "q?x=&amp;amp;", "http://host/dir/q?x=&amp;"},  // one pass each
        LinkCase{kPage, "c.html \t\r\n", "http://host/dir/c.html"},
        LinkCase{kPage, "  c.html", "http://host/dir/c.html"},
        LinkCase{kPage, " /c.html", "http://host/c.html"},
        LinkCase{kPage, "My Pics/a|b{1}.jpg", "http://host/dir/My Pics/a|b{1}.jpg"},
        LinkCase{kPage,
                 "\xC3\xA6"
                 "ble.jpg",
                 "http://host/dir/\xC3\xA6"
                 "ble.jpg"},
        LinkCase{kPage, "%", "http://host/dir/%"},
        LinkCase{kPage, "mailto:me@host", "mailto:me@host"},
        LinkCase{"http://host/dir/list.php?p=1", "?p=2", "http://host/dir/list.php?p=2"},
        LinkCase{"http://host/dir/list.php?p=1#f", "?p=2", "http://host/dir/list.php?p=2"},
        LinkCase{"http://user:secret@host/dir/", "a.jpg", "http://host/dir/a.jpg"},
        LinkCase{"http://host", "a.jpg", "http://host/a.jpg"},
        LinkCase{"http://host?q", "a.jpg", "http://host/a.jpg"}));

// A site served on its own port keeps it; the scheme's default port is dropped.
INSTANTIATE_TEST_SUITE_P(
    Ports, ResolveLinkTable,
    testing::Values(LinkCase{"http://host:8080/a/b.html", "/c.html", "http://host:8080/c.html"},
                    LinkCase{"http://host:8080/a/b.html", "c.html", "http://host:8080/a/c.html"},
                    LinkCase{"http://host:8080/a/b.html", "../c.html", "http://host:8080/c.html"},
                    LinkCase{"http://host:8080/a/b.html", "//cdn/c.html", "http://cdn/c.html"},
                    LinkCase{"http://host:8080/a/b.html", "http://other/c", "http://other/c"},
                    LinkCase{"http://host:80/a/b.html", "/c.html", "http://host/c.html"},
                    LinkCase{"http://host:80/a/b.html", "c.html", "http://host/a/c.html"},
                    LinkCase{"https://host:443/a/", "/c.html", "https://host/c.html"},
                    LinkCase{"https://host:443/a/", "c.html", "https://host/a/c.html"},
                    LinkCase{"https://host:80/a/", "/c.html", "https://host:80/c.html"},
                    LinkCase{"http://host:443/a/", "c.html", "http://host:443/a/c.html"},
                    LinkCase{"http://[::1]:8080/a/", "/b", "http://[::1]:8080/b"},
                    LinkCase{"http://u:p@host:81/a/", "b", "http://host:81/a/b"}));

// The session takes a link in without its fragment (one document, one entry) and without a
// login written in front of its host (never kept, never sent); an '@' elsewhere is no login.
INSTANTIATE_TEST_SUITE_P(
    FragmentsAndLogins, ResolveLinkTable,
    testing::Values(LinkCase{kPage, "doc.html#a", "http://host/dir/doc.html"},
                    LinkCase{kPage, "doc.html#", "http://host/dir/doc.html"},
                    LinkCase{kPage, "/doc.html#c#d", "http://host/doc.html"},
                    LinkCase{kPage, "http://other/doc.html#c", "http://other/doc.html"},
                    LinkCase{kPage, "//cdn/p.jpg#x", "http://cdn/p.jpg"},
                    LinkCase{kPage, "list.php?a=1#b", "http://host/dir/list.php?a=1"},
                    LinkCase{kPage, "www.host/page.html#x", "www.host/page.html"},
                    LinkCase{kPage, "http://ann:s3cret@other/a.html", "http://other/a.html"},
                    LinkCase{kPage, "HTTPS://ann:s3cret@Other:8443/a.html#t",
                             "HTTPS://Other:8443/a.html"},
                    LinkCase{kPage, "//ann@cdn/p.jpg", "http://cdn/p.jpg"},
                    LinkCase{kPage, "http://a:b@c@other/x", "http://other/x"},
                    LinkCase{kPage, "http://other/a@b.html", "http://other/a@b.html"},
                    LinkCase{kPage, "http://other/?mail=a@b#x", "http://other/?mail=a@b"},
                    LinkCase{kPage, "page.html?to=me@host", "http://host/dir/page.html?to=me@host"},
                    LinkCase{kPage, "http://other#x@evil/y", "http://other"}));

// A web page never leads to local files, whatever the spelling.
INSTANTIATE_TEST_SUITE_P(
    FileRefused, ResolveLinkTable,
    testing::Values(LinkCase{kPage, "file:///etc/passwd", ""},
                    LinkCase{kPage, "file:///dev/zero", ""},
                    LinkCase{kPage, "FILE:\\\\etc\\passwd", ""},
                    LinkCase{kPage, "File:///C:/boot.ini", ""},
                    LinkCase{kPage, "  file:///etc/passwd", ""}, LinkCase{kPage, "file:passwd", ""},
                    LinkCase{kPage, "file://localhost/etc/passwd", ""},
                    LinkCase{"https://host/a/", "file:///etc/passwd", ""},
                    LinkCase{"http://host:8080/a/", "FiLe:/etc/passwd", ""},
                    // Names that merely look alike are ordinary links.
                    LinkCase{kPage, "file.html", "http://host/dir/file.html"},
                    LinkCase{kPage, "files:/x", "files:/x"},
                    LinkCase{kPage, "my/file:///x", "http://host/dir/my/file:///x"}));

// A local start page still follows its local links.
INSTANTIATE_TEST_SUITE_P(
    FilePage, ResolveLinkTable,
    testing::Values(
        LinkCase{"file:///home/u/site/index.html", "img/a.jpg", "file:///home/u/site/img/a.jpg"},
        LinkCase{"file:///home/u/site/index.html", "../b.html", "file:///home/u/b.html"},
        LinkCase{"file:///home/u/site/index.html", "/etc/x.html", "file:///etc/x.html"},
        LinkCase{"file:///home/u/site/index.html", "file:///etc/passwd", "file:///etc/passwd"},
        LinkCase{"FILE:///home/u/site/index.html", "FILE:\\\\x\\y", "FILE://x/y"},
        LinkCase{"file:///home/u/site/index.html", "http://host/a", "http://host/a"}));

// Page URLs that are not absolute http, https or file URLs give no links at all.
INSTANTIATE_TEST_SUITE_P(
    BadPage, ResolveLinkTable,
    testing::Values(
        LinkCase{"ftp://host/a/", "b.html", ""}, LinkCase{"ftp://host/a/", "/b", ""},
        LinkCase{"ftp://host/a/", "//b/c", ""}, LinkCase{"ftp://host/a/", "http://host/x", ""},
        LinkCase{"ftp://host/a/", "www.host", ""}, LinkCase{"gopher://host/", "b.html", ""},
        LinkCase{"mailto:me@host", "b.html", ""}, LinkCase{"", "b.html", ""},
        LinkCase{"host/dir/index.html", "b.html", ""}, LinkCase{"/dir/index.html", "/b.html", ""},
        LinkCase{"//host/dir/", "b.html", ""}, LinkCase{"http://", "b.html", ""},
        LinkCase{"http:///dir/", "b.html", ""}, LinkCase{"http://host:99999/", "b.html", ""},
        LinkCase{"http://host:8x/", "b.html", ""}, LinkCase{"http://[::1/", "b.html", ""}));

std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

constexpr size_t k100K = 100 * 1024;

INSTANTIATE_TEST_SUITE_P(
    HugeLinks, ResolveLinkTable,
    testing::Values(
        LinkCase{kPage, std::string(k100K, 'x'), ""},  // the combined URL would be too long
        LinkCase{kPage, std::string(k100K, '%'), ""}, LinkCase{kPage, std::string(k100K, ' '), ""},
        LinkCase{kPage, "a?" + std::string(k100K, 'q'), ""},
        LinkCase{kPage, Repeat("../", k100K / 3) + "g.jpg", "http://host/g.jpg"},
        LinkCase{kPage, Repeat("&amp;", k100K / 5), ""},
        // Root-relative and absolute links are not combined, so no length limit applies.
        LinkCase{kPage, "/" + std::string(k100K, 'x'), "http://host/" + std::string(k100K, 'x')},
        LinkCase{kPage, "http://h/" + std::string(k100K, 'x'),
                 "http://h/" + std::string(k100K, 'x')},
        LinkCase{"http://host/" + std::string(k100K, 'p'), "b.html", "http://host/b.html"},
        LinkCase{"http://host/" + std::string(k100K, 'p') + "/", "b.html", ""},
        LinkCase{"http://" + std::string(k100K, 'h') + "/", "/b",
                 "http://" + std::string(k100K, 'h') + "/b"}));

TEST(ResolveLink, CombinedResultsStopAt1023Characters) {
  // "http://host/dir/" is 16 characters.
  const std::string fits(1023 - 16, 'n');
  EXPECT_EQ(ResolveLink(kPage, fits), "http://host/dir/" + fits);
  EXPECT_EQ(ResolveLink(kPage, fits + "n"), "");
}

struct UnescapeCase {
  std::string in;
  std::string out;
};

void PrintTo(const UnescapeCase& c, std::ostream* os) {
  *os << "'" << c.in.substr(0, 60) << "' (" << c.in.size() << " bytes)";
}

class UnescapeTable : public testing::TestWithParam<UnescapeCase> {};

TEST_P(UnescapeTable, Decodes) { EXPECT_EQ(UnescapeUrl(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Escapes, UnescapeTable,
    testing::Values(UnescapeCase{"My%20Pics%2Fa.jpg", "My Pics/a.jpg"},
                    UnescapeCase{"100%", "100%"}, UnescapeCase{"", ""}, UnescapeCase{"%", "%"},
                    UnescapeCase{"%%", "%%"}, UnescapeCase{"%4", "%4"}, UnescapeCase{"a%4", "a%4"},
                    UnescapeCase{"%G1", "%G1"}, UnescapeCase{"%1G", "%1G"},
                    UnescapeCase{"% 41", "% 41"}, UnescapeCase{"%%41", "%A"},
                    UnescapeCase{"%2541", "%41"},  // decoded once, never twice
                    UnescapeCase{"a+b", "a+b"}, UnescapeCase{"%2e%2E%5c", "..\\"},
                    UnescapeCase{"x?y=%41#%42", "x?y=A#B"},  // query and fragment alike
                    UnescapeCase{"%C3%A6ble",
                                 "\xC3\xA6"
                                 "ble"},
                    UnescapeCase{"%ff%Fe", "\xFF\xFE"},
                    // NUL and control bytes come through; the path mapping removes them from names.
                    UnescapeCase{"a%00b", std::string("a\0b", 3)}, UnescapeCase{"%0d%0A", "\r\n"}));

INSTANTIATE_TEST_SUITE_P(
    Length, UnescapeTable,
    testing::Values(
        // 1022 decoded characters are the most; one more leaves the input as it was.
        UnescapeCase{"%41" + std::string(1021, 'a'), "A" + std::string(1021, 'a')},
        UnescapeCase{"%41" + std::string(1022, 'a'), "%41" + std::string(1022, 'a')},
        UnescapeCase{Repeat("%41", 1022), std::string(1022, 'A')},
        UnescapeCase{Repeat("%41", 1023), Repeat("%41", 1023)},
        UnescapeCase{std::string(k100K, '%'), std::string(k100K, '%')},
        UnescapeCase{Repeat("%2F", k100K), Repeat("%2F", k100K)}));

}  // namespace

namespace {

struct CanonicalCase {
  std::string in;
  std::string out;
};

void PrintTo(const CanonicalCase& c, std::ostream* os) { *os << "'" << c.in << "'"; }

class CanonicalPathTable : public testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalPathTable, OneFormForOnePath) {
  EXPECT_EQ(CanonicalUrlPath(GetParam().in), GetParam().out);
  EXPECT_EQ(CanonicalUrlPath(GetParam().out), GetParam().out) << "already canonical";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CanonicalPathTable,
    testing::Values(CanonicalCase{"/my pics/", "/my%20pics/"},
                    CanonicalCase{"/my%20pics/", "/my%20pics/"},
                    CanonicalCase{"/a\tb\x7F", "/a%09b%7F"},
                    CanonicalCase{"/\xC3\xA6"
                                  "ble/",
                                  "/%C3%A6ble/"},
                    CanonicalCase{"/%c3%a6ble/", "/%C3%A6ble/"},
                    // Unreserved characters stand for themselves; a '/' is never decoded.
                    CanonicalCase{"/%7e%7Eu/%41%2D%5F%2e%30", "/~~u/A-_.0"},
                    CanonicalCase{"/a%2fb/", "/a%2Fb/"}, CanonicalCase{"/%25/", "/%25/"},
                    CanonicalCase{"/100%/%zz%4", "/100%/%zz%4"},
                    CanonicalCase{"/Gallery/list.php?a=1/2", "/Gallery/list.php?a=1/2"},
                    CanonicalCase{"", ""}));

}  // namespace
