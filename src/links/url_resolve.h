// Turning a link found on a page into an absolute URL.
#pragma once

#include <string>

#include "platform/url_combine.h"  // UnescapeUrl

// The absolute URL of a link found on the page at pageUrl; empty when there is no link to
// follow (empty, fragment-only or script links, unusable page URLs, combiner failures).
std::string ResolveLink(const std::string& pageUrl, const std::string& link);
