// fuzz-links: core
// fuzz-dict: url
// ParseImageUrl on any sample URL: the number it finds is the one a plain backward search finds
// (the last run of digits of the last path segment, at most eight, no digit of a %XX escape);
// applying the format to the first number gives the sample back, and to any number of the range
// the sample with that number in place of the run; every '%' of the format is either the one
// conversion or a doubled '%'; the template is the sample with the run's digits as '?'.
//
// Input: the whole input is the sample URL.
#include <cstdio>
#include <string>
#include <vector>

#include "core/scan_setup.h"
#include "core/session.h"
#include "fuzz_check.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

struct Run {
  bool found = false;
  size_t begin = 0;
  size_t end = 0;
};

// The digit run the sample's number is taken from, by the plain rules.
Run ReferenceRun(const std::string& url) {
  Run run;
  std::string lowered;
  for (const char c : url) lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (lowered.rfind("http://", 0) != 0 && lowered.rfind("https://", 0) != 0) return run;
  // The two characters after the '%' of an escape, read left to right.
  std::vector<bool> escaped(url.size(), false);
  for (size_t i = 0; i + 2 < url.size(); ++i) {
    if (url[i] == '%' && IsHex(url[i + 1]) && IsHex(url[i + 2])) {
      escaped[i + 1] = escaped[i + 2] = true;
      i += 2;
    }
  }
  for (size_t i = url.size(); i-- > 0;) {
    if (IsDigit(url[i]) && !escaped[i]) {
      run.found = true;
      run.end = i + 1;
      run.begin = i + 1;
      while (run.begin > 0 && run.end - run.begin < 8 && IsDigit(url[run.begin - 1]) &&
             !escaped[run.begin - 1]) {
        --run.begin;
      }
      return run;
    }
    if (url[i] == '/' || url[i] == ':' || url[i] == '\\') return run;
  }
  return run;
}

// Each '%' of the format either doubled or the one conversion ("%d" or "%0Nd").
bool FormatIsSafe(const std::string& format, size_t& conversions) {
  conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    if (j < format.size() && format[j] == '0') {
      ++j;
      while (j < format.size() && IsDigit(format[j])) ++j;
    }
    if (j >= format.size() || format[j] != 'd') return false;
    ++conversions;
    i = j;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(fuzz::AsView(data, size));
  ImageUrlParse parse;
  const bool ok = ParseImageUrl(url, parse);
  const Run run = ReferenceRun(url);
  FUZZ_CHECK(ok == run.found, "url", url, "parsed", ok);
  if (!ok) {
    FUZZ_CHECK(
        parse.format.empty() && parse.templateUrl.empty() && parse.first == 0 && parse.largest == 0,
        "url", url);
    return 0;
  }

  const size_t digits = run.end - run.begin;
  const std::string prefix = url.substr(0, run.begin);
  const std::string suffix = url.substr(run.end);
  const int32_t value = std::stoi(url.substr(run.begin, digits));
  int32_t largest = 999;
  if (digits > 1) {
    largest = 0;
    for (size_t k = 0; k < digits; ++k) largest = largest * 10 + 9;
  }
  FUZZ_CHECK(parse.first == value && parse.largest == largest, "url", url, "first", parse.first,
             "expected first", value, "largest", parse.largest);
  FUZZ_CHECK(parse.templateUrl == prefix + std::string(digits, '?') + suffix, "url", url,
             "template", parse.templateUrl);

  size_t conversions = 0;
  FUZZ_CHECK(FormatIsSafe(parse.format, conversions) && conversions == 1, "url", url, "format",
             parse.format);
  const std::string back = FormatImageUrl(parse.format, parse.first);
  FUZZ_CHECK(back == url, "url", url, "format", parse.format, "formatted", back);

  // A few numbers of the range: each in the run's place, zero-padded to the run's width.
  for (const int32_t n : {value, value + 1, (value + largest) / 2, largest}) {
    if (n < value || n > largest) continue;
    char number[16];
    std::snprintf(number, sizeof number, "%0*d", digits > 1 ? static_cast<int>(digits) : 1, n);
    const std::string formatted = FormatImageUrl(parse.format, n);
    FUZZ_CHECK(formatted == prefix + number + suffix, "url", url, "format", parse.format, "n", n,
               "formatted", formatted);
  }
  return 0;
}
