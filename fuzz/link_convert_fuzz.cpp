// fuzz-links: links
// fuzz-dict: page
// The link conversion's text side. The link finder's spans lie inside the text, in order, without
// overlap; rewriting every span with its own bytes gives the text back; rewriting every span with
// a plain token changes nothing but the spans (the bytes between them stay, in order) and leaves
// a text in which the finder sees the same links, of the same kinds, each now the token. And the
// relative link between two local paths names exactly the target: followed from the first
// path's folder ("../" up, escapes decoded) it reaches the second path.
//
// Input: one byte (bit 0: the text is a style sheet), then the text; its first line also gives
// the two paths of the relative link, split at its first '|'.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "links/link_convert.h"
#include "links/link_spans.h"

namespace {

std::vector<LinkSpan> Spans(std::string_view text, bool sheet) {
  return sheet ? FindCssLinkSpans(text) : FindHtmlLinkSpans(text);
}

// The bytes before, between and after the spans.
std::vector<std::string> Gaps(std::string_view text, const std::vector<LinkSpan>& spans) {
  std::vector<std::string> gaps;
  size_t at = 0;
  for (const LinkSpan& span : spans) {
    gaps.emplace_back(text.substr(at, span.begin - at));
    at = span.end;
  }
  gaps.emplace_back(text.substr(at));
  return gaps;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The segments of a '\'-separated path, empty ones left out.
std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> segments;
  std::string segment;
  for (const char c : path) {
    if (c == '\\' || c == '/') {
      if (!segment.empty()) segments.push_back(segment);
      segment.clear();
    } else {
      segment += c;
    }
  }
  if (!segment.empty()) segments.push_back(segment);
  return segments;
}

void CheckRelativeLink(const std::string& from, const std::string& to) {
  const std::vector<std::string> fromSegments = Segments(from);
  const std::vector<std::string> toSegments = Segments(to);
  // The mapping never makes a segment of dots alone.
  for (const std::string& segment : toSegments) {
    if (segment.find_first_not_of('.') == std::string::npos) return;
  }
  const std::string link = RelativeLink(from, to);
  if (fromSegments.empty() || toSegments.empty()) {
    FUZZ_CHECK(link.empty(), "from", from, "to", to, "link", link);
    return;
  }
  // Followed from the first path's folder.
  std::vector<std::string> folder(fromSegments.begin(), fromSegments.end() - 1);
  std::string_view rest = link;
  while (rest.substr(0, 3) == "../") {
    FUZZ_CHECK(!folder.empty(), "from", from, "to", to, "link", link);
    folder.pop_back();
    rest.remove_prefix(3);
  }
  std::string segment;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '/') {
      FUZZ_CHECK(!segment.empty() && segment != "." && segment != "..", "link", link);
      folder.push_back(segment);
      segment.clear();
      continue;
    }
    const char c = rest[i];
    // Only escapes and bytes that no attribute, url() or entity reads otherwise.
    FUZZ_CHECK(c != '"' && c != '\'' && c != '<' && c != '>' && c != '&' && c != '(' && c != ')' &&
                   c != ' ' && c != '#' && c != '?' && c != '\\' && c != ':' &&
                   static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F,
               "link", link);
    if (c == '%') {
      const int high = i + 1 < rest.size() ? Hex(rest[i + 1]) : -1;
      const int low = i + 2 < rest.size() ? Hex(rest[i + 2]) : -1;
      FUZZ_CHECK(high >= 0 && low >= 0, "link", link);
      segment += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      segment += c;
    }
  }
  FUZZ_CHECK(folder == toSegments, "from", from, "to", to, "link", link);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool sheet = (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::vector<LinkSpan> spans = Spans(text, sheet);
  size_t previous = 0;
  for (const LinkSpan& span : spans) {
    FUZZ_CHECK(previous <= span.begin && span.begin < span.end && span.end <= text.size(), "text",
               text);
    previous = span.end;
  }

  const std::string same = RewriteSpans(text, spans, [&](const LinkSpan& span) {
    return std::optional<std::string>(text.substr(span.begin, span.end - span.begin));
  });
  FUZZ_CHECK(same == text, "text", text);

  const std::string token = "t.png";
  const std::string rewritten =
      RewriteSpans(text, spans, [&](const LinkSpan&) { return std::optional<std::string>(token); });
  const std::vector<LinkSpan> again = Spans(rewritten, sheet);
  FUZZ_CHECK(again.size() == spans.size(), "text", text, "rewritten", rewritten, "spans",
             spans.size(), "again", again.size());
  for (size_t i = 0; i < spans.size(); ++i) {
    FUZZ_CHECK(again[i].role == spans[i].role && again[i].kind == spans[i].kind &&
                   again[i].inAttribute == spans[i].inAttribute &&
                   rewritten.substr(again[i].begin, again[i].end - again[i].begin) == token,
               "text", text, "rewritten", rewritten, "span", i);
  }
  FUZZ_CHECK(Gaps(rewritten, again) == Gaps(text, spans), "text", text, "rewritten", rewritten);

  const std::string line = text.substr(0, text.find('\n'));
  const size_t bar = line.find('|');
  if (bar != std::string::npos) {
    CheckRelativeLink("D\\dl\\" + line.substr(0, bar), "D\\dl\\" + line.substr(bar + 1));
  }
  return 0;
}
