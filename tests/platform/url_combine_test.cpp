#include "platform/url_combine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct CombineCase {
  const char* relative;
  const char* expected;
};

void PrintTo(const CombineCase& c, std::ostream* os) { *os << '"' << c.relative << '"'; }

// The reference resolution examples of RFC 3986, normal and abnormal, against their base.
// Query and fragment pass through verbatim here; none of the RFC answers changes because of
// that, since the RFC never touches dot segments after '?' or '#' either ("g?y/./x" stays
// "g?y/./x" in both readings).
constexpr const char* kRfcBase = "http://a/b/c/d;p?q";

class RfcExamples : public testing::TestWithParam<CombineCase> {};

TEST_P(RfcExamples, ResolveAgainstTheRfcBase) {
  std::string out;
  ASSERT_TRUE(CombineUrl(kRfcBase, GetParam().relative, out));
  EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Normal, RfcExamples,
    testing::Values(CombineCase{"g:h", "g:h"}, CombineCase{"g", "http://a/b/c/g"},
                    CombineCase{"./g", "http://a/b/c/g"}, CombineCase{"g/", "http://a/b/c/g/"},
                    CombineCase{"/g", "http://a/g"}, CombineCase{"//g", "http://g"},
                    CombineCase{"?y", "http://a/b/c/d;p?y"}, CombineCase{"g?y", "http://a/b/c/g?y"},
                    CombineCase{"#s", "http://a/b/c/d;p?q#s"},
                    CombineCase{"g#s", "http://a/b/c/g#s"},
                    CombineCase{"g?y#s", "http://a/b/c/g?y#s"},
                    CombineCase{";x", "http://a/b/c/;x"}, CombineCase{"g;x", "http://a/b/c/g;x"},
                    CombineCase{"g;x?y#s", "http://a/b/c/g;x?y#s"},
                    CombineCase{"", "http://a/b/c/d;p?q"}, CombineCase{".", "http://a/b/c/"},
                    CombineCase{"./", "http://a/b/c/"}, CombineCase{"..", "http://a/b/"},
                    CombineCase{"../", "http://a/b/"}, CombineCase{"../g", "http://a/b/g"},
                    CombineCase{"../..", "http://a/"}, CombineCase{"../../", "http://a/"},
                    CombineCase{"../../g", "http://a/g"}));

