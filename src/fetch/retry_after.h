// The value of a Retry-After answer header: a number of seconds or an HTTP date, read as the
// seconds to wait from now.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The longest wait a server may ask for and still be waited for; a longer one is not honoured.
inline constexpr int64_t kMaxRetryAfterSeconds = 120;

// The seconds a Retry-After value asks to wait, counted from now: "120", or a date in any of the
// three forms HTTP allows ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994"); a date already past gives 0. Empty for anything else. Very large
// numbers saturate rather than wrap.
std::optional<int64_t> ParseRetryAfter(std::string_view value, std::time_t now);

// Seconds since 1970 (UTC) of an HTTP date in any of the three forms above; empty for anything
// else.
std::optional<int64_t> ParseHttpDate(std::string_view value);

// The time as HTTP writes dates: "Sun, 06 Nov 1994 08:49:37 GMT", names in English.
std::string FormatHttpDate(int64_t time);

// The value of the first header line of that name (any case) in a raw header block, blanks
// trimmed; empty when there is none.
std::optional<std::string_view> HeaderValue(std::string_view rawHeaders, std::string_view name);

// The value of the first Retry-After line of a raw header block ("Status\r\nName: value\r\n...");
// empty when there is none.
std::optional<std::string_view> RetryAfterHeader(std::string_view rawHeaders);
