// Turning a link found on a page into an absolute URL.
#pragma once

#include <string>
#include <string_view>

#include "platform/url_combine.h"  // UnescapeUrl

// The absolute URL of a link found on the page at pageUrl, in the form LinkToAdmit gives; empty
// when there is no link to follow (empty, fragment-only or script links, unusable page URLs,
// combiner failures).
std::string ResolveLink(const std::string& pageUrl, const std::string& link);

// ResolveLink for a page's requisites and for link conversion: only a "javascript:" link is
// refused, not every link naming the word (a site's "framework_javascript_compat.js" is a file
// like any other); and only http, https and file URLs come out (no inline "data:" image).
std::string ResolveRequisiteLink(const std::string& pageUrl, const std::string& link);

// A found URL as the session takes it in: cut before its first '#' (the fragment names a place in
// the document, never another document) and without a login written in front of its host. The
// queue, the known set, the log, the local name and the request all see this one form, so one
// document is one entry and no password found on a page is kept anywhere.
std::string LinkToAdmit(std::string url);

// A path (or path with query) in the one form the outside-URL rule compares: blanks, control
// bytes and bytes above 0x7E written as %XX (as the request line carries them), the hex digits
// of every escape upper-cased, and escapes of unreserved characters (letters, digits, '-', '.',
// '_', '~') decoded. A '/' is never made or removed, so folders cut from either form agree.
std::string CanonicalUrlPath(std::string_view path);
