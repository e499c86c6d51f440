#include "links/page_scan.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/session.h"
#include "links/link_admission.h"
#include "links/link_spans.h"
#include "links/url_resolve.h"
#include "platform/ascii.h"
#include "settings/filters.h"

namespace {

constexpr size_t npos = std::string_view::npos;

// A fixed list of lower-case prefixes, compared without regard to case and tried in order. The
// entries' second characters are kept as a set so that a '<' or a blank that starts none of them
// (the common case, and every byte of a page of '<') is passed over with one look-up.
template <size_t N>
class PrefixTable {
 public:
  constexpr explicit PrefixTable(std::array<std::string_view, N> entries) : m_entries(entries) {
    for (std::string_view entry : entries) {
      const char second = entry[1];
      m_second[static_cast<unsigned char>(second)] = true;
      if (second >= 'a' && second <= 'z') {
        m_second[static_cast<unsigned char>(second - 'a' + 'A')] = true;
      }
    }
  }

  bool MatchesAt(std::string_view text, size_t at) const {
    if (text.size() - at < 2 || !m_second[static_cast<unsigned char>(text[at + 1])]) return false;
    for (std::string_view entry : m_entries) {
      if (HasPrefixAt(text, at, entry)) return true;
    }
    return false;
  }

 private:
  static bool HasPrefixAt(std::string_view text, size_t at, std::string_view entry) {
    if (text.size() - at < entry.size()) return false;
    for (size_t k = 0; k < entry.size(); ++k) {
      if (AsciiLowerChar(text[at + k]) != entry[k]) return false;
    }
    return true;
  }

  std::array<std::string_view, N> m_entries;
  std::array<bool, 256> m_second{};
};

// Tags that can carry a link, and the attributes that carry it; each attribute needs the one
// blank before its name and the '=' right after it.
constexpr PrefixTable<9> kTagTable({"<a", "<img", "<area", "<embed", "<option", "<table", "<frame",
                                    "<iframe", "<td"});
constexpr PrefixTable<5> kAttributeTable({" data-src=", " src=", " href=", " value=",
                                          " background="});

// The first part of a page that must name it HTML.
constexpr size_t kHtmlTestLength = 200;

enum SpecialTrickMode : int32_t { TrickNumberedLinks = 1, TrickScriptLink = 2 };

// Queues every requisite among the spans of the text, resolved against baseUrl.
void OfferRequisites(CDownloadItem& item, CSession& session, std::string_view text,
                     const std::string& baseUrl, const std::vector<LinkSpan>& spans) {
  for (const LinkSpan& span : spans) {
    if (session.m_bStop) return;
    if (span.role != LinkRole::Requisite) continue;
    const std::string link =
        ResolveRequisiteLink(baseUrl, std::string(text.substr(span.begin, span.end - span.begin)));
    if (!link.empty()) AddRequisite(item, session, link, RefineRequisiteKind(span.kind, link));
  }
}

}  // namespace

std::string_view PageText(std::string_view body) {
  const size_t nul = body.find('\0');
  return nul == npos ? body : body.substr(0, nul);
}

bool LooksLikeHtml(std::string_view pageText) {
  const std::string_view head = pageText.substr(0, kHtmlTestLength);
  return head.find("<html") != npos || head.find("<HTML") != npos ||
         head.find("<!DOCTYPE ") != npos;
}

bool FindNextTag(std::string_view text, size_t start, std::string& value, std::string& tag,
                 size_t& end) {
  // Every '<' is looked at once; the search for the '>' starts at the matched '<' and the caller
  // goes on from that '>', so no byte is passed over twice.
  size_t open = text.find('<', start);
  while (open != npos && !kTagTable.MatchesAt(text, open)) {
    // Runs of '<' are stepped over without a search call per byte.
    open = (open + 1 < text.size() && text[open + 1] == '<') ? open + 1 : text.find('<', open + 1);
  }
  if (open == npos) return false;
  const size_t close = text.find('>', open);
  if (close == npos) return false;
  end = close;
  value.clear();
  tag.assign(text.substr(open + 1, close - open));

  // The first blank at which any attribute begins wins, wherever that attribute is in the table.
  size_t blank = tag.find(' ');
  while (blank != npos && !kAttributeTable.MatchesAt(tag, blank)) {
    blank = tag.find(' ', blank + 1);
  }
  if (blank == npos) return true;
  const size_t equals = tag.find('=', blank);
  if (equals == npos || tag.size() < equals + 3) return true;

  char terminator = ' ';
  size_t valueStart = equals + 1;
  if (tag[equals + 1] == '\'' || tag[equals + 1] == '"') {
    terminator = tag[equals + 1];
    valueStart = equals + 2;
  }
  // Without its terminator the value runs to the tag's '>', which is the tag text's last byte.
  size_t valueEnd = tag.find(terminator, valueStart);
  if (valueEnd == npos) valueEnd = tag.find('>', equals);
  if (valueEnd == npos || valueEnd < valueStart) return true;
  value.assign(tag, valueStart, valueEnd - valueStart);
  return true;
}

