// What the clipboard listener makes of copied texts: which scan opens, with which URL and login.
#include "settings/clipboard_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace {

constexpr const char* kDefaultFiles = "mp3;jpg;jpeg;jpe;gif;bmp;png";

struct ClassifyCase {
  const char* name;
  std::string text;
  std::string fileExtensions;
  ClipboardScan scan;
  std::string url;
  std::string userName = "";
  std::string password = "";
};

void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.name; }

class ClassifyClipboardTextTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyClipboardTextTest, Decides) {
  const ClassifyCase& c = GetParam();
  const ClipboardClassification got = ClassifyClipboardText(c.text, c.fileExtensions);
  EXPECT_EQ(got.scan, c.scan);
  EXPECT_EQ(got.url, c.url);
  EXPECT_EQ(got.userName, c.userName);
  EXPECT_EQ(got.password, c.password);
}

using S = ClipboardScan;

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyClipboardTextTest,
    ::testing::Values(
        // "www" gets the scheme; the test is case-sensitive.
        ClassifyCase{"WwwAndHost", "www.example.test/", kDefaultFiles, S::Html,
                     "http://www.example.test/"},
        ClassifyCase{"WwwHostOnly", "www.example.test", kDefaultFiles, S::Html,
                     "http://www.example.test"},
        ClassifyCase{"UpperWwwIsNoScheme", "WWW.example.test/", kDefaultFiles, S::None, ""},
        // The decision by extension; the URL keeps its query and its case.
        ClassifyCase{"PageWithQuery", "http://example.test/index.php?id=3", kDefaultFiles, S::Html,
                     "http://example.test/index.php?id=3"},
        ClassifyCase{"UpperCaseImage", "http://example.test/photos/pic01.JPG", kDefaultFiles,
                     S::Image, "http://example.test/photos/pic01.JPG"},
        ClassifyCase{"UnlistedFileIsPage", "http://example.test/file.zip", kDefaultFiles, S::Html,
                     "http://example.test/file.zip"},
        ClassifyCase{"BareHostDotCom", "http://example.com", kDefaultFiles, S::Html,
                     "http://example.com"},
        ClassifyCase{"HttpsUnlisted", "https://example.test/a.tar.gz", kDefaultFiles, S::Html,
                     "https://example.test/a.tar.gz"},
        ClassifyCase{"PageListComesFirst", "http://example.test/a.php", "php;jpg", S::Html,
                     "http://example.test/a.php"},
        ClassifyCase{"DocumentsOwnFileList", "http://example.test/song.ogg", "ogg", S::Image,
                     "http://example.test/song.ogg"},
        // The key is cut at '?' and '#' before the extension is looked for, but only when the
        // mark does not stand first.
        ClassifyCase{"QueryHoldingImagePath", "http://example.test/show.php?next=/img/a.jpg",
                     kDefaultFiles, S::Html, "http://example.test/show.php?next=/img/a.jpg"},
        ClassifyCase{"FragmentHoldingImagePath", "http://example.test/gallery#/photos/a.jpg",
                     kDefaultFiles, S::Html, "http://example.test/gallery#/photos/a.jpg"},
        ClassifyCase{"LeadingQuestionMarkNotCut", "?next=/img/a.jpg", kDefaultFiles, S::Image,
                     "?next=/img/a.jpg"},
        // The scheme tests before the decision are case-sensitive, the decision's is not.
        ClassifyCase{"UpperSchemeKeepsLogin", "HTTP://joe:pw@EXAMPLE.TEST/", kDefaultFiles, S::Html,
                     "HTTP://joe:pw@EXAMPLE.TEST/"},
        ClassifyCase{"OtherScheme", "ftp://example.test/data.bin", kDefaultFiles, S::None, ""},
        // Logins.
        ClassifyCase{"UserColonPassword", "http://joe:secret@example.test/a.jpg", kDefaultFiles,
                     S::Image, "http://example.test/a.jpg", "joe", "secret"},
        ClassifyCase{"HttpsLogin", "https://joe:secret@example.test/", kDefaultFiles, S::Html,
                     "https://example.test/", "joe", "secret"},
        ClassifyCase{"UserAloneTakesHostToFirstDot", "http://joe@www.example.test/", kDefaultFiles,
                     S::Html, "http://www.example.test/", "joe@www", ""},
        ClassifyCase{"DotInUserNameEndsIt", "http://john.doe:pw@example.test/", kDefaultFiles,
                     S::Html, "http://example.test/", "john", "doe:pw"},
        ClassifyCase{"NoDotOrColonAfterSlashes", "http://joe@localhost/", kDefaultFiles, S::None,
                     ""},
        ClassifyCase{"WwwWithLogin", "www.example.test@host.test/", kDefaultFiles, S::Html,
                     "http://host.test/", "www", "example.test"},
        // Any text whose last segment has a listed extension counts.
        ClassifyCase{"FileNameHtml", "notes.html", kDefaultFiles, S::Html, "notes.html"},
        ClassifyCase{"MailAddressDotCom", "someone@example.com", kDefaultFiles, S::Html,
                     "someone@example.com"},
        ClassifyCase{"FileNameJpg", "holiday.jpg", kDefaultFiles, S::Image, "holiday.jpg"},
        ClassifyCase{"PlainWord", "word", kDefaultFiles, S::None, ""},
        ClassifyCase{"PathInNeitherList", "/home/me/archive.tar.gz", kDefaultFiles, S::None, ""},
        // Cleaning.
        ClassifyCase{"AmpEntityInQuery", "http://example.test/list.php?a=1&amp;b=2", kDefaultFiles,
                     S::Html, "http://example.test/list.php?a=1&b=2"},
        ClassifyCase{"AmpEntityReplacedOnce", "http://example.test/?a=&amp;amp;", kDefaultFiles,
                     S::Html, "http://example.test/?a=&amp;"},
        ClassifyCase{"BreaksAndTabsRemoved", " \thttp://exa\tmple.test/\r\npic.jpg \n",
                     kDefaultFiles, S::Image, "http://example.test/pic.jpg"},
        ClassifyCase{"BreakBeforeWwwThenTrimmed", "\r\n  www.example.test/  ", kDefaultFiles,
                     S::Html, "http://www.example.test/"},
        ClassifyCase{"EmptyAfterTrimming", " \r\n\t \v\f ", kDefaultFiles, S::None, ""},
        ClassifyCase{"Empty", "", kDefaultFiles, S::None, ""}));

