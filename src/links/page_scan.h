// Page scanning: walks a fetched HTML page tag by tag with plain text matching, takes one
// URL-bearing attribute from each tag of interest and offers the resolved link for admission.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CDownloadItem;
class CSession;

// Scans the body of the fetched item when it is a page that looks like HTML, offering every
// link found to AddLink (and, per the session's SpecialTrick, numbered and script links).
// Leaves the item in ItemDone whenever the body was examined; the pipeline always goes on to
// saving afterwards. A stop request of the session (m_bStop) ends the scan at the next link.
// Links resolve against baseUrl, where a redirected page really is, or else the item's URL.
// With FetchRequisites, what the page needs to show is offered first (AddRequisite), and an entry
// queued as a style sheet is read for its url()s and @imports instead of as a page.
void ScanPage(CDownloadItem& item, CSession& session, std::string_view body,
              const std::string& baseUrl = std::string());

// The page text of a body: everything before its first NUL byte.
std::string_view PageText(std::string_view body);

// True when the first 200 characters of the page text name it HTML ("<html", "<HTML" or
// "<!DOCTYPE ", case-sensitive).
bool LooksLikeHtml(std::string_view pageText);

// The next tag of interest at or after start in the page text (already cut at its first NUL):
// tag gets the text after its '<' up to and including its '>', end the index of that '>',
// value the first listed attribute's value (possibly empty). False when no further tag of
// interest is closed by a '>'. Linear in the part of the text it passes over.
bool FindNextTag(std::string_view text, size_t start, std::string& value, std::string& tag,
                 size_t& end);

// SpecialTrick 1: how many numbered candidates a link on this page expands to (52 to 402,
// decided by "052.", "102.", "202.", "302." in the page). Depends on the page only.
int NumberedLinkCount(std::string_view pageText);

// SpecialTrick 1: offers the link with every "001." replaced by 000. to (count - 1)., each with
// an empty tag text.
void AddNumberedLinks(CDownloadItem& item, CSession& session, int count, const std::string& link);
void AddNumberedLinks(CDownloadItem& item, CSession& session, std::string_view pageText,
                      const std::string& link);

// SpecialTrick 2: decodes the first script-hidden link (return lD('...')) of the page. False
// when the page holds none; true with a possibly empty link otherwise.
bool DecodeScriptLink(std::string_view pageText, std::string& link);
