// What the clipboard listener makes of a copied text: a URL for a new HTML Scan or Image Scan,
// with any login written into it taken out, or nothing. Window-free and stateless.
#pragma once

#include <string>
#include <string_view>

enum class ClipboardScan { None, Html, Image };

struct ClipboardClassification {
  ClipboardScan scan = ClipboardScan::None;
  std::string url;       // the cleaned text, without the login; empty for None
  std::string userName;  // empty when the URL carries no login
  std::string password;
};

// Cleans the text ("&amp;" becomes "&"; CR, LF and tab go; white space trimmed), puts "http://"
// before a text beginning with "www", takes a login out of an http or https URL (the user name up
// to the first '.' or ':' after "//", the password from there to the first '@'), then decides
// by the extension of its last segment: one of PageExtensions opens an HTML Scan, one of
// fileExtensions an Image Scan; otherwise an http or https URL opens an HTML Scan. The "www" and
// scheme tests before the decision are case-sensitive; the decision looks at the text cut at its
// query and fragment and lower-cased.
[[nodiscard]] ClipboardClassification ClassifyClipboardText(std::string_view text,
                                                            std::string_view fileExtensions);

// A login written into a URL's authority ("scheme://user:password@host/..."), taken out the way
// the clipboard rule above splits it: the user name is the text before the '@' up to its first
// '.' or ':', the password the rest after that character (empty when there is none). Only an '@'
// before the end of the host counts (the last one there, so nothing of the login is left), so a
// '@' in the path or query is no login. The URL keeps everything else. False, with url, user and
// password unchanged, when the URL carries no login.
bool TakeUrlLogin(std::string& url, std::string& user, std::string& password);
