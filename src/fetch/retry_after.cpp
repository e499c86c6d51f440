/*
 * Turns the text of HTTP headers into numbers and back: a header is looked up by name in a raw
 * header block, its value read as a count of seconds or as an HTTP date, and a time written out as
 * such a date. Parsing goes from trimmed text to words, then to calendar parts, and only a day
 * that exists in its month becomes seconds since 1970. Unreadable input gives an empty optional,
 * which keeps it apart from a valid result of 0. The functions share nothing but constant tables,
 * and the views they return point into the caller's text.
 */
#include "fetch/retry_after.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ascii.h"

namespace {

// Past this many seconds every value means the same: far longer than anyone waits.
constexpr int64_t kSaturatedSeconds = int64_t{1} << 40;

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A run of exactly `digits` digits (any count when 0) as a number.
std::optional<int64_t> Number(std::string_view text, size_t digits = 0) {
  // Empty text fails here, since the loop below would otherwise pass it as 0.
  if (text.empty() || (digits != 0 && text.size() != digits)) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    // Growth stops at the cap, so a digit string of any length cannot overflow, while its
    // remaining characters are still checked. Thirteen nines already exceed 2^40 and come back as
    // exactly 2^40.
    if (value < kSaturatedSeconds) value = value * 10 + (c - '0');
  }
  return value < kSaturatedSeconds ? value : kSaturatedSeconds;
}

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

template <size_t N>
bool OneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words) {
    if (w == word) return true;
  }
  return false;
}

// 1 to 12, or 0 for no month name.
int MonthOf(std::string_view word) {
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == word) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // Division rounds toward zero; the shift by 399 makes it round down for negative years, which
  // keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The day within the March-based year, from 0: 6 November gives (153 * 8 + 2) / 5 + 6 - 1 = 250.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1994-11-06, 4 * 146097 + 144155 - 719468 = 9075.
  return era * 146097 + doe - 719468;
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int m) {
  static constexpr int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, as it indexes the table.
  return m == 2 && IsLeap(y) ? 29 : kLength[m - 1];
}

// Filled piece by piece while a date is read, so after a failed parse it may hold some of the
// fields and must not be used.
struct Parts {
  int64_t year = 0;
  int month = 0;
  int day = 0;
  int64_t seconds = 0;  // of the day
};

// "HH:MM:SS"; a leap second (60) is allowed as HTTP dates allow it.
bool TimeOfDay(std::string_view text, Parts& parts) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  const auto h = Number(text.substr(0, 2), 2);
  const auto m = Number(text.substr(3, 2), 2);
  const auto s = Number(text.substr(6, 2), 2);
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 60) return false;
  parts.seconds = *h * 3600 + *m * 60 + *s;
  return true;
}

// Runs of blanks count as one separator, and the words are views into text, which must outlive
// them.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The three date forms; false for anything else.
bool DateParts(std::string_view text, Parts& parts) {
  const std::vector<std::string_view> w = Words(text);
  if (w.size() == 6 && w[5] == "GMT" && w[0].size() > 1 && w[0].back() == ',') {
    const std::string_view dayName = w[0].substr(0, w[0].size() - 1);
    // Four characters are a three-letter day name and its comma.
    if (w[0].size() == 4 && OneOf(dayName, kDays)) {
      // Sun, 06 Nov 1994 08:49:37 GMT
      const auto day = Number(w[1], 2);
      const auto year = Number(w[3], 4);
      parts.month = MonthOf(w[2]);
      if (!day || !year || parts.month == 0) return false;
      parts.day = static_cast<int>(*day);
      parts.year = *year;
      return TimeOfDay(w[4], parts);
    }
    return false;
  }
  if (w.size() == 4 && w[3] == "GMT" && w[0].size() > 1 && w[0].back() == ',' &&
      OneOf(w[0].substr(0, w[0].size() - 1), kLongDays)) {
    // Sunday, 06-Nov-94 08:49:37 GMT
    const std::string_view date = w[1];
    if (date.size() != 9 || date[2] != '-' || date[6] != '-') return false;
    const auto day = Number(date.substr(0, 2), 2);
    const auto year = Number(date.substr(7, 2), 2);
    parts.month = MonthOf(date.substr(3, 3));
    if (!day || !year || parts.month == 0) return false;
    parts.day = static_cast<int>(*day);
    // Two digits: the nearer century, as mail and HTTP readers take it.
    parts.year = *year < 70 ? 2000 + *year : 1900 + *year;
    return TimeOfDay(w[2], parts);
  }
  // This form names no zone and pads a one-digit day with a second blank, which Words swallows;
  // hence a day of one or two digits.
  if (w.size() == 5 && OneOf(w[0], kDays)) {
    // Sun Nov  6 08:49:37 1994
    const auto day = w[2].size() <= 2 ? Number(w[2]) : std::nullopt;
    const auto year = Number(w[4], 4);
    parts.month = MonthOf(w[1]);
    if (!day || !year || parts.month == 0) return false;
    parts.day = static_cast<int>(*day);
    parts.year = *year;
    return TimeOfDay(w[3], parts);
  }
  return false;
}

}  // namespace

