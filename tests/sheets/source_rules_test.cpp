#include "sheets/source_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "core/scan_setup.h"
#include "core/session.h"

namespace {

// ---- the remembered logins ----

TEST(SameLoginSite, NeedsTheSameSchemeHostAndPort) {
  const struct {
    const char* url;
    const char* remembered;
    bool same;
  } cases[] = {
      {"https://example.com/b/index.html", "https://example.com/a/", true},
      {"https://EXAMPLE.com/", "https://example.COM/x", true},  // hosts without regard to case
      {"HTTPS://example.com/", "https://example.com/", true},
      {"http://example.com:80/", "http://example.com/", true},  // the scheme's own port
      // The first 15 characters "https://example" are shared, the host is not.
      {"https://example.org/", "https://example.com/", false},
      {"https://examples.com/", "https://example.com/", false},
      {"https://example.com:8443/", "https://example.com/", false},
      {"http://example.com/", "https://example.com/", false},
      {"https://example.com/", "", false},
      {"", "", false},
      {"http://", "http://", false},
      {"not a url", "not a url", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameLoginSite(c.url, c.remembered), c.same) << c.url << " / " << c.remembered;
  }
}

TEST(LoginOffer, FillsOnlyForTheRememberedSite) {
  const RememberedLogin last{"https://example.com/members/", "ann", "secret"};
  // Only the path differs here, /other/ against /members/, so the match rests on scheme, host and
  // port.
  auto offered = LoginToOffer("https://example.com/other/", last);
  ASSERT_TRUE(offered.has_value());
  EXPECT_EQ(offered->user, "ann");
  EXPECT_EQ(offered->password, "secret");
  EXPECT_FALSE(LoginToOffer("https://example.org/members/", last).has_value());
  EXPECT_FALSE(LoginToOffer("https://example.com/", RememberedLogin{}).has_value());

  // The user name typed again: the password only for the same user on the same site.
  EXPECT_EQ(PasswordToOffer("https://example.com/x", "ann", last), "secret");
  EXPECT_EQ(PasswordToOffer("https://example.org/x", "ann", last), std::nullopt);
  EXPECT_EQ(PasswordToOffer("https://example.com/x", "bob", last), std::nullopt);
  // The empty user equals the empty remembered user, so it is the missing site that has to refuse
  // this one.
  EXPECT_EQ(PasswordToOffer("https://example.com/x", "", RememberedLogin{}), std::nullopt);
}

// ---- the image arithmetic ----

ImageRange Parsed(const std::string& url) {
  ImageUrlParse parse;
  // ASSERT_TRUE needs a void function, so a failed parse is reported here and the range is still
  // built from what parse holds.
  EXPECT_TRUE(ParseImageUrl(url, parse)) << url;
  return ImageRange::FromParse(parse);
}

// ---- a login written into the URL box ----

TEST(SourceLogin, TheHtmlPagesOkMovesTheLoginIntoItsBoxes) {
  const struct {
    HtmlValues typed;
    HtmlValues stored;
  } cases[] = {
      {{"http://ann:s3cret@host/my%20dir/a.html#top", "", ""},
       {"http://host/my dir/a.html", "ann", "s3cret"}},
      // What the boxes hold wins; the URL loses its login all the same.
      {{"http://ann:s3cret@host/a.html", "bob", "own"}, {"http://host/a.html", "bob", "own"}},
      {{" http://host/mail@here.html ", "", ""}, {"http://host/mail@here.html", "", ""}},
  };
  for (const auto& c : cases) {
    HtmlValues values = c.typed;
    CleanHtmlSource(values);
    EXPECT_EQ(values.url, c.stored.url) << c.typed.url;
    EXPECT_EQ(values.user, c.stored.user) << c.typed.url;
    EXPECT_EQ(values.password, c.stored.password) << c.typed.url;
  }
}

TEST(SourceLogin, TheImagePageNumbersTheSampleWithoutItsLoginAndKeepsNone) {
  const std::string typed = "http://ann:pw123@host/my pics/img07.jpg#p9";
  ImageUrlParse parse;
  ASSERT_TRUE(ParseImageSample(typed, parse));
  EXPECT_EQ(parse.format, "http://host/my pics/img%02d.jpg");
  EXPECT_EQ(parse.templateUrl, "http://host/my pics/img??.jpg");
  EXPECT_EQ(parse.first, 7);
  // A sample whose only digits are in its login has no number.
  EXPECT_FALSE(ParseImageSample("http://ann:pw1@host", parse));

  ImageValues values;
  values.sampleUrl = typed;
  SplitImageSample(values);
  EXPECT_EQ(values.sampleUrl, "http://host/my pics/img07.jpg");
  EXPECT_EQ(values.user, "ann");
  EXPECT_EQ(values.password, "pw123");
  values.sampleUrl = typed;
  values.user = "bob";
  values.password = "own";
  SplitImageSample(values);
  EXPECT_EQ(values.sampleUrl, "http://host/my pics/img07.jpg");
  EXPECT_EQ(values.user, "bob");
  EXPECT_EQ(values.password, "own");
}

TEST(ImageRange, ToTextAndCountFollowTheLastNumber) {
  const std::string sample = "http://host/gallery/img007.jpg";
  ImageRange r = Parsed(sample);
  EXPECT_EQ(r.ToText(), sample);
  EXPECT_EQ(r.CountText(), "1");
  const struct {
    int64_t wanted;
    const char* to;
    const char* count;
  } moves[] = {
      {10, "http://host/gallery/img010.jpg", "4"},
      {6, "http://host/gallery/img007.jpg", "1"},  // below first: first
      {-5, "http://host/gallery/img007.jpg", "1"},
      {999, "http://host/gallery/img999.jpg", "993"},
      {1000, "http://host/gallery/img999.jpg", "993"},  // above largest: largest
      {8, "http://host/gallery/img008.jpg", "2"},
  };
  for (const auto& m : moves) {
    // The same range is moved row after row. The count is last - first + 1, so with first 7 a move
    // to 10 gives 4, and the way back from 999 to 8 gives 2.
    r.MoveLastTo(m.wanted);
    EXPECT_EQ(r.ToText(), m.to) << m.wanted;
    EXPECT_EQ(r.CountText(), m.count) << m.wanted;
  }
}

TEST(ImageRange, NoMoreImagesThanTheQueueTakes) {
  ImageRange r = Parsed("http://host/x00000001.jpg");
  EXPECT_EQ(r.largest, 99999999);
  // first is 1, so the last number that still fits, first + MaxQueuedEntries - 1, is
  // MaxQueuedEntries itself.
  EXPECT_EQ(r.Ceiling(), static_cast<int32_t>(MaxQueuedEntries));
  r.MoveLastTo(99999999);
  EXPECT_EQ(r.last, static_cast<int32_t>(MaxQueuedEntries));
  EXPECT_EQ(r.CountText(), std::to_string(MaxQueuedEntries));
  EXPECT_TRUE(ImageRangeWithinLimit(r.first, r.last));
  EXPECT_FALSE(ImageRangeWithinLimit(r.first, r.last + 1));

  // A format that cannot reach the cap keeps its largest number.
  EXPECT_EQ(Parsed("http://host/img5.jpg").Ceiling(), 999);
}

TEST(ImageLastCeiling, CapsTheLastNumberAtTheLimit) {
  const struct {
    // The ceiling is the smaller of largest and first + limit - 1: 7 with limit 10 gives 16. The
    // last row uses the greatest size_t, where adding first 5 would wrap round to a small number,
    // yet the ceiling has to stay at largest.
    int32_t first, largest;
    size_t limit;
    int32_t ceiling;
  } cases[] = {
      {0, 99999999, 1'000'000, 999'999},
      {7, 999, 1'000'000, 999},
      {7, 999, 10, 16},
      {7, 999, 1, 7},
      {99999999, 99999999, 10, 99999999},
      {5, 99999999, static_cast<size_t>(-1), 99999999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImageLastCeiling(c.first, c.largest, c.limit), c.ceiling)
        << c.first << ".." << c.largest << " limit " << c.limit;
  }
}

// ---- editability ----

TEST(IsSourceEditable, OnlyBeforeTheSessionStarts) {
  CSession s;
  for (SessionState state : {SessionNew, SessionWaiting}) {
    s.m_nState = state;
    EXPECT_TRUE(IsSourceEditable(s)) << state;
  }
  for (SessionState state : {SessionStarting, SessionRunning, SessionClosed, SessionRemoving}) {
    s.m_nState = state;
    EXPECT_FALSE(IsSourceEditable(s)) << state;
  }
}

}  // namespace