// ---- a login written into a URL ----

struct LoginCase {
  const char* name;
  std::string url;
  bool found;
  std::string rest;  // the URL without its login
  std::string user = "";
  std::string password = "";
};

void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class TakeUrlLoginTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(TakeUrlLoginTest, Splits) {
  const LoginCase& c = GetParam();
  std::string url = c.url, user = "kept", password = "kept";
  EXPECT_EQ(TakeUrlLogin(url, user, password), c.found);
  EXPECT_EQ(url, c.rest);
  EXPECT_EQ(user, c.found ? c.user : "kept");
  EXPECT_EQ(password, c.found ? c.password : "kept");
  // Where the clipboard takes a single "user:password@" out of a web URL, it splits it alike.
  const ClipboardClassification copied = ClassifyClipboardText(c.url, kDefaultFiles);
  if (c.found && c.url.rfind("http", 0) == 0 && std::count(c.url.begin(), c.url.end(), '@') == 1 &&
      c.url.find(':', c.url.find("//")) < c.url.find('@') && copied.scan != ClipboardScan::None) {
    EXPECT_EQ(copied.url, c.rest);
    EXPECT_EQ(copied.userName, c.user);
    EXPECT_EQ(copied.password, c.password);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakeUrlLoginTest,
    ::testing::Values(
        LoginCase{"UserColonPassword", "http://ann:s3cret@127.0.0.1:8080/about.html", true,
                  "http://127.0.0.1:8080/about.html", "ann", "s3cret"},
        LoginCase{"Https", "https://ann:s3cret@host/", true, "https://host/", "ann", "s3cret"},
        LoginCase{"AnySchemeCase", "HTTP://ann:pw@HOST/", true, "HTTP://HOST/", "ann", "pw"},
        LoginCase{"NoPath", "http://ann:pw@host", true, "http://host", "ann", "pw"},
        LoginCase{"QueryRightAfterHost", "http://ann:pw@host?q=1", true, "http://host?q=1", "ann",
                  "pw"},
        // As the clipboard cuts it: at the first '.' or ':'.
        LoginCase{"DotInUserName", "http://john.doe:pw@host/", true, "http://host/", "john",
                  "doe:pw"},
        LoginCase{"ColonInPassword", "http://ann:pa:ss@host/", true, "http://host/", "ann",
                  "pa:ss"},
        LoginCase{"EmptyPassword", "http://ann:@host/", true, "http://host/", "ann", ""},
        // Unlike the clipboard, the user name never runs on into the host.
        LoginCase{"UserAlone", "http://ann@www.host/", true, "http://www.host/", "ann", ""},
        LoginCase{"EveryAtOfTheHostGoes", "http://a:b@c@host/x", true, "http://host/x", "a", "b@c"},
        LoginCase{"FileUrl", "file://u:p@/tmp/a.html", true, "file:///tmp/a.html", "u", "p"},
        LoginCase{"AtInPath", "http://host/a@b.html", false, "http://host/a@b.html"},
        LoginCase{"AtInQuery", "http://host/?to=me@x.test", false, "http://host/?to=me@x.test"},
        LoginCase{"AtInFragment", "http://host#me@x", false, "http://host#me@x"},
        LoginCase{"NoScheme", "ann:pw@host/", false, "ann:pw@host/"},
        LoginCase{"Mail", "mailto:me@host", false, "mailto:me@host"},
        LoginCase{"LeadingBlank", " http://ann:pw@host/", false, " http://ann:pw@host/"},
        LoginCase{"Empty", "", false, ""}));

}  // namespace
