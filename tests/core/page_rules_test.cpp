#include "core/page_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/session.h"
#include "core/states.h"
#include "core_fakes.h"
#include "settings/setting_fields.h"

namespace {

// ---- ParseImageUrl ----

struct ImageCase {
  const char* url;
  // A printf-style format: the digit run becomes %d or %0Nd, and each '%' of the URL itself is
  // doubled.
  const char* format;    // nullptr: no usable digit run
  // The URL with one '?' for each digit of the run; its own '%' characters stay single here.
  const char* templ;
  // The run read as a number, so leading zeros vanish: "007" gives 7, and only the width in the
  // format brings them back.
  int32_t first;
  // The highest number of the series: as many nines as the run has digits, so 99 for "42". A
  // single digit has no padding to keep and gets 999 instead of 9.
  int32_t largest;
  const char* atLargest;  // the format applied to the largest number
};

// The run is searched backwards from the end and not beyond the last slash or backslash, which is
// why the 2004 in "/2004/pic.jpg" does not count. Digits of a %XX escape are passed over: in
// "100%25.jpg" the 25 is skipped and 100 is taken. At most eight digits are used, so "123456789"
// leaves its 1 in the prefix and starts the series at 23456789.
const ImageCase kImageCases[] = {
    {"http://host/gallery/img007.jpg", "http://host/gallery/img%03d.jpg",
     "http://host/gallery/img???.jpg", 7, 999, "http://host/gallery/img999.jpg"},
    {"http://host/photo5.jpg", "http://host/photo%d.jpg", "http://host/photo?.jpg", 5, 999,
     "http://host/photo999.jpg"},
    // Eight digits at most: the '1' before them stays in the prefix.
    {"http://host/img123456789.jpg", "http://host/img1%08d.jpg", "http://host/img1????????.jpg",
     23456789, 99999999, "http://host/img199999999.jpg"},
    {"http://host/x12345678.jpg", "http://host/x%08d.jpg", "http://host/x????????.jpg", 12345678,
     99999999, "http://host/x99999999.jpg"},
    {"http://host/00000000.jpg", "http://host/%08d.jpg", "http://host/????????.jpg", 0, 99999999,
     "http://host/99999999.jpg"},
    // The scheme in any case; the rest keeps the case it was typed in.
    {"HTTPS://Host/Pics/IMG01.JPG", "HTTPS://Host/Pics/IMG%02d.JPG", "HTTPS://Host/Pics/IMG??.JPG",
     1, 99, "HTTPS://Host/Pics/IMG99.JPG"},
    {"https://host/a/b/c42", "https://host/a/b/c%02d", "https://host/a/b/c??", 42, 99,
     "https://host/a/b/c99"},
    // The search runs from the very end, so a number in the query is taken.
    {"http://host/view.php?id=12", "http://host/view.php?id=%02d", "http://host/view.php?id=??",
     12, 99, "http://host/view.php?id=99"},
    // The URL's own '%' characters are literal in the format.
    {"http://host/my%20photos/img007.jpg", "http://host/my%%20photos/img%03d.jpg",
     "http://host/my%20photos/img???.jpg", 7, 999, "http://host/my%20photos/img999.jpg"},
    {"http://host/%d/%05d/img3.jpg", "http://host/%%d/%%05d/img%d.jpg",
     "http://host/%d/%05d/img?.jpg", 3, 999, "http://host/%d/%05d/img999.jpg"},
    {"http://host/50%off/img3.jpg", "http://host/50%%off/img%d.jpg", "http://host/50%off/img?.jpg",
     3, 999, "http://host/50%off/img999.jpg"},
    // An escape's hex digits belong to the escaped character, not to the number.
    {"http://host/Picture%201.jpg", "http://host/Picture%%20%d.jpg", "http://host/Picture%20?.jpg",
     1, 999, "http://host/Picture%20999.jpg"},
    {"http://host/100%25.jpg", "http://host/%03d%%25.jpg", "http://host/???%25.jpg", 100, 999,
     "http://host/999%25.jpg"},
    // No usable digit run.
    {"http://host/2004/pic.jpg", nullptr, nullptr, 0, 0, nullptr},
    {"http://host/a%20b.jpg", nullptr, nullptr, 0, 0, nullptr},
    {"http://host/12\\pic.jpg", nullptr, nullptr, 0, 0, nullptr},
    {"http://host:8080/", nullptr, nullptr, 0, 0, nullptr},
    {"http://", nullptr, nullptr, 0, 0, nullptr},
    // Only http and https samples are parsed.
    {"ftp://host/img007.jpg", nullptr, nullptr, 0, 0, nullptr},
    {"file:///c:/img007.jpg", nullptr, nullptr, 0, 0, nullptr},
    {"http:/host/img007.jpg", nullptr, nullptr, 0, 0, nullptr},
    {"httpx://host/img007.jpg", nullptr, nullptr, 0, 0, nullptr},
    {"img007.jpg", nullptr, nullptr, 0, 0, nullptr},
    {"", nullptr, nullptr, 0, 0, nullptr},
};

TEST(ParseImageUrlTest, SamplesGiveFormatTemplateAndNumbers) {
  for (const auto& c : kImageCases) {
    SCOPED_TRACE(c.url);
    // Start from leftovers of an earlier parse: a failed parse must not keep them.
    ImageUrlParse out{"stale%d", "stale?", 5, 9};
    const bool ok = ParseImageUrl(c.url, out);
    // This has to end the test on a mismatch: rows without a digit run hold null pointers, which
    // must not reach the string comparisons further down.
    ASSERT_EQ(ok, c.format != nullptr);
    if (!ok) {
      EXPECT_EQ(out.format, "");
      EXPECT_EQ(out.templateUrl, "");
      EXPECT_EQ(out.first, 0);
      EXPECT_EQ(out.largest, 0);
      continue;
    }
    EXPECT_EQ(out.format, c.format);
    EXPECT_EQ(out.templateUrl, c.templ);
    EXPECT_EQ(out.first, c.first);
    EXPECT_EQ(out.largest, c.largest);
    // The "To:" text right after parsing is the sample itself.
    EXPECT_EQ(FormatImageUrl(out.format, out.first), c.url);
    // For a one-digit sample this makes the URL longer: photo5 with %d and 999 gives photo999.
    EXPECT_EQ(FormatImageUrl(out.format, out.largest), c.atLargest);
  }
}

// Applied to other numbers, the format changes nothing but the digit run.
TEST(ParseImageUrlTest, FormatReplacesOnlyTheDigitRun) {
  // The last row has digits at its very end, but the 41 in "%41" belongs to an escape. The run is
  // therefore the 09 in "pic09", and 10 turns it into "pic10" while the escapes stay as typed.
  struct Case {
    const char* url;
    // May have more or fewer digits than the sample: 12 in place of a lone 5 widens the text,
    // while 8 in place of 007 is padded to 008.
    int32_t n;
    const char* expected;
  } cases[] = {
      {"http://host/my%20photos/img007.jpg", 8, "http://host/my%20photos/img008.jpg"},
      {"http://host/my%20photos/img007.jpg", 123, "http://host/my%20photos/img123.jpg"},
      {"http://host/photo5.jpg", 12, "http://host/photo12.jpg"},
      {"http://host/Picture%201.jpg", 10, "http://host/Picture%2010.jpg"},
      {"http://host/%d/%05d/img3.jpg", 4, "http://host/%d/%05d/img4.jpg"},
      {"http://host/a%7e/b%25c/pic09.png?s=%41", 10, "http://host/a%7e/b%25c/pic10.png?s=%41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    ImageUrlParse out;
    ASSERT_TRUE(ParseImageUrl(c.url, out));
    EXPECT_EQ(FormatImageUrl(out.format, c.n), c.expected);
  }
}

TEST(ParseImageUrlTest, LastNumberIsClampedToTheSeriesRange) {
  struct Case {
    // Kept in 64 bits so that a huge value is clamped and not cut. The low 32 bits of 2^40 are all
    // zero, so a narrowed value would look like 0 and give the first number, not the largest.
    int64_t wanted;
    int32_t first, largest, expected;
  } cases[] = {
      {6, 7, 999, 7},     {7, 7, 999, 7},     {8, 7, 999, 8},
      {999, 7, 999, 999}, {1000, 7, 999, 999}, {-5, 0, 99, 0},
      {int64_t{1} << 40, 1, 99999999, 99999999}, {-(int64_t{1} << 40), 3, 99, 3},
  };
  // Both ends belong to the range: with 7..999, 6 becomes 7 and 1000 becomes 999, while 7 and 999
  // pass unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(ClampImageLast(c.wanted, c.first, c.largest), c.expected)
        << c.wanted << " in " << c.first << ".." << c.largest;
  }
}

// ---- URL cleaning ----

TEST(PageUrlCleaningTest, HtmlUrlIsStrippedTrimmedAndUnescaped) {
  // Line breaks and tabs go even from the middle of the text, so "sub\tdir" becomes "subdir",
  // while a blank inside stays. Every valid %XX is decoded, %2F to a slash included; "%zz" is no
  // hex pair and is left alone. Text made only of white space ends up empty.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://host/a.html", "http://host/a.html"},
      {"  \thttp://host/my%20page/a.html\r\n ", "http://host/my page/a.html"},
      {"http://host/\r\nsub\tdir/", "http://host/subdir/"},
      {"\v\fhttp://host/\f", "http://host/"},
      {"http://host/a b", "http://host/a b"},
      {"http://host/%7Euser/%41%2F%zz", "http://host/~user/A/%zz"},
      {"", ""},
      {" \r\n\t ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanHtmlUrl(c.in), c.out) << '"' << c.in << '"';
  }
}

TEST(PageUrlCleaningTest, SourceUrlGivesUpItsLoginAndFragment) {
  struct Case {
    const char* in;
    const char* user;  // already in the user-name box
    const char* url;
    const char* userOut;
    const char* passwordOut;
  } cases[] = {
      {"http://ann:s3cret@host/a.html", "", "http://host/a.html", "ann", "s3cret"},
      {"\t http://ann:s3cret@host/a.html#top\r\n", "", "http://host/a.html", "ann", "s3cret"},
      {"https://ann@host:8443/", "", "https://host:8443/", "ann", ""},
      // A user name given besides wins, with its own password; the URL still loses the login.
      {"http://ann:s3cret@host/a.html", "bob", "http://host/a.html", "bob", "typed"},
      {"http://host/a.html#x@y", "", "http://host/a.html", "", ""},
      {"http://host/mail@here.html", "", "http://host/mail@here.html", "", ""},
      {"http://host/a%23b.html", "", "http://host/a%23b.html", "", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    std::string url = c.in, user = c.user, password = *c.user ? "typed" : "";
    SplitSourceUrl(url, user, password);
    EXPECT_EQ(url, c.url) << '"' << c.in << '"';
    EXPECT_EQ(user, c.userOut) << '"' << c.in << '"';
    EXPECT_EQ(password, c.passwordOut) << '"' << c.in << '"';
  }
}

TEST(PageUrlCleaningTest, ImageTemplateDecodesOnlyItsFourEscapes) {
  // The four are %20, %7E, %7e and %25. Unlike in CleanHtmlUrl, other escapes such as %41 or %2F
  // pass through unchanged, and so do the '?' marks of the template.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://host/my%20photos/img???.jpg", "http://host/my photos/img???.jpg"},
      {" http://host/%7Ea/%7eb/img??.jpg\n", "http://host/~a/~b/img??.jpg"},
      {"http://host/100%25/img?.jpg", "http://host/100%/img?.jpg"},
      // In this order: "%2520" is not "%20" at first, and "%25" then gives "%20", kept as such.
      {"http://host/a%2520b/img?.jpg", "http://host/a%20b/img?.jpg"},
      {"http://host/%41%2F%3f/img?.jpg", "http://host/%41%2F%3f/img?.jpg"},
      {"\thttp://host/a\r\nb/img?.jpg\t", "http://host/ab/img?.jpg"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CleanImageTemplate(c.in), c.out) << '"' << c.in << '"';
  }
}

// ---- local sources ----

TEST(LocalSourceTest, FileUrlsAndDriveLettersAreLocal) {
  // Local means a lower-case "file:" at the start, or a drive letter and colon with at least one
  // more character: "c:x" is local, "c:" alone is not. A path with a leading slash is not local
  // either.
  struct Case {
    const char* url;
    bool local;
  } cases[] = {
      {"file:///c:/site/index.htm", true}, {"file:", true},        {"C:\\site\\index.htm", true},
      {"c:x", true},                      {"c:", false},           {"http://host/", false},
      {"https://host/", false},           {"/home/site/a", false}, {"", false},
      {"FILE:///x", false},  // the page's test is case-sensitive
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLocalSourceUrl(c.url), c.local) << c.url;
  }
}

