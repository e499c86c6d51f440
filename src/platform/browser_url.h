// Which texts the program hands to the web browser. The queue's URLs come from pages the program
// does not trust: a "file:" URL, a "javascript:" text or a scheme with a registered handler would
// have the desktop open a local file or start another program on a page's word.
#pragma once

#include <string_view>

// True only for an http or https URL with a server ("scheme://server..."); the scheme is
// compared without regard to case.
[[nodiscard]] bool IsBrowserUrl(std::string_view url);
