/*
 * Finds the places in HTML or CSS text where URLs stand and gives them as byte ranges into that
 * text, so that a caller can replace just those bytes. For HTML, a reader goes from one '<' to the
 * next, collects a tag's attributes and then decides by tag and attribute name which values are
 * links and of what role and kind. Style attributes and style elements go through the same CSS
 * scan that serves whole sheets. Spans come out in text order and do not overlap, which
 * RewriteSpans relies on. Nothing is decoded: a span covers the raw bytes, entities and CSS
 * escapes included.
 */
#include "links/link_spans.h"

#include "platform/ascii.h"

namespace {

constexpr size_t npos = std::string_view::npos;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Tells whether a "url(" is the tail of a longer word: in "myurl(x)" the byte before the 'u' is a
// name byte, so the CSS scan does not take it for a url() value.
bool IsNameChar(char c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The bound is tested first because substr throws when at lies past the end of the text.
// lowerPrefix must be given in lower case.
bool PrefixAt(std::string_view text, size_t at, std::string_view lowerPrefix) {
  return at <= text.size() && StartsWithIgnoringAsciiCase(text.substr(at), lowerPrefix);
}

// The first place at or after from where the lower-case marker starts, without regard to case.
size_t FindNoCase(std::string_view text, size_t from, std::string_view lowerMarker) {
  // Needs a marker of at least one byte. The first byte is compared alone so that the full prefix
  // test runs just where it can succeed.
  const char first = lowerMarker[0];
  for (size_t at = from; at < text.size(); ++at) {
    if (AsciiLowerChar(text[at]) == first && PrefixAt(text, at, lowerMarker)) return at;
  }
  return npos;
}

void Trim(std::string_view text, size_t& begin, size_t& end) {
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
}

// trim: white space around the URL is left out of its span; never inside a CSS string, where a
// backslash before a line break joins the lines and a new value would part them again.
void Emit(std::vector<LinkSpan>& out, std::string_view text, size_t begin, size_t end,
          LinkRole role, RequisiteKind kind, bool inAttribute, bool trim = true) {
  // Trimming comes before the emptiness test, so a value of nothing but blanks gives no span, the
  // same as an empty one.
  if (trim) Trim(text, begin, end);
  if (begin < end) out.push_back({begin, end, role, kind, inAttribute});
}

// CSS held at text[from, to): url() values and @import targets.
void AppendCss(std::string_view text, size_t from, size_t to, bool inAttribute,
               std::vector<LinkSpan>& out) {
  // The end of a quoted string that starts at open, or to when it is not closed.
  const auto stringEnd = [&](size_t open) {
    // A backslash takes the byte after it along, so an escaped quote does not end the string. That
    // step of two can carry the position beyond to, which is why the result is clamped. A bare
    // line break ends the string as well, so a forgotten quote costs one line and not the rest of
    // the sheet.
    const char quote = text[open];
    size_t at = open + 1;
    while (at < to && text[at] != quote && text[at] != '\n') at += text[at] == '\\' ? 2 : 1;
    return at < to ? at : to;
  };
  // Where the value of the latest @import begins when it is not a quoted string; a url() starting
  // exactly there is a style sheet, while others count as images.
  size_t importUrlAt = npos;
  size_t at = from;
  while (at < to) {
    const char c = text[at];
    if (c == '/' && at + 1 < to && text[at + 1] == '*') {
      // The text is cut at to but not at from: the search cannot leave this piece of CSS, and the
      // offsets it gives still count from the start of the whole text. A comment that is not
      // closed hides the rest of the piece.
      const size_t close = text.substr(0, to).find("*/", at + 2);
      at = close == npos ? to : close + 2;
    } else if (c == '"' || c == '\'') {
      at = stringEnd(at) + 1;
    } else if (c == '\\') {
      at += 2;
    } else if ((c == 'u' || c == 'U') && PrefixAt(text.substr(0, to), at, "url(") &&
               (at == from || !IsNameChar(text[at - 1]))) {
      size_t value = at + 4;
      while (value < to && IsSpace(text[value])) ++value;
      size_t end = value;
      const bool quoted = value < to && (text[value] == '"' || text[value] == '\'');
      // For url("a.png") at 0 the opening quote is at 4 and stringEnd gives 10, so the span is [5,
      // 10). Without quotes the value runs to the ')' and Emit trims the blanks before it.
      if (quoted) {
        end = stringEnd(value);
        ++value;
      } else {
        while (end < to && text[end] != ')') ++end;
      }
      Emit(out, text, value, end, LinkRole::Requisite,
           at == importUrlAt ? RequisiteKind::StyleSheet : RequisiteKind::Image, inAttribute,
           !quoted);
      // After a quoted value this is the place behind the quote; the ')' then passes as an
      // ordinary byte. When the value ran to the end, at becomes to + 1 and the loop stops.
      at = end + 1;
    } else if (c == '@' && PrefixAt(text.substr(0, to), at, "@import")) {
      size_t value = at + 7;
      while (value < to && IsSpace(text[value])) ++value;
      if (value < to && (text[value] == '"' || text[value] == '\'')) {
        const size_t end = stringEnd(value);
        Emit(out, text, value + 1, end, LinkRole::Requisite, RequisiteKind::StyleSheet, inAttribute,
             false);
        at = end + 1;
      } else {
        // An @import url(...) is read by the url() branch, which makes it a style sheet.
        importUrlAt = value;
        // For "@import url(a.css)" at 0 value is 8, and the next round finds "url(" at 8, equal to
        // importUrlAt. The value lies at least seven bytes further on, so the loop still advances.
        at = value;
      }
    } else {
      ++at;
    }
  }
}

// Offsets into the whole text rather than copies, so that a value's range can be emitted as a span
// directly. hasValue tells a bare name from one with an empty value.
struct Attribute {
  size_t nameBegin = 0;
  size_t nameEnd = 0;
  size_t valueBegin = 0;
  size_t valueEnd = 0;
  bool hasValue = false;
};

// Walks the markup once. m_tag and m_attributes describe the tag in hand and are refilled by Step,
// so the helpers that ask about them hold good just between ReadAttributes and the next tag.
class TagReader {
 public:
  TagReader(std::string_view text, std::vector<LinkSpan>& out) : m_text(text), m_out(out) {}

  void Run() {
    // Step gives a place beyond the one it was handed, or npos, so the walk ends.
    size_t at = m_text.find('<');
    while (at != npos) at = Step(at);
  }

 private:
  // Handles the markup at the '<' at; the place of the next '<' to look at, or npos.
  size_t Step(size_t at) {
    if (PrefixAt(m_text, at, "<!--")) {
      // Links in a comment are not reported. An unclosed comment ends the walk.
      const size_t close = m_text.find("-->", at + 4);
      return close == npos ? npos : m_text.find('<', close + 3);
    }
    if (at + 1 >= m_text.size() || !IsAsciiLetter(m_text[at + 1])) {
      // An end tag, a declaration, or a '<' that opens nothing.
      return m_text.find('<', at + 1);
    }
    size_t nameEnd = at + 1;
    while (nameEnd < m_text.size() && !IsSpace(m_text[nameEnd]) && m_text[nameEnd] != '/' &&
           m_text[nameEnd] != '>') {
      ++nameEnd;
    }
    m_tag = m_text.substr(at + 1, nameEnd - at - 1);
    m_attributes.clear();
    // The whole tag is read before anything is emitted, since an attribute may depend on a later
    // one: in <link href="a" rel="stylesheet"> the rel decides what the href is.
    const size_t after = ReadAttributes(nameEnd);
    EmitTag();
    if (after >= m_text.size()) return npos;
    // In these elements a '<' opens no tag until the closing one, so a "<a href=" in a script's
    // string gives no link.
    if (IsTag("script")) return SkipRawText(after, "</script");
    if (IsTag("textarea")) return SkipRawText(after, "</textarea");
    if (IsTag("title")) return SkipRawText(after, "</title");
    if (IsTag("style")) {
      // Without a closing tag the CSS runs to the end of the text, and the npos returned ends the
      // walk too.
      const size_t close = FindNoCase(m_text, after, "</style");
      AppendCss(m_text, after, close == npos ? m_text.size() : close, false, m_out);
      return close;
    }
    return m_text.find('<', after);
  }

  // The result is the '<' of the closing tag, which Step then passes over as an end tag.
  size_t SkipRawText(size_t from, std::string_view lowerClose) const {
    return FindNoCase(m_text, from, lowerClose);
  }

  // Reads the attributes from at up to the tag's '>'; the place after it.
  size_t ReadAttributes(size_t at) {
    const size_t size = m_text.size();
    for (;;) {
      while (at < size && (IsSpace(m_text[at]) || m_text[at] == '/')) ++at;
      if (at >= size) return size;
      if (m_text[at] == '>') return at + 1;
      Attribute attribute;
      attribute.nameBegin = at;
      ++at;  // a name may start with '=' or anything else; it is at least one byte
      while (at < size && !IsSpace(m_text[at]) && m_text[at] != '/' && m_text[at] != '>' &&
             m_text[at] != '=') {
        ++at;
      }
      attribute.nameEnd = at;
      // Blanks may stand before the '='. They are looked past without moving at, so that in <a
      // download href="x"> the name after "download" begins an attribute of its own.
      size_t look = at;
      while (look < size && IsSpace(m_text[look])) ++look;
      if (look < size && m_text[look] == '=') {
        at = look + 1;
        while (at < size && IsSpace(m_text[at])) ++at;
        attribute.hasValue = true;
        if (at < size && (m_text[at] == '"' || m_text[at] == '\'')) {
          // The value ends at the same kind of quote that opened it, so the other kind may occur
          // inside. If it is missing, the value takes the rest of the text.
          const size_t close = m_text.find(m_text[at], at + 1);
          attribute.valueBegin = at + 1;
          attribute.valueEnd = close == npos ? size : close;
          at = close == npos ? size : close + 1;
        } else {
          // A '/' does not end an unquoted value: <a href=/x/> gives "/x/".
          attribute.valueBegin = at;
          while (at < size && !IsSpace(m_text[at]) && m_text[at] != '>') ++at;
          attribute.valueEnd = at;
        }
      }
      m_attributes.push_back(attribute);
    }
  }

  bool IsTag(std::string_view lowerName) const { return EqualsIgnoringAsciiCase(m_tag, lowerName); }

  bool IsTagIn(std::initializer_list<std::string_view> names) const {
    for (std::string_view name : names) {
      if (IsTag(name)) return true;
    }
    return false;
  }

  static bool NameIs(std::string_view text, const Attribute& a, std::string_view lowerName) {
    return EqualsIgnoringAsciiCase(text.substr(a.nameBegin, a.nameEnd - a.nameBegin), lowerName);
  }

  std::string_view Value(const Attribute& a) const {
    return a.hasValue ? m_text.substr(a.valueBegin, a.valueEnd - a.valueBegin) : std::string_view();
  }

  // The value of the first attribute of that name; empty when there is none.
  std::string_view ValueOf(std::string_view lowerName) const {
    for (const Attribute& a : m_attributes) {
      if (NameIs(m_text, a, lowerName)) return Value(a);
    }
    return {};
  }
  bool HasAttribute(std::string_view lowerName) const {
    for (const Attribute& a : m_attributes) {
      if (NameIs(m_text, a, lowerName)) return true;
    }
    return false;
  }

  // Whether the ' '-separated list holds the token, without regard to case.
  static bool HasToken(std::string_view list, std::string_view lowerToken) {
    // Tokens are compared whole: "shortcut icon" holds "icon", but "stylesheets" does not hold
    // "stylesheet".
    size_t at = 0;
    while (at < list.size()) {
      while (at < list.size() && IsSpace(list[at])) ++at;
      size_t end = at;
      while (end < list.size() && !IsSpace(list[end])) ++end;
      if (end > at && EqualsIgnoringAsciiCase(list.substr(at, end - at), lowerToken)) return true;
      at = end;
    }
    return false;
  }

  // What a <link href> is, by its rel (and, for preload, its as).
  bool LinkRequisite(RequisiteKind& kind) const {
    // The order of the tests settles a rel with several tokens: "preload stylesheet" is a style
    // sheet whatever its as says. When false is returned kind is left untouched, and EmitTag
    // treats the href as an ordinary link.
    const std::string_view rel = ValueOf("rel");
    if (HasToken(rel, "stylesheet")) {
      kind = RequisiteKind::StyleSheet;
    } else if (HasToken(rel, "icon") || HasToken(rel, "apple-touch-icon")) {
      kind = RequisiteKind::Image;
    } else if (HasToken(rel, "manifest") ||
               (HasToken(rel, "search") &&
                EqualsIgnoringAsciiCase(ValueOf("type"),
                                        "application/opensearchdescription+xml"))) {
      kind = RequisiteKind::Data;
    } else if (HasToken(rel, "preload")) {
      const std::string_view as = ValueOf("as");
      // A missing or other as value counts as Media, a kind RefineRequisiteKind can still narrow
      // by the URL's extension.
      kind = EqualsIgnoringAsciiCase(as, "style")    ? RequisiteKind::StyleSheet
             : EqualsIgnoringAsciiCase(as, "script") ? RequisiteKind::Script
             : EqualsIgnoringAsciiCase(as, "font")   ? RequisiteKind::Font
             : EqualsIgnoringAsciiCase(as, "image")  ? RequisiteKind::Image
                                                     : RequisiteKind::Media;
    } else {
      return false;
    }
    return true;
  }

  // srcset: candidates separated by ',' after their descriptors; a URL runs to white space.
  void EmitSrcset(const Attribute& a) {
    // In "a.png 1x, b.png 2x" the first URL is [0, 5), the descriptor is skipped to the ',' at 8,
    // and the second URL is [10, 15). A comma inside a URL stays part of it, as in a data: URL.
    size_t at = a.valueBegin;
    const size_t end = a.valueEnd;
    while (at < end) {
      while (at < end && (IsSpace(m_text[at]) || m_text[at] == ',')) ++at;
      if (at >= end) break;
      const size_t urlBegin = at;
      while (at < end && !IsSpace(m_text[at])) ++at;
      size_t urlEnd = at;
      // In "a.png, b.png 2x" the run is "a.png,", whose comma already ends the candidate. Skipping
      // on to the next comma from there would lose b.png. The byte before urlEnd exists, because
      // the run starts at a byte that is neither blank nor comma.
      const bool listEnds = m_text[urlEnd - 1] == ',';
      while (urlEnd > urlBegin && m_text[urlEnd - 1] == ',') --urlEnd;
      Emit(m_out, m_text, urlBegin, urlEnd, LinkRole::Requisite, RequisiteKind::Image, true);
      if (listEnds) continue;  // no descriptors follow this candidate
      while (at < end && m_text[at] != ',') ++at;
    }
  }

  void EmitTag() {
    const bool isLink = IsTag("link");
    const bool isInput = IsTag("input");
    RequisiteKind linkKind = RequisiteKind::None;
    // Settled once for the tag, as the rel, type and as values are the same for each of its
    // attributes.
    const bool linkRequisite = isLink && LinkRequisite(linkKind);
    const bool imageInput = isInput && EqualsIgnoringAsciiCase(ValueOf("type"), "image");
    for (const Attribute& a : m_attributes) {
      if (!a.hasValue) continue;
      const auto emit = [&](LinkRole role, RequisiteKind kind) {
        Emit(m_out, m_text, a.valueBegin, a.valueEnd, role, kind, true);
      };
      const auto name = [&](std::string_view lowerName) { return NameIs(m_text, a, lowerName); };
      if (name("style")) {
        AppendCss(m_text, a.valueBegin, a.valueEnd, true, m_out);
      } else if (name("data-src") || name("data-original") || name("data-lazy-src")) {
        emit(LinkRole::Requisite, RequisiteKind::Image);
      } else if (name("data-srcset") || (name("srcset") && IsTagIn({"img", "source"}))) {
        EmitSrcset(a);
      } else if (name("href")) {
        if (IsTag("base")) {
          emit(LinkRole::Base, RequisiteKind::None);
        } else if (linkRequisite) {
          emit(LinkRole::Requisite, linkKind);
        } else if (IsTagIn({"a", "area"}) && HasAttribute("download")) {
          // A download attribute, with or without a value, makes the target a file to fetch rather
          // than a page to follow.
          emit(LinkRole::Requisite, RequisiteKind::Download);
        } else if (isLink || IsTagIn({"a", "area"})) {
          emit(LinkRole::Link, RequisiteKind::None);
        }
      } else if (name("src")) {
        if (IsTag("img") || imageInput) {
          emit(LinkRole::Requisite, RequisiteKind::Image);
        } else if (IsTag("script")) {
          emit(LinkRole::Requisite, RequisiteKind::Script);
        } else if (IsTagIn({"video", "audio", "source", "track", "embed"})) {
          emit(LinkRole::Requisite, RequisiteKind::Media);
        } else if (IsTagIn({"frame", "iframe"})) {
          emit(LinkRole::Link, RequisiteKind::None);
        }
      } else if (name("poster") && IsTag("video")) {
        emit(LinkRole::Requisite, RequisiteKind::Image);
      } else if (name("data") && IsTag("object")) {
        emit(LinkRole::Requisite, RequisiteKind::Media);
      } else if (name("background") && IsTagIn({"body", "table", "td", "th", "tr"})) {
        emit(LinkRole::Link, RequisiteKind::None);
      } else if (name("value") && IsTag("option")) {
        // An option's value may be any text, so it gets the role that ConvertText rewrites just
        // when a file on disk matches it.
        emit(LinkRole::Soft, RequisiteKind::None);
      }
    }
  }

  std::string_view m_text;
  std::vector<LinkSpan>& m_out;
  std::string_view m_tag;
  std::vector<Attribute> m_attributes;
};

bool EndsWithNoCase(std::string_view text, std::string_view lowerSuffix) {
  // The length is compared first; otherwise the subtraction below would wrap for a text shorter
  // than the suffix.
  return text.size() >= lowerSuffix.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - lowerSuffix.size()), lowerSuffix);
}

}  // namespace

