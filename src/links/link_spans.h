// The link finder behind requisites and link conversion: every URL-bearing attribute value of a
// page, every srcset candidate and every url() / @import of its CSS, with its byte span and kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/download_item.h"

enum class LinkRole : uint8_t {
  Link,       // another document (a href, frame src, background): what the tag scanner follows
  Soft,       // a value that may name a URL (option value): only ever pointed at a saved file
  Requisite,  // something the page needs to show
  Base,       // <base href>: what the page's relative links resolve against in a browser
};

struct LinkSpan {
  size_t begin = 0;  // the URL's bytes in the text, white space around it left out
  size_t end = 0;
  LinkRole role = LinkRole::Link;
  RequisiteKind kind = RequisiteKind::None;  // what the context says, for requisites
  // Inside an HTML attribute value (entities apply there, not in a <style> block or a sheet).
  bool inAttribute = false;
};

// Every link of an HTML page text in byte order. Comments are passed over, script content is
// not looked into, <style> blocks and style attributes are read as CSS. Linear in the text.
std::vector<LinkSpan> FindHtmlLinkSpans(std::string_view text);

// Every url() and @import of a style sheet, as requisites, in byte order. Linear in the text.
std::vector<LinkSpan> FindCssLinkSpans(std::string_view css);

// The kind of a requisite from its resolved URL where its extension says more than the context
// did: an image or media URL ending in .svg is SVG, one naming a font file a font.
RequisiteKind RefineRequisiteKind(RequisiteKind kind, std::string_view url);