TEST(LocalSourceTest, DefaultsSetTheFiveValuesAndNothingElse) {
  SessionSettings s;
  // Each of the five values starts out different from what the defaults give it, so a missed
  // assignment shows.
  s.DownloadLevel = 7;
  s.AppendSourcePath = false;
  s.AppendParentPath = true;
  s.PreventOutsideURL = true;
  s.PreventOutsideDomain = true;
  // These four are not among the defaults and carry recognisable values, which must come back
  // untouched.
  s.DownloadPath = "/tmp/x";
  s.DownloadRetries = 9;
  s.FileExtensions = "png";
  s.PrettyPath = true;

  ApplyLocalSourceDefaults(s);

  EXPECT_EQ(s.DownloadLevel, 3);
  EXPECT_TRUE(s.AppendSourcePath);
  EXPECT_FALSE(s.AppendParentPath);
  EXPECT_FALSE(s.PreventOutsideURL);
  EXPECT_FALSE(s.PreventOutsideDomain);
  EXPECT_EQ(s.DownloadPath.Get(), "/tmp/x");
  EXPECT_EQ(s.DownloadRetries, 9);
  EXPECT_EQ(s.FileExtensions.Get(), "png");
  EXPECT_TRUE(s.PrettyPath);
}

// ---- an Image Scan set up from a sample with an escaped blank in its folder ----

