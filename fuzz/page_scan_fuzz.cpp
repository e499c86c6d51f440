// fuzz-links: links
// fuzz-dict: page
// ScanPage with every SpecialTrick, against a slow scanner of the plain rules kept here: the
// session's queue ends up holding exactly the links the reference offers, in its order, each of
// them non-empty and either a ResolveLink result of a tag's value (or of the decoded script
// link) or a numbered candidate made from one. Nothing after the first NUL of the body is used:
// the same body with other text after its NUL fills the queue alike. The body is handed over in
// a buffer of exactly its size, so any read past its end shows under ASan.
//
// With FetchRequisites (bit 6), the requisites come first, at the page's own level: each
// requisite span the link finder reports, resolved, once, in its order, with its kind; the spans
// lie inside the page text in order; the links of the tag tables follow exactly as without it.
//
// Input: one byte of settings (bits 0-1 SpecialTrick 0-3, bit 5 SpecialTrick 7 instead, which
// means nothing to the scanner; bits 2-4 choose the page's URL; bit 6 FetchRequisites), then the
// body.
#include <cstdio>
#include <string>
#include <vector>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "fuzz_check.h"
#include "links/link_spans.h"
#include "links/page_scan.h"
#include "links/url_resolve.h"
#include "settings/filters.h"