std::optional<int64_t> ParseHttpDate(std::string_view value) {
  value = Trim(value);
  Parts parts;
  if (!DateParts(value, parts)) return std::nullopt;
  // Checked only after DateParts has succeeded: the month is then 1 to 12, and the year is known
  // for 29 February.
  if (parts.day < 1 || parts.day > DaysInMonth(parts.year, parts.month)) return std::nullopt;
  // A leap second simply runs on: 23:59:60 gives the same number as 00:00:00 of the next day.
  return DaysFromCivil(parts.year, parts.month, parts.day) * 86400 + parts.seconds;
}

std::string FormatHttpDate(int64_t time) {
  // By hand rather than through strftime: the names must not follow the user's locale.
  int64_t days = time / 86400;
  int64_t seconds = time % 86400;
  // Times before 1970 leave a negative remainder: -1 becomes day -1, second 86399, which is
  // 23:59:59 on 31 December 1969.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  // 1970-01-01 was a Thursday, index 3 of kDays.
  const int64_t weekday = ((days % 7) + 7 + 3) % 7;
  // The civil date of a day number (the inverse of DaysFromCivil).
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days passed so far, so that dividing by 365 gives the year of the era:
  // (144155 - 98 + 3 - 0) / 365 = 394.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March as 0, so 8 is November, and 10 and 11 are January and February of
  // the next calendar year, which the year below makes up for.
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2);
  char text[64];
  // The table entries are string views, so each is copied into a std::string to give %s a
  // terminated text; the copies live until the call ends.
  std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02d:%02d:%02d GMT",
                std::string(kDays[static_cast<size_t>(weekday)]).c_str(), static_cast<int>(day),
                std::string(kMonths[static_cast<size_t>(month - 1)]).c_str(),
                static_cast<long long>(year), static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

std::optional<int64_t> ParseRetryAfter(std::string_view value, std::time_t now) {
  value = Trim(value);
  if (value.empty()) return std::nullopt;
  // A leading digit settles the form: "120" gives 120, while "120s" fails and is not tried as a
  // date.
  if (IsDigit(value.front())) return Number(value);
  const std::optional<int64_t> at = ParseHttpDate(value);
  if (!at) return std::nullopt;
  const int64_t wait = *at - static_cast<int64_t>(now);
  // A date already past means no wait, not a failure.
  return wait > 0 ? wait : 0;
}

std::optional<std::string_view> HeaderValue(std::string_view rawHeaders, std::string_view name) {
  size_t at = rawHeaders.find('\n');  // past the status line
  while (at != std::string_view::npos) {
    // On a last line without a newline the length comes out far too large, and substr cuts it at
    // the end of the text.
    const std::string_view line = rawHeaders.substr(at + 1, rawHeaders.find('\n', at + 1) - at - 1);
    // The size test guards the index, and the colon right after the name keeps a longer header
    // name with the same beginning from matching. The first match wins.
    if (line.size() > name.size() && line[name.size()] == ':' &&
        StartsWithIgnoringAsciiCase(line, name)) {
      return Trim(line.substr(name.size() + 1));
    }
    at = rawHeaders.find('\n', at + 1);
  }
  return std::nullopt;
}

std::optional<std::string_view> RetryAfterHeader(std::string_view rawHeaders) {
  return HeaderValue(rawHeaders, "Retry-After");
}
