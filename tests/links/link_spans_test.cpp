/*
 * Checks the finders that pick link references out of HTML and CSS text, and the step that refines
 * a requisite's kind from its address. Html and Css run a finder and turn each span into a short
 * string through Describe, so a table row can compare role, kind, attribute flag and exact text in
 * one go. The spans hold offsets rather than text, so Describe needs the same text that was
 * searched. The last test skips the tables and checks the raw offsets on very long, repetitive
 * input.
 */
#include "links/link_spans.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// A span as "role:kind:text" (role L link, S soft, R requisite; kind as its number), with '@'
// after the kind for a value inside an attribute.
std::string Describe(std::string_view text, const LinkSpan& span) {
  // Base prints as B. R is the fall-through, so a role other than Link, Soft or Base also shows as
  // R.
  const char role = span.role == LinkRole::Link   ? 'L'
                    : span.role == LinkRole::Soft ? 'S'
                    : span.role == LinkRole::Base ? 'B'
                                                  : 'R';
  std::string out(1, role);
  out += ':' + std::to_string(static_cast<int>(span.kind));
  if (span.inAttribute) out += '@';
  out += ':';
  // The end offset is exclusive: in "<a href=y>" the value has begin 8 and end 9, which gives "y".
  // A begin beyond the text makes substr throw.
  out += text.substr(span.begin, span.end - span.begin);
  return out;
}

std::vector<std::string> Html(std::string_view text) {
  std::vector<std::string> out;
  for (const LinkSpan& span : FindHtmlLinkSpans(text)) out.push_back(Describe(text, span));
  return out;
}

std::vector<std::string> Css(std::string_view text) {
  std::vector<std::string> out;
  for (const LinkSpan& span : FindCssLinkSpans(text)) out.push_back(Describe(text, span));
  return out;
}

// Kinds by number: 1 image, 2 style sheet, 3 script, 4 font, 5 SVG, 6 media, 7 data, 8 download.
struct SpanCase {
  std::string text;
  // Compared as a whole vector, so number and order count as well as content; an empty list
  // demands that nothing is found.
  std::vector<std::string> spans;
};

TEST(LinkSpansTest, HtmlAttributesByTagAndContext) {
  // Some rows pin down rules that are easy to break. The kind may depend on an attribute that
  // follows the address, as in "href=x as=script". In srcset a comma inside an address belongs to
  // it ("c,d.png"), while one after a descriptor starts the next candidate. An unclosed quote runs
  // to the end of the text, and an empty value yields no span.
  const SpanCase cases[] = {
      {"<link rel=stylesheet href=a.css>", {"R:2@:a.css"}},
      {"<LINK HREF='a.css' REL=\"alternate StyleSheet\">", {"R:2@:a.css"}},
      {"<link rel=\"shortcut icon\" href=/f.ico>", {"R:1@:/f.ico"}},
      {"<link rel=preload as=font href=f.woff2>", {"R:4@:f.woff2"}},
      {"<link rel=preload href=x as=script>", {"R:3@:x"}},
      {"<link rel=canonical href=c.html>", {"L:0@:c.html"}},
      {"<link rel=manifest href=m.json><link rel=search href=search.html>"
       "<link rel=search type=\"Application/OpenSearchDescription+XML\" href=o.xml>",
       {"R:7@:m.json", "L:0@:search.html", "R:7@:o.xml"}},
      {"<a download href=x.py><area href=y.zip download=\"y 1.zip\"><a href=z.py>",
       {"R:8@:x.py", "R:8@:y.zip", "L:0@:z.py"}},
      {"<script src=\" s.js \"></script>", {"R:3@:s.js"}},
      {"<img src=a.png srcset=\"b.png 2x, c,d.png 3x,e.png\">",
       {"R:1@:a.png", "R:1@:b.png", "R:1@:c,d.png", "R:1@:e.png"}},
      {"<img srcset=\"a.png 1x,b.png 100w\" sizes=\"(max-width: 9px) 1px\">",
       {"R:1@:a.png", "R:1@:b.png"}},
      {"<picture><source srcset=p.webp type=image/webp></picture>", {"R:1@:p.webp"}},
      {"<div data-src=l.jpg data-srcset='m.jpg 1x' data-original=o.jpg data-lazy-src=z.jpg>",
       {"R:1@:l.jpg", "R:1@:m.jpg", "R:1@:o.jpg", "R:1@:z.jpg"}},
      {"<video poster=p.jpg src=v.mp4><source src=v.webm><track src=t.vtt></video>",
       {"R:1@:p.jpg", "R:6@:v.mp4", "R:6@:v.webm", "R:6@:t.vtt"}},
      {"<audio src=a.ogg><object data=o.swf><embed src=e.swf>",
       {"R:6@:a.ogg", "R:6@:o.swf", "R:6@:e.swf"}},
      {"<input type=image src=go.png><input type=text src=no.png>", {"R:1@:go.png"}},
      {"<a href=p.html><area href=q.html><iframe src=f.html><frame src=g.html>",
       {"L:0@:p.html", "L:0@:q.html", "L:0@:f.html", "L:0@:g.html"}},
      {"<td background=bg.gif><option value=v.html>", {"L:0@:bg.gif", "S:0@:v.html"}},
      {"<base href=\"http://cdn/x/\"><a href=y>", {"B:0@:http://cdn/x/", "L:0@:y"}},
      // attributes separated by any white space, blanks around '=', no link attribute
      {"<img\tclass=x\nsrc = \"a.png\">", {"R:1@:a.png"}},
      {"<a name=top><img alt=\"src=no.png\">", {}},
      // style attributes and blocks are CSS
      {"<p style=\"background:url('b.png')\">", {"R:1@:b.png"}},
      {"<style>@import \"i.css\"; p{background:URL(x.png)}</style><a href=after>",
       {"R:2:i.css", "R:1:x.png", "L:0@:after"}},
      // what is passed over: comments, script content, a '>' in a quoted value
      {"<!-- <img src=c.png> --><script>var s='<img src=j.png>'</script><img src=k.png>",
       {"R:1@:k.png"}},
      {"<a title=\"a>b\" href=h.html>", {"L:0@:h.html"}},
      {"<img src=\"never-closed.png>", {"R:1@:never-closed.png>"}},
      {"<a href=\"\"><img src=>", {}},
  };
  for (const SpanCase& c : cases) EXPECT_EQ(Html(c.text), c.spans) << c.text;
}