namespace {

struct PageChoice {
  const char* url;
  bool bFile;
};

// Pages of each scheme the resolver knows, one it refuses, one with a port, and two items that
// are not scanned at all (a file URL and an entry queued as a file).
const PageChoice kPages[8] = {
    {"http://h/dir/index.html", false},   {"http://h:8080/a/b/", false},
    {"https://h/x/list.php?id=1", false}, {"file:///tmp/site/index.htm", false},
    {"ftp://h/x/index.html", false},      {"http://h/a/pic.jpg", false},
    {"http://[::1]:81/dir/page", false},  {"http://h/dir/index.html", true},
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool PrefixNoCase(const std::string& text, size_t at, const char* entry) {
  for (size_t k = 0; entry[k] != '\0'; ++k) {
    if (at + k >= text.size() || Lower(text[at + k]) != entry[k]) return false;
  }
  return true;
}

const char* const kTags[] = {"<a",     "<img",   "<area",   "<embed", "<option",
                             "<table", "<frame", "<iframe", "<td"};
const char* const kAttributes[] = {" data-src=", " src=", " href=", " value=", " background="};

// The next tag of interest from start, step by step as the rules read.
bool ReferenceNextTag(const std::string& text, size_t start, std::string& value, size_t& end) {
  size_t open = text.find('<', start);
  for (;;) {
    if (open == std::string::npos) return false;
    bool matched = false;
    for (const char* tag : kTags) {
      if (PrefixNoCase(text, open, tag)) {
        matched = true;
        break;
      }
    }
    if (matched) break;
    open = text.find('<', open + 1);
  }
  const size_t close = text.find('>', open);
  if (close == std::string::npos) return false;
  end = close;
  value.clear();
  const std::string tag = text.substr(open + 1, close - open);
  size_t blank = std::string::npos;
  for (size_t i = 0; i < tag.size() && blank == std::string::npos; ++i) {
    if (tag[i] != ' ') continue;
    for (const char* attribute : kAttributes) {
      if (PrefixNoCase(tag, i, attribute)) {
        blank = i;
        break;
      }
    }
  }
  if (blank == std::string::npos) return true;
  const size_t equals = tag.find('=', blank);
  if (tag.size() < equals + 3) return true;
  char terminator = ' ';
  size_t from = equals + 1;
  if (tag[equals + 1] == '\'' || tag[equals + 1] == '"') {
    terminator = tag[equals + 1];
    from = equals + 2;
  }
  size_t to = tag.find(terminator, from);
  if (to == std::string::npos) to = tag.find('>', equals);
  value = tag.substr(from, to - from);
  return true;
}

// An occurrence at an index greater than 0 (one at the very start does not count, a later one
// does).
bool FoundAfterStart(const std::string& text, const char* what) {
  return text.find(what, 1) != std::string::npos;
}

int ReferenceCount(const std::string& text) {
  int count = 52;
  if (FoundAfterStart(text, "052.")) count = 102;
  if (FoundAfterStart(text, "102.")) count = 202;
  if (FoundAfterStart(text, "202.")) count = 302;
  if (FoundAfterStart(text, "302.")) count = 402;
  return count;
}

bool ReferenceScriptLink(const std::string& text, std::string& link) {
  link.clear();
  const size_t call = text.find("return lD(");
  if (call == std::string::npos || call == 0) return false;
  const size_t from = call + 11;
  if (from > text.size()) return false;
  const size_t quote = text.find('\'', from);
  if (quote == std::string::npos) return false;
  const std::string encoded = text.substr(from, quote - from);
  if (encoded.empty()) return true;
  const int shift = static_cast<signed char>(encoded.back()) - '0';
  for (size_t i = 0; i + 1 < encoded.size(); ++i) {
    link += static_cast<char>((static_cast<unsigned char>(encoded[i]) - shift) & 0xFF);
  }
  return true;
}

// Every link the scanner offers for admission, in order; empty ones included (AddLink refuses
// them), so the check below also sees that none of them reaches the queue.
std::vector<std::string> ReferenceOffers(const std::string& pageUrl, const std::string& text,
                                         int mode) {
  std::vector<std::string> offers;
  if (text.substr(0, 200).find("<html") == std::string::npos &&
      text.substr(0, 200).find("<HTML") == std::string::npos &&
      text.substr(0, 200).find("<!DOCTYPE ") == std::string::npos) {
    return offers;
  }
  std::string value;
  size_t start = 0;
  size_t end = 0;
  while (ReferenceNextTag(text, start, value, end)) {
    const std::string link = ResolveLink(pageUrl, value);
    offers.push_back(link);
    if (mode == 1 && FoundAfterStart(link, "001.")) {
      const int count = ReferenceCount(text);
      for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d.", i);
        std::string candidate = link;
        for (size_t at = candidate.find("001."); at != std::string::npos;
             at = candidate.find("001.", at + 4)) {
          candidate.replace(at, 4, number);
        }
        offers.push_back(candidate);
      }
    }
    start = end;
  }
  std::string decoded;
  if (mode == 2 && ReferenceScriptLink(text, decoded))
    offers.push_back(ResolveLink(pageUrl, decoded));
  return offers;
}

struct Scan {
  std::vector<std::string> queue;
  std::vector<std::string> requisites;  // "url kind"
  bool html = false;
  bool noSave = false;
  ItemState state = ItemWaiting;
};

Scan RunScan(const PageChoice& page, int32_t trick, std::string_view body, bool requisites) {
  CRefHolder<CSession> session = CRefHolder<CSession>::Adopt(new CSession());
  SessionSettings settings;
  settings.DownloadLevel = 100;
  settings.PreventRepeating = false;
  settings.SpecialTrick = trick;
  settings.FetchRequisites = requisites;
  session->CopySettings(SessionHtmlScan, settings, nullptr);
  CDownloadItem item;
  item.Init(*session, page.url, std::string(), page.bFile, 1);
  ScanPage(item, *session, body);
  Scan scan;
  CSession::Guard queue(session->m_csQueue);
  for (const CDownloadItem* entry : session->m_queue) {
    if (entry->m_nRequisite != RequisiteKind::None) {
      FUZZ_CHECK(requisites && entry->m_nLevel == 1 && entry->m_bFile, "url", entry->m_strUrl);
      scan.requisites.push_back(entry->m_strUrl + " " +
                                std::to_string(static_cast<int>(entry->m_nRequisite)));
      continue;
    }
    FUZZ_CHECK(entry->m_strReferer == page.url && entry->m_nLevel == 2, "url", entry->m_strUrl);
    // One copy of the page's URL for all its links.
    FUZZ_CHECK(entry->m_strReferer.SharesWith(session->m_queue.front()->m_strReferer), "url",
               entry->m_strUrl);
    scan.queue.push_back(entry->m_strUrl);
  }
  scan.html = item.m_bHtml;
  scan.noSave = item.m_bNoSave;
  scan.state = item.m_nState;
  return scan;
}

// Admission with the settings above: pages and files of a listed extension are queued.
bool Admitted(const std::string& url) {
  if (url.empty() || url.size() > MaxUrlBytes) return false;
  return HasListedExtension(url, PageExtensions, 1) == 1 ||
         HasListedExtension(url, SessionSettings().FileExtensions.Get(), 0) == 1;
}

// The requisites the scanner must queue: every requisite span's link, first time only.
std::vector<std::string> ExpectedRequisites(const std::string& pageUrl, const std::string& text) {
  std::vector<std::string> expected;
  std::vector<std::string> seen;
  size_t previous = 0;
  for (const LinkSpan& span : FindHtmlLinkSpans(text)) {
    FUZZ_CHECK(previous <= span.begin && span.begin < span.end && span.end <= text.size(), "text",
               text);
    previous = span.end;
    if (span.role != LinkRole::Requisite) continue;
    const std::string link =
        ResolveRequisiteLink(pageUrl, text.substr(span.begin, span.end - span.begin));
    if (link.empty() || link.size() > MaxUrlBytes) continue;
    bool known = false;
    for (const std::string& url : seen) known = known || url == link;
    if (known) continue;
    seen.push_back(link);
    expected.push_back(link + " " +
                       std::to_string(static_cast<int>(RefineRequisiteKind(span.kind, link))));
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const int32_t trick = (flags & 0x20) ? 7 : (flags & 3);
  const int mode = trick <= 3 ? trick : 0;
  const PageChoice& page = kPages[(flags >> 2) & 7];
  // The body as libFuzzer hands it over: its last byte is the buffer's last.
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text(body.substr(0, body.find('\0')));

  const bool requisites = (flags & 0x40) != 0;
  const Scan scan = RunScan(page, trick, body, requisites);
  const bool scanned = !page.bFile && HasListedExtension(page.url, PageExtensions, 1) != 0;
  std::vector<std::string> expected;
  if (scanned) {
    for (const std::string& offer : ReferenceOffers(page.url, text, mode)) {
      if (Admitted(offer)) expected.push_back(offer);
    }
  }
  for (const std::string& url : scan.queue) FUZZ_CHECK(!url.empty(), "page", page.url);
  const bool html = scanned && (text.substr(0, 200).find("<html") != std::string::npos ||
                                text.substr(0, 200).find("<HTML") != std::string::npos ||
                                text.substr(0, 200).find("<!DOCTYPE ") != std::string::npos);
  const std::vector<std::string> expectedRequisites =
      requisites && html ? ExpectedRequisites(page.url, text) : std::vector<std::string>();
  FUZZ_CHECK(scan.requisites == expectedRequisites, "page", page.url, "text", text, "queued",
             scan.requisites.size(), "expected", expectedRequisites.size());
  FUZZ_CHECK(scan.queue == expected, "page", page.url, "mode", mode, "text", text, "queued",
             scan.queue.size(), "expected", expected.size(), "first difference", [&] {
               size_t i = 0;
               while (i < scan.queue.size() && i < expected.size() && scan.queue[i] == expected[i])
                 ++i;
               return (i < scan.queue.size() ? scan.queue[i] : std::string("<end>")) + " / " +
                      (i < expected.size() ? expected[i] : std::string("<end>"));
             }());
  FUZZ_CHECK(scan.html == html, "page", page.url, "text", text);
  FUZZ_CHECK(scan.noSave == (html && mode == 1 && text.find("<b>Author</b>") == std::string::npos),
             "page", page.url, "text", text);
  FUZZ_CHECK(scan.state == (scanned ? ItemDone : ItemWaiting), "page", page.url, "state",
             ToInt(scan.state));

  // Other text after the first NUL (or after an added one) changes nothing.
  std::string other = text;
  other += '\0';
  other += "<html><a href=\"after-nul.html\"><img src=after.jpg> return lD('bcd1') 302.";
  const Scan again = RunScan(page, trick, other, requisites);
  FUZZ_CHECK(again.queue == scan.queue && again.requisites == scan.requisites &&
                 again.html == scan.html && again.noSave == scan.noSave,
             "page", page.url, "text", text);
  return 0;
}