INSTANTIATE_TEST_SUITE_P(
    Abnormal, RfcExamples,
    testing::Values(
        CombineCase{"../../../g", "http://a/g"}, CombineCase{"../../../../g", "http://a/g"},
        CombineCase{"/./g", "http://a/g"}, CombineCase{"/../g", "http://a/g"},
        CombineCase{"g.", "http://a/b/c/g."}, CombineCase{".g", "http://a/b/c/.g"},
        CombineCase{"g..", "http://a/b/c/g.."}, CombineCase{"..g", "http://a/b/c/..g"},
        CombineCase{"./../g", "http://a/b/g"}, CombineCase{"./g/.", "http://a/b/c/g/"},
        CombineCase{"g/./h", "http://a/b/c/g/h"}, CombineCase{"g/../h", "http://a/b/c/h"},
        CombineCase{"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        CombineCase{"g;x=1/../y", "http://a/b/c/y"}, CombineCase{"g?y/./x", "http://a/b/c/g?y/./x"},
        CombineCase{"g?y/../x", "http://a/b/c/g?y/../x"},
        CombineCase{"g#s/./x", "http://a/b/c/g#s/./x"},
        CombineCase{"g#s/../x", "http://a/b/c/g#s/../x"},
        // The RFC allows "http:g" or "http://a/b/c/g"; we take the browsers' reading.
        CombineCase{"http:g", "http://a/b/c/g"}));

// What real pages contain: the combiner keeps odd bytes as they are and still resolves.
INSTANTIATE_TEST_SUITE_P(
    Tolerant, RfcExamples,
    testing::Values(
        CombineCase{"My Pics/a b.jpg", "http://a/b/c/My Pics/a b.jpg"},
        CombineCase{"../x|y{z}.gif", "http://a/b/x|y{z}.gif"},
        CombineCase{"\xC3\xA6"
                    "bler/\xE2\x82\xAC.jpg",
                    "http://a/b/c/\xC3\xA6"
                    "bler/\xE2\x82\xAC.jpg"},
        CombineCase{"raw\xFF\xFE.png", "http://a/b/c/raw\xFF\xFE.png"},
        CombineCase{"a:b c", "a:b c"},  // a well-formed scheme makes it absolute
        CombineCase{"My Pic:1.jpg", "http://a/b/c/My Pic:1.jpg"},  // a blank is no scheme
        CombineCase{"./a:b", "http://a/b/c/a:b"}, CombineCase{"1x:y", "http://a/b/c/1x:y"},
        CombineCase{"  g.html", "http://a/b/c/g.html"},  // leading blanks ignored
        CombineCase{"\t\r\n../g ", "http://a/b/g"},      // and trailing ones without a query
        CombineCase{"g?a b ", "http://a/b/c/g?a b "},    // but the query is left alone
        CombineCase{"   ", "http://a/b/c/d;p?q"},
        CombineCase{"g?y/../%zz#f?#", "http://a/b/c/g?y/../%zz#f?#"},
        CombineCase{"HTTP:g", "http://a/b/c/g"},
        CombineCase{"HTTP://Other/Pic.JPG", "HTTP://Other/Pic.JPG"},
        CombineCase{"//h/./x/../y", "http://h/y"}, CombineCase{"ftp://h/../../f", "ftp://h/f"},
        CombineCase{"%2e%2e/g", "http://a/b/c/%2e%2e/g"}));  // escapes are not dot segments

TEST(CombineUrl, ResolvesAgainstOtherBases) {
  struct Row {
    const char* base;
    const char* relative;
    const char* expected;
  } const rows[] = {
      {"http://a", "g", "http://a/g"},  // empty base path merges as "/"
      {"http://a", "?y", "http://a?y"},
      {"http://a/b/c/d;p?q#frag", "", "http://a/b/c/d;p?q"},  // base fragment never kept
      {"http://a/b/c/d;p?q#frag", "#s", "http://a/b/c/d;p?q#s"},
      {"http://a/b/c/d#f?x", "g", "http://a/b/c/g"},
      {"http://host:8080/a/b.html", "c.html", "http://host:8080/a/c.html"},
      {"file:///home/u/site/index.html", "../img/p.jpg", "file:///home/u/img/p.jpg"},
      {"file:///home/u/site/index.html", "file:x.html", "file:///home/u/site/x.html"},
      {"mailto:a", "b", "mailto:b"},  // no authority, no '/' in the base path
  };
  for (const Row& row : rows) {
    std::string out;
    EXPECT_TRUE(CombineUrl(row.base, row.relative, out)) << row.base << " + " << row.relative;
    EXPECT_EQ(out, row.expected) << row.base << " + " << row.relative;
  }
}

TEST(CombineUrl, FailsWithoutAnAbsoluteBase) {
  for (const char* base : {"", "/a/b", "a/b", "//host/a", "1http://a/", ":x", " http://a/"}) {
    std::string out = "stale";
    EXPECT_FALSE(CombineUrl(base, "g", out)) << '"' << base << '"';
    EXPECT_EQ(out, "") << '"' << base << '"';
  }
}

// "http://a/b/c/" is 13 characters; the name fills the rest up to the given total.
std::string NameForTotal(size_t total) { return std::string(total - 13, 'n'); }

TEST(CombineUrl, ResultOf1023CharactersIsTheLongestAccepted) {
  std::string out;
  ASSERT_TRUE(CombineUrl(kRfcBase, NameForTotal(1023), out));
  EXPECT_EQ(out.size(), 1023u);
  EXPECT_EQ(out, "http://a/b/c/" + NameForTotal(1023));

  out = "stale";
  EXPECT_FALSE(CombineUrl(kRfcBase, NameForTotal(1024), out));
  EXPECT_EQ(out, "");
}

TEST(CombineUrl, LimitCountsTheVerbatimTailAndTheBaseQuery) {
  std::string out;
  // "http://a/b/c/g?" is 15 characters.
  EXPECT_TRUE(CombineUrl(kRfcBase, "g?" + std::string(1008, 'q'), out));
  EXPECT_EQ(out.size(), 1023u);
  EXPECT_FALSE(CombineUrl(kRfcBase, "g?" + std::string(1009, 'q'), out));

  // An empty reference or a bare fragment brings the base's query back; it counts as well.
  const std::string base = "http://a/?" + std::string(1013, 'q');  // 1023 characters
  EXPECT_TRUE(CombineUrl(base + "#frag", "", out));
  EXPECT_EQ(out, base);
  EXPECT_FALSE(CombineUrl(base, "#", out));
}

TEST(CombineUrl, LongReferencesThatShrinkStillResolve) {
  // 100 KB of "../" climbs above the root and is dropped: the result is short.
  std::string climbing;
  for (int i = 0; i < 100 * 1024 / 3; ++i) climbing += "../";
  climbing += "g";
  std::string out;
  ASSERT_TRUE(CombineUrl(kRfcBase, climbing, out));
  EXPECT_EQ(out, "http://a/g");

  std::string out2;
  EXPECT_FALSE(CombineUrl(kRfcBase, std::string(100 * 1024, 'x'), out2));
  EXPECT_FALSE(CombineUrl(kRfcBase, std::string(100 * 1024, '%'), out2));
  EXPECT_FALSE(CombineUrl(kRfcBase, "?" + std::string(100 * 1024, ' '), out2));
}

TEST(RemoveDotSegments, FollowsTheRfcSteps) {
  struct Row {
    const char* in;
    const char* out;
  } const rows[] = {
      {"/a/b/c/./../../g", "/a/g"},  // the RFC's own worked examples
      {"mid/content=5/../6", "mid/6"},
      {"", ""},
      {"/", "/"},
      {"/..", "/"},
      {"/../../..", "/"},
      {"..", ""},
      {"../../x", "x"},
      {"a/..", "/"},  // rule E moves "a", then "/.." removes it and leaves "/"
      {"/a/b/..", "/a/"},
      {"/a/./b/.", "/a/b/"},
      {"//x/../y", "//y"},
      {"/a/...b/..../c", "/a/...b/..../c"},
  };
  for (const Row& row : rows) EXPECT_EQ(RemoveDotSegments(row.in), row.out) << row.in;
}

}  // namespace
