// The one wildcard dialect of the program ('*', '?', '[...]' classes; a pattern matches every
// text that begins with a match of it), ';'-separated lists of patterns and of extensions, and
// the two small path helpers the writer, the mapping and the frame share. Stateless.
#pragma once

#include <string>
#include <string_view>

// Byte-wise, case-sensitive. Both arguments end at their first NUL, as C strings do.
[[nodiscard]] bool WildcardMatch(std::string_view text, std::string_view pattern);

// True when some item of the ';'-list matches the text; both are lower-cased first (ASCII A-Z
// only; bytes of 0x80 and above stay as they are). An empty item matches every text.
[[nodiscard]] bool MatchFilterList(std::string text, std::string list);

// Removes and returns the first item of the list up to the separator (the separator goes too);
// without a separator the whole list is returned and the list left empty.
std::string TakeListItem(std::string& list, char separator);

// 1 when the URL's extension (after the last '/', cut at '?' and '#', after the last '.') is an
// item of the ';'-list (both lower-cased), 0 when it is not, whenNoExtension when there is no '.'.
[[nodiscard]] int HasListedExtension(std::string_view url, std::string_view list,
                                     int whenNoExtension);

// The fixed list of extensions that mark a URL as a page (to scan) rather than a file; used with
// whenNoExtension 1, so a URL whose last segment has no '.' counts as a page too.
inline constexpr const char* PageExtensions =
    "htm;html;shtml;cgi;asp;aspx;jsp;sj;page;pl;php;php3;ph3;cfm;/;com";

// Creates every level of a '\'- (or, where the native separator is '/', also '/'-) separated
// folder path. 0 when the folder exists afterwards, -31 when it does not, -100 when the path has
// 3 characters or fewer. The root (or a bare drive) is never created.
int CreateFolderPath(const std::string& path);

// True when a file or folder exists at the path ('\' or '/' separated).
[[nodiscard]] bool FileExists(const std::string& path);

// ASCII-only lower-casing: A-Z become a-z, every other byte stays.
std::string AsciiLower(std::string text);
