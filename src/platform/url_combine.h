// Resolves a relative reference against an absolute base URL the way a browser does: dot
// segments removed, query and fragment of the reference passed through untouched. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest combined URL we hand out; anything longer is a failure.
inline constexpr size_t kMaxCombinedUrl = 1023;

// Combines base (an absolute URL: it must start with "scheme:") and relative into out.
// Tolerant of what real pages contain: blanks, '|', '{', non-ASCII bytes and the like are
// kept as they are, never rejected or re-encoded. Blanks and control bytes before the
// reference (and after it, when it has no query or fragment) are ignored, as a browser does.
// Everything from the reference's first '?' or '#' on is copied verbatim.
// A relative "http:g" on an http base is read as "g" (the lenient reading browsers use).
// Returns false, with out emptied, when base has no scheme or the result would be longer
// than kMaxCombinedUrl characters.
[[nodiscard]] bool CombineUrl(std::string_view base, std::string_view relative, std::string& out);

// The path with its "." and ".." segments removed; ".." never climbs above the start of the
// path, so "/../../g" gives "/g".
std::string RemoveDotSegments(std::string_view path);

// The text with its %XX escapes (two hexadecimal digits, anywhere in the URL) replaced by the
// bytes they encode; a '%' without two hex digits and '+' stay. The input unchanged when the
// result would be longer than 1022 characters. Never fails.
std::string UnescapeUrl(const std::string& text);

// The byte of the %XX escape that starts at text[at], or -1 when none does ('%' and two
// hexadecimal digits of either case).
int EscapedByteAt(std::string_view text, size_t at);

// Appends the byte as an escape: '%' and two upper-case hexadecimal digits.
void AppendEscape(std::string& out, unsigned char byte);
