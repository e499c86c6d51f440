/*
 * Turns a raw start URL and login into the cleaned StartSource of a session, then fits the
 * session's settings to it. CleanStartSource drives the first part: SplitSourceUrl trims the URL
 * and separates the login, then an Image Scan's URL goes through ParseImageUrl and
 * CleanImageTemplate, any other through CleanHtmlUrl. SetUpNewSession works on that result. The
 * image format has the form FormatImageUrl expects, so the two must agree on how '%' is doubled.
 */
#include "core/scan_setup.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/text_replace.h"
#include "platform/url_combine.h"
#include "settings/clipboard_rules.h"
#include "settings/site_overrides.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Marks the two hex digits of every %XX escape, read left to right as UnescapeUrl reads them.
std::vector<bool> EscapeDigits(const std::string& url) {
  std::vector<bool> marked(url.size(), false);
  for (size_t i = 0; i < url.size(); ++i) {
    if (EscapedByteAt(url, i) >= 0) {
      marked[i + 1] = marked[i + 2] = true;
      // With the loop's own step this passes the whole escape, so in "%2541" only the 25 is marked
      // and the 41 stays an ordinary number.
      i += 2;
    }
  }
  return marked;
}

// Literal text for the image format: its '%' must not read as a conversion.
void AppendLiteral(std::string& format, std::string_view text) {
  for (const char c : text) {
    if (c == '%') format += '%';
    format += c;
  }
}

// Carriage returns, line feeds and tabs removed, then white space trimmed at both ends.
std::string StripAndTrim(const std::string& url) {
  std::string out;
  out.reserve(url.size());
  for (const char c : url) {
    if (c != '\r' && c != '\n' && c != '\t') out += c;
  }
  constexpr const char* kSpace = " \t\n\v\f\r";
  const size_t begin = out.find_first_not_of(kSpace);
  // Nothing but white space is left; substr would throw on npos.
  if (begin == std::string::npos) return std::string();
  const size_t end = out.find_last_not_of(kSpace);
  return out.substr(begin, end - begin + 1);
}

}  // namespace

bool ParseImageUrl(const std::string& url, ImageUrlParse& out) {
  out = ImageUrlParse{};
  if (!StartsWithIgnoringAsciiCase(url, "http://") && !StartsWithIgnoringAsciiCase(url, "https://"))
    return false;

  const std::vector<bool> inEscape = EscapeDigits(url);
  auto numberDigit = [&](size_t i) { return IsDigit(url[i]) && !inEscape[i]; };

  // Backwards to the last digit of the last path segment.
  size_t end = url.size();
  // Digits of an escape are passed over: in "pic7%20.jpg" the number is 7, not 20.
  while (end > 0 && !numberDigit(end - 1)) {
    const char c = url[end - 1];
    if (c == '/' || c == ':' || c == '\\') return false;
    --end;
  }
  if (end == 0) return false;
  // Digits beyond the cap stay in the prefix as literal text. The int32_t sums below hold nine
  // digits at most, which bounds kMaxImageDigits.
  size_t begin = end;
  while (begin > 0 && end - begin < kMaxImageDigits && numberDigit(begin - 1)) --begin;

  const size_t digits = end - begin;
  const std::string_view prefix = std::string_view(url).substr(0, begin);
  const std::string_view suffix = std::string_view(url).substr(end);

  AppendLiteral(out.format, prefix);
  out.format += digits == 1 ? std::string("%d") : "%0" + std::to_string(digits) + "d";
  AppendLiteral(out.format, suffix);

  out.templateUrl.reserve(url.size());
  out.templateUrl.append(prefix);
  out.templateUrl.append(digits, '?');
  out.templateUrl.append(suffix);

  int32_t value = 0;
  int32_t largest = 0;
  for (size_t i = begin; i < end; ++i) {
    value = value * 10 + (url[i] - '0');
    largest = largest * 10 + 9;
  }
  out.first = value;
  // A single digit is not padded, so its numbers may grow wider; a longer run stops at all nines
  // to keep its width.
  out.largest = digits == 1 ? 999 : largest;
  return true;
}

int32_t ClampImageLast(int64_t wanted, int32_t first, int32_t largest) {
  if (wanted < first) return first;
  if (wanted > largest) return largest;
  return static_cast<int32_t>(wanted);
}

int32_t ImageLastCeiling(int32_t first, int32_t largest, size_t limit) {
  if (largest <= first) return first;
  // At least one entry counts, so a limit of 0 still gives first. With first 5 and limit 10 the
  // ceiling is 14, unless largest is lower.
  const int64_t entries = static_cast<int64_t>(std::min<size_t>(limit, INT32_MAX));
  const int64_t highest = static_cast<int64_t>(first) + std::max<int64_t>(entries, 1) - 1;
  return highest < largest ? static_cast<int32_t>(highest) : largest;
}

void SplitSourceUrl(std::string& url, std::string& user, std::string& password) {
  url = StripAndTrim(url);
  std::string urlUser, urlPassword;
  // The call comes first in the condition so that it runs even when a user was passed in. A passed
  // user wins and keeps its password.
  if (TakeUrlLogin(url, urlUser, urlPassword) && user.empty()) {
    user = std::move(urlUser);
    password = std::move(urlPassword);
  }
  const size_t hash = url.find('#');
  if (hash != std::string::npos) url.resize(hash);
}

std::string CleanHtmlUrl(const std::string& url) { return UnescapeUrl(StripAndTrim(url)); }

std::string CleanImageTemplate(const std::string& templateUrl) {
  std::string out = StripAndTrim(templateUrl);
  ReplaceAll(out, "%20", " ");
  ReplaceAll(out, "%7E", "~");
  ReplaceAll(out, "%7e", "~");
  // Must come last: "%2520" becomes "%20" and stays so, where an earlier turn would let it end as
  // a space.
  ReplaceAll(out, "%25", "%");
  return out;
}

bool IsLocalSourceUrl(std::string_view url) {
  return url.substr(0, 5) == "file:" || (url.size() > 2 && url[1] == ':');
}

void ApplyLocalSourceDefaults(SessionSettings& settings) {
  settings.DownloadLevel = 3;
  settings.AppendSourcePath = true;
  settings.AppendParentPath = false;
  settings.PreventOutsideURL = false;
  settings.PreventOutsideDomain = false;
}

StartSource CleanStartSource(int32_t type, std::string url, std::string user,
                             std::string password) {
  StartSource source;
  source.type = type;
  SplitSourceUrl(url, user, password);
  if (type == SessionImageScan) {
    ImageUrlParse parse;
    (void)ParseImageUrl(url, parse);  // a sample without a number leaves all empty
    // When parsing fails this is empty and only imageUrl holds the address, which SetUpNewSession
    // then falls back on.
    source.url = CleanImageTemplate(parse.templateUrl);
    source.imageUrl = std::move(url);
    source.imageFormat = std::move(parse.format);
    source.imageFirst = parse.first;
  } else {
    source.url = CleanHtmlUrl(url);
  }
  source.user = std::move(user);
  source.password = std::move(password);
  return source;
}

bool SetUpNewSession(SessionSettings& settings, GlobalSettings& globals,
                     const StartSource& source) {
  int flag = 1;
  ApplySiteOverrides(settings, globals, source.url, flag);
  // Runs after the overrides, so for a local source these defaults replace what they set.
  if (flag == 1) {
    const std::string& where = source.url.empty() ? source.imageUrl : source.url;
    if (IsLocalSourceUrl(where)) ApplyLocalSourceDefaults(settings);
  }
  return flag == 0;
}
