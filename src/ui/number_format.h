// Numbers and times as the two list views show them: counts with the user's digit grouping,
// byte sizes in the short form with a unit, and the time of day of a log record. These need
// wxBase only, so they run without a display.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The count in decimal with the user's grouping separator between groups of three digits, no
// decimals. The separator is read from the user's locale on the first call and kept for the
// run; the C locale has none, and then the digits stand ungrouped.
std::string FormatCount(int64_t value);
// The same with the separator given (empty: no grouping).
std::string FormatCount(int64_t value, std::string_view groupSeparator);
// The user's grouping separator as FormatCount uses it.
const std::string& UserGroupSeparator();

// The short size text: "N bytes" under 1024, else a number of three significant digits, cut
// rather than rounded, in KB, MB, GB, TB, PB or EB (powers of 1024): "1.30 KB", "22.9 KB",
// "999 KB"; a value that would need four digits in its unit goes to the next one ("0.97 MB").
// The decimal separator is the user's (read once, like the grouping separator).
std::string FormatByteSize(uint64_t bytes);
// The same with the decimal separator given.
std::string FormatByteSize(uint64_t bytes, std::string_view decimalSeparator);
// The user's decimal separator as FormatByteSize uses it.
const std::string& UserDecimalSeparator();

// The local time of day of a calendar time in the user's form ("%X").
std::string FormatLogTime(std::time_t time);