using ImageSetUpTest = core_test::CoreTest;

TEST_F(ImageSetUpTest, SessionFromParsedSampleQueuesTheSeriesAndFindsItsFolder) {
  const std::string sample = "http://127.0.0.1:8080/my%20photos/img007.jpg";
  ImageUrlParse parsed;
  ASSERT_TRUE(ParseImageUrl(sample, parsed));

  auto hold = CRefHolder<CSession>::Adopt(new CSession());
  CSession* s = hold.Get();
  s->CopySettings(SessionImageScan, SessionSettings(), nullptr);
  s->m_strImageUrl = sample;
  s->m_strImageFormat = parsed.format;
  s->m_nImageFirst = parsed.first;
  s->m_nImageLast = ClampImageLast(int64_t{parsed.first} + 3 - 1, parsed.first, parsed.largest);
  s->m_strUrl = CleanImageTemplate(parsed.templateUrl);
  EXPECT_EQ(s->m_strUrl.Get(), "http://127.0.0.1:8080/my photos/img???.jpg");

  ASSERT_TRUE(s->BuildQueue());
  std::vector<std::string> urls;
  for (const CDownloadItem* item : s->m_queue) urls.push_back(item->m_strUrl);
  const std::vector<std::string> expected = {"http://127.0.0.1:8080/my%20photos/img007.jpg",
                                             "http://127.0.0.1:8080/my%20photos/img008.jpg",
                                             "http://127.0.0.1:8080/my%20photos/img009.jpg"};
  EXPECT_EQ(urls, expected);

  s->OnThreadStart();
  EXPECT_EQ(s->m_strServer.Get(), "127.0.0.1");
  // As the template writes it; the outside-URL rule compares it with the entries in one form.
  EXPECT_EQ(s->m_strBasePath.Get(), "/my photos/");
}

}  // namespace
