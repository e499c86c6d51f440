// The window-free rules of the property pages: the sample-URL parsing and the URL cleaning of the
// source pages and the local-source defaults (the values' limits are settings/field_checks.h).
// The desktop pages and the command line both call these, so both refuse and accept alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "settings/session_settings.h"
#include "settings/field_checks.h"

// ---- Image Path page: the sample URL of a numbered series ----

// What a sample URL gives the Image Path page.
struct ImageUrlParse {
  // The sample with its digit run replaced by one "%d" or "%0Nd" conversion and each of its own
  // '%' characters written "%%", so FormatImageUrl(format, first) gives the sample back.
  std::string format;
  // The sample with each digit of the run replaced by '?' (as typed: no escape decoded).
  std::string templateUrl;
  int32_t first = 0;    // the run's value; also the last number right after parsing
  int32_t largest = 0;  // the largest number the format writes: 999 for one digit, else n nines
};

// At most this many digits form the series number; digits before them stay in the prefix.
inline constexpr size_t kMaxImageDigits = 8;

// Parses an http or https sample URL (scheme in any case). The number is the last run of digits
// before the end of the last path segment (the backward search stops at '/', ':' or '\'), at
// most kMaxImageDigits of it. The two hex digits of a %XX escape are part of the escaped
// character, never of the number. False, with everything empty and 0, when there is no such run.
[[nodiscard]] bool ParseImageUrl(const std::string& url, ImageUrlParse& out);

// The up-down control's rule for the last number: raised to first, lowered to largest.
int32_t ClampImageLast(int64_t wanted, int32_t first, int32_t largest);

// The highest last number a series from first may take: the largest number its format writes,
// lowered so that the series holds no more than limit entries (one queue entry per number is
// built at once). Both front ends keep the last number at or below it.
int32_t ImageLastCeiling(int32_t first, int32_t largest, size_t limit = MaxQueuedEntries);

// ---- the source pages' OK: URL cleaning ----

// Both source pages, before their cleaning, on a URL typed or handed in: carriage returns, line
// feeds and tabs removed and blanks trimmed; a login written into it taken out as the clipboard
// rule splits it (TakeUrlLogin) and moved into user and password, unless a user name is given
// already: that one wins, with its own password. Then the part from the first '#' on is cut off:
// a session fetches documents, not places in them. The URL never keeps the login.
void SplitSourceUrl(std::string& url, std::string& user, std::string& password);

// Html Path page: carriage returns, line feeds and tabs removed, blanks trimmed at both ends,
// %XX escapes decoded.
std::string CleanHtmlUrl(const std::string& url);

// Image Path page, the template: as above up to the trimming; then "%20" becomes " ", "%7E" and
// "%7e" become "~", and "%25" becomes "%", in that order. No other escape is decoded.
std::string CleanImageTemplate(const std::string& templateUrl);

// ---- Target Path page: local sources ----

// A start URL that names the local file system: it begins with "file:", or is longer than two
// characters with ':' as its second one (a drive letter).
bool IsLocalSourceUrl(std::string_view url);

// Level 3, source path appended, images not in the parent path, and neither "prevent outside"
// rule: the page's values for a local source (the caller decides when they apply).
void ApplyLocalSourceDefaults(SessionSettings& settings);