TEST(LinkSpansTest, StyleSheetReferences) {
  // No '@' appears here because the whole text is CSS, not an attribute value. Only the @import
  // rows give kind 2; f.woff2 still comes out as 1, since the finder does not go by the extension.
  const SpanCase cases[] = {
      {"@import url(\"a.css\") screen; @import 'b.css';", {"R:2:a.css", "R:2:b.css"}},
      {"p{background:url( pic.png )} q{src:url(f.woff2) format('woff2')}",
       {"R:1:pic.png", "R:1:f.woff2"}},
      {"/* url(no.png) */ a{content:\"url(no2.png)\"} b{x:myurl(no3.png)} c{x:url(yes.png)}",
       {"R:1:yes.png"}},
      {"a{background:url(\"unclosed.png)}", {"R:1:unclosed.png)}"}},
      {"a{background:url()} b{x:url(\"\")}", {}},
  };
  for (const SpanCase& c : cases) EXPECT_EQ(Css(c.text), c.spans) << c.text;
}

TEST(LinkSpansTest, KindRefinedByExtension) {
  // The extension is matched without regard to case, and the query after it is ignored.
  EXPECT_EQ(RefineRequisiteKind(RequisiteKind::Image, "http://h/a.SVG?x"), RequisiteKind::Svg);
  EXPECT_EQ(RefineRequisiteKind(RequisiteKind::Image, "http://h/f.woff2"), RequisiteKind::Font);
  EXPECT_EQ(RefineRequisiteKind(RequisiteKind::Media, "http://h/x.css"), RequisiteKind::StyleSheet);
  EXPECT_EQ(RefineRequisiteKind(RequisiteKind::Image, "http://h/a.png"), RequisiteKind::Image);
  // Unlike Image, which the same extension turns into Svg, a Script keeps its kind.
  EXPECT_EQ(RefineRequisiteKind(RequisiteKind::Script, "http://h/a.svg"), RequisiteKind::Script);
}

// Hostile shapes that would cost a rescan per byte in a careless reader: every span found must
// lie inside the text, in order, and the whole text is read (the last span is found).
TEST(LinkSpansTest, HostileShapesStayInBoundsAndInOrder) {
  const std::string tail = "<img src=last.png>";
  // Each body closes its own tag or block, so the tail is ordinary markup again. The "url(" stays
  // open up to "</style>", so an unfinished CSS value must not swallow the end of its block.
  const std::string bodies[] = {
      std::string(200000, '<'),
      "<a " + std::string(200000, ' ') + ">",
      "<img srcset=\"" + std::string(100000, ',') + "\">",
      "<style>" + std::string(100000, '/') + "</style>",
      "<style>" + std::string(50000, '@') + "url(" + "</style>",
      "<p style=\"" + std::string(100000, '\\') + "\">",
  };
  for (const std::string& body : bodies) {
    const std::string text = body + tail;
    const std::vector<LinkSpan> spans = FindHtmlLinkSpans(text);
    size_t previous = 0;
    for (const LinkSpan& span : spans) {
      // Since previous holds the last span's end, this rules out overlap as well as wrong order;
      // adjacent spans may touch.
      EXPECT_LE(previous, span.begin);
      EXPECT_LT(span.begin, span.end);
      EXPECT_LE(span.end, text.size());
      previous = span.end;
    }
    // Must be an ASSERT: back() on an empty vector is undefined, so the test has to stop here.
    ASSERT_FALSE(spans.empty()) << body.substr(0, 20);
    EXPECT_EQ(Describe(text, spans.back()), "R:1@:last.png") << body.substr(0, 20);
  }
}

}  // namespace
