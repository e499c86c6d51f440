// The Retry-After value: seconds, the three HTTP date forms, and what is no value at all.
#include "fetch/retry_after.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace {

// "Sun, 06 Nov 1994 08:49:37 GMT".
constexpr std::time_t kDate = 784111777;

struct RetryAfterCase {
  const char* value;
  std::time_t now;
  std::optional<int64_t> seconds;  // empty: not a Retry-After value
};

// The value as the test's name, a carriage return written out.
void PrintTo(const RetryAfterCase& c, std::ostream* os) {
  *os << "'";
  for (const char* p = c.value; *p; ++p) {
    if (*p == '\r')
      *os << "\\r";
    else
      *os << *p;
  }
  *os << "'";
}

class RetryAfterTest : public ::testing::TestWithParam<RetryAfterCase> {};

TEST_P(RetryAfterTest, ReadsTheWait) {
  const RetryAfterCase& c = GetParam();
  EXPECT_EQ(ParseRetryAfter(c.value, c.now), c.seconds) << "'" << c.value << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Values, RetryAfterTest,
    ::testing::Values(
        // Seconds.
        RetryAfterCase{"1", kDate, 1}, RetryAfterCase{" 120 ", kDate, 120},
        RetryAfterCase{"0", kDate, 0}, RetryAfterCase{"3600\r", kDate, 3600},
        RetryAfterCase{"99999999999999999999999", kDate, int64_t{1} << 40},
        // The three date forms, 30 s ahead; a date that has passed means now.
        RetryAfterCase{"Sun, 06 Nov 1994 08:49:37 GMT", kDate - 30, 30},
        RetryAfterCase{"Sunday, 06-Nov-94 08:49:37 GMT", kDate - 30, 30},
        RetryAfterCase{"Sun Nov  6 08:49:37 1994", kDate - 30, 30},
        RetryAfterCase{"Sun, 06 Nov 1994 08:49:37 GMT", kDate + 5, 0},
        RetryAfterCase{"Thu, 29 Feb 2024 00:00:00 GMT", 1709164800 - 1, 1},
        RetryAfterCase{"Sat, 01 Jan 2000 00:00:00 GMT", 946684800 - 120, 120},
        // Junk.
        RetryAfterCase{"", kDate, std::nullopt}, RetryAfterCase{"soon", kDate, std::nullopt},
        RetryAfterCase{"-1", kDate, std::nullopt}, RetryAfterCase{"1.5", kDate, std::nullopt},
        RetryAfterCase{"1 2", kDate, std::nullopt}, RetryAfterCase{"10s", kDate, std::nullopt},
        RetryAfterCase{"Sun, 06 Nov 1994 08:49:37", kDate, std::nullopt},
        RetryAfterCase{"Sun, 06 Nov 1994 08:49 GMT", kDate, std::nullopt},
        RetryAfterCase{"Sun, 06 Nov 1994 24:00:00 GMT", kDate, std::nullopt},
        RetryAfterCase{"Sun, 06 Foo 1994 08:49:37 GMT", kDate, std::nullopt},
        RetryAfterCase{"Xyz, 06 Nov 1994 08:49:37 GMT", kDate, std::nullopt},
        RetryAfterCase{"Wed, 31 Feb 2027 08:49:37 GMT", kDate, std::nullopt},
        RetryAfterCase{"Tue, 29 Feb 2028 08:49:37 UTC", kDate, std::nullopt}));

TEST(RetryAfterHeaderTest, FindsTheLineWhateverItsCase) {
  EXPECT_EQ(RetryAfterHeader("HTTP/1.1 429 Too Many\r\nA: b\r\nretry-after:  7 \r\n\r\n"), "7");
  EXPECT_EQ(RetryAfterHeader("HTTP/1.1 503 Busy\r\nRetry-After: 1\r\nRetry-After: 9\r\n\r\n"), "1");
  EXPECT_EQ(RetryAfterHeader("HTTP/1.1 503 Busy\r\nX-Retry-After: 5\r\n\r\n"), std::nullopt);
  // The status line is no header, whatever it says.
  EXPECT_EQ(RetryAfterHeader("Retry-After: 5\r\n\r\n"), std::nullopt);
}

// Dates this program writes are read back to the same second, whatever the weekday, month or
// leap day, and before 1970 too.
TEST(HttpDateTest, WritesThePreferredFormAndReadsItBack) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},         {784887151, "Tue, 15 Nov 1994 08:12:31 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"}, {1798761599, "Thu, 31 Dec 2026 23:59:59 GMT"},
      {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},
  };
  for (const auto& [time, text] : cases) {
    EXPECT_EQ(FormatHttpDate(time), text) << time;
    EXPECT_EQ(ParseHttpDate(text), time) << text;
  }
  EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
  EXPECT_EQ(ParseHttpDate("Sun, 31 Nov 1994 08:49:37 GMT"), std::nullopt);
  EXPECT_EQ(HeaderValue("HTTP/1.1 200 OK\r\nlast-modified:  Thu, 01 Jan 1970 00:00:00 GMT\r\n"
                        "Last-Modified-Extra: x\r\n\r\n",
                        "Last-Modified"),
            "Thu, 01 Jan 1970 00:00:00 GMT");
}

}  // namespace