std::vector<LinkSpan> FindHtmlLinkSpans(std::string_view text) {
  std::vector<LinkSpan> out;
  TagReader(text, out).Run();
  return out;
}

std::vector<LinkSpan> FindCssLinkSpans(std::string_view css) {
  std::vector<LinkSpan> out;
  AppendCss(css, 0, css.size(), false, out);
  return out;
}

RequisiteKind RefineRequisiteKind(RequisiteKind kind, std::string_view url) {
  // Image and Media are the kinds given where the markup says little: a CSS url() counts as Image
  // though it may name a font. Kinds stated more exactly are kept.
  if (kind != RequisiteKind::Image && kind != RequisiteKind::Media) return kind;
  // The query and fragment are cut off so that the extension stands last: "f.woff2?v=3" becomes
  // "f.woff2" and gives Font. With neither present, npos keeps the whole URL.
  url = url.substr(0, url.find_first_of("?#"));
  if (EndsWithNoCase(url, ".svg") || EndsWithNoCase(url, ".svgz")) return RequisiteKind::Svg;
  for (std::string_view font : {".woff", ".woff2", ".ttf", ".otf", ".eot"}) {
    if (EndsWithNoCase(url, font)) return RequisiteKind::Font;
  }
  if (EndsWithNoCase(url, ".css")) return RequisiteKind::StyleSheet;
  return kind;
}