int NumberedLinkCount(std::string_view pageText) {
  // Each later marker overrides the earlier ones; a marker at the very start does not count.
  int count = 52;
  if (pageText.find("052.", 1) != npos) count = 102;
  if (pageText.find("102.", 1) != npos) count = 202;
  if (pageText.find("202.", 1) != npos) count = 302;
  if (pageText.find("302.", 1) != npos) count = 402;
  return count;
}

void AddNumberedLinks(CDownloadItem& item, CSession& session, int count, const std::string& link) {
  constexpr std::string_view kMarker = "001.";
  // The link cut at its markers once; each candidate joins the pieces with its own number.
  std::vector<std::string_view> pieces;
  const std::string_view whole = link;
  size_t from = 0;
  for (size_t hit = whole.find(kMarker); hit != npos; hit = whole.find(kMarker, from)) {
    pieces.push_back(whole.substr(from, hit - from));
    from = hit + kMarker.size();
  }
  pieces.push_back(whole.substr(from));

  std::string candidate;
  for (int i = 0; i < count && !session.m_bStop; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d.", i);
    candidate.assign(pieces[0]);
    for (size_t k = 1; k < pieces.size(); ++k) {
      candidate += number;
      candidate += pieces[k];
    }
    AddLink(item, session, candidate, std::string());
  }
}

void AddNumberedLinks(CDownloadItem& item, CSession& session, std::string_view pageText,
                      const std::string& link) {
  AddNumberedLinks(item, session, NumberedLinkCount(pageText), link);
}

bool DecodeScriptLink(std::string_view pageText, std::string& link) {
  constexpr std::string_view kCall = "return lD(";
  link.clear();
  const size_t call = pageText.find(kCall);
  if (call == npos || call == 0) return false;
  // Past the call and the character after it (normally the opening quote).
  const size_t start = call + kCall.size() + 1;
  if (start > pageText.size()) return false;
  const size_t quote = pageText.find('\'', start);
  if (quote == npos) return false;
  const std::string_view encoded = pageText.substr(start, quote - start);
  if (encoded.empty()) return true;
  // The last character is the shift (as a signed byte, less '0'); the others are lowered by it.
  const int shift = static_cast<signed char>(encoded.back()) - '0';
  link.reserve(encoded.size() - 1);
  for (size_t k = 0; k + 1 < encoded.size(); ++k) {
    const int code = static_cast<unsigned char>(encoded[k]) - shift;
    link += static_cast<char>(static_cast<uint8_t>(code));
  }
  return true;
}

void ScanPage(CDownloadItem& item, CSession& session, std::string_view body,
              const std::string& baseUrl) {
  const std::string& pageUrl = baseUrl.empty() ? item.m_strUrl : baseUrl;
  if (item.m_nRequisite == RequisiteKind::StyleSheet) {
    // A style sheet is read like a page for what it needs, which comes at its own level.
    if (!session.m_settings.FetchRequisites) return;
    item.m_nState = ItemParsing;
    PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(session.m_nId), 0);
    const std::string_view sheet = PageText(body);
    OfferRequisites(item, session, sheet, pageUrl, FindCssLinkSpans(sheet));
    item.m_nState = ItemDone;
    return;
  }
  if (item.m_bFile) return;
  if (HasListedExtension(item.m_strUrl, PageExtensions, 1) == 0) return;
  const int32_t mode = session.m_settings.SpecialTrick;

  item.m_nState = ItemParsing;
  PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(session.m_nId), 0);

  // Every search treats the body as a C string: nothing after its first NUL is looked at.
  const std::string_view page = PageText(body);
  if (LooksLikeHtml(page)) {
    item.m_bHtml = true;
    // Requisites first: what the page needs is queued at its level before the links that cost
    // one, and a file both names is taken as the requisite.
    if (session.m_settings.FetchRequisites) {
      OfferRequisites(item, session, page, pageUrl, FindHtmlLinkSpans(page));
    }
    std::string value;
    std::string tag;
    size_t start = 0;
    size_t end = 0;
    int numberedCount = -1;  // the page's count, worked out when first needed
    // A stop request ends the walk at the next tag: a page of millions of links must not hold
    // the worker for minutes after the user asked it to stop.
    while (!session.m_bStop && FindNextTag(page, start, value, tag, end)) {
      const std::string link = ResolveLink(pageUrl, value);
      if (!link.empty()) AddLink(item, session, link, tag);
      if (mode == TrickNumberedLinks && link.find("001.", 1) != std::string::npos) {
        if (numberedCount < 0) numberedCount = NumberedLinkCount(page);
        AddNumberedLinks(item, session, numberedCount, link);
      }
      start = end;
    }
    if (mode == TrickNumberedLinks && page.find("<b>Author</b>") == npos) item.m_bNoSave = true;
    if (mode == TrickScriptLink && !session.m_bStop) {
      std::string decoded;
      if (DecodeScriptLink(page, decoded)) {
        AddLink(item, session, ResolveLink(pageUrl, decoded), std::string());
      }
    }
  }
  item.m_nState = ItemDone;
}
