// fuzz-links: links
// fuzz-dict: url
// ResolveLink against a slow reference version of its steps, kept here: the same answer for any
// page URL and link. The URL splitter and the combiner are the platform services the steps rest
// on (the combiner has a fuzz target of its own). Beyond the plain steps, the reference keeps
// two rules of this program: the page's port stays in the root when it is not the scheme's
// default, a web page (http or https) never yields a file: URL, and the answer keeps neither a
// fragment nor a login in front of its host. A combined result is never longer than 1023
// characters.
//
// Input: the page URL up to the first '\n', then the link (the rest, '\n' included).
#include <cctype>
#include <string>

#include "fuzz_check.h"
#include "links/url_resolve.h"
#include "platform/url_combine.h"
#include "platform/url_parts.h"

namespace {

// Which step gave the answer, for the length rule of the combined ones.
enum class Step { Refused, Scheme, Root, Absolute, Www, Combined };

bool Begins(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Replaces every occurrence over the whole text, the replacement not looked at again.
std::string ReplaceEvery(std::string text, const std::string& from, const std::string& to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The answer as admission takes it: cut at its first '#'; after "scheme://", the text up to the
// last '@' before the host's end removed.
std::string Admitted(std::string url) {
  url = url.substr(0, url.find('#'));
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || url.substr(colon + 1, 2) != "//") return url;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!(std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.')))) {
      return url;
    }
  }
  const size_t start = colon + 3;
  const std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) url.erase(start, at + 1);
  return url;
}

std::string Reference(const std::string& pageUrl, const std::string& received, Step& step) {
  step = Step::Refused;
  // 1. A lower-cased copy, for the scheme tests only.
  std::string lowered;
  for (const char c : received) {
    lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // 2. Trailing white space goes; leading white space stays.
  std::string link = received;
  size_t keep = link.size();
  while (keep > 0 && std::isspace(static_cast<unsigned char>(link[keep - 1]))) --keep;
  link.resize(keep);
  // 3.-5. Nothing, a fragment, or a script.
  if (link.empty()) return "";
  if (link[0] == '#') return "";
  if (link.find("javascript") != std::string::npos) return "";
  // 6. Only http, https and file pages have links.
  UrlParts page;
  if (!ParseUrl(pageUrl, page)) return "";
  std::string schemeText;
  if (page.service == ServiceHttp) {
    schemeText = "http:";
  } else if (page.service == ServiceHttps) {
    schemeText = "https:";
  } else if (page.service == ServiceFile) {
    schemeText = "file:";
  } else {
    return "";
  }
  // 7. The root; a port of the site's own stays with it.
  std::string root = schemeText + "//" + page.server;
  const bool defaultPort = (page.service == ServiceHttp && page.port == 80) ||
                           (page.service == ServiceHttps && page.port == 443) ||
                           (page.service == ServiceFile && page.port == 0);
  if (page.explicitPort && !defaultPort) root += ":" + std::to_string(page.port);
  // 8. Backslashes, then the three entities, in this order.
  for (char& c : link) {
    if (c == '\\') c = '/';
  }
  link = ReplaceEvery(link, "&amp;", "&");
  link = ReplaceEvery(link, "&lt;", "<");
  link = ReplaceEvery(link, "&gt;", ">");
  // 9.-12.
  if (Begins(link, "//")) {
    step = Step::Scheme;
    return schemeText + link;
  }
  if (Begins(link, "/")) {
    step = Step::Root;
    return root + link;
  }
  if (Begins(lowered, "http://") || Begins(lowered, "https://")) {
    step = Step::Absolute;
    return link;
  }
  if (Begins(link, "www")) {
    step = Step::Www;
    return link;
  }
  // 13. The combiner, against the root and the page's object.
  std::string combined;
  if (!CombineUrl(root + page.object, link, combined)) return "";
  const bool fileResult =
      combined.size() >= 5 && std::tolower(static_cast<unsigned char>(combined[0])) == 'f' &&
      std::tolower(static_cast<unsigned char>(combined[1])) == 'i' &&
      std::tolower(static_cast<unsigned char>(combined[2])) == 'l' &&
      std::tolower(static_cast<unsigned char>(combined[3])) == 'e' && combined[4] == ':';
  if (page.service != ServiceFile && fileResult) return "";
  step = Step::Combined;
  return combined;
}

bool StartsWithFileScheme(const std::string& url) {
  std::string head = url.substr(0, 5);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "file:";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsView(data, size);
  const std::string pageUrl(fuzz::TakeLine(input));
  const std::string link(input);

  const std::string got = ResolveLink(pageUrl, link);
  Step step;
  std::string expected = Reference(pageUrl, link, step);
  if (!expected.empty()) expected = Admitted(expected);
  FUZZ_CHECK(got == expected, "page", pageUrl, "link", link, "got", got, "expected", expected);
  if (step == Step::Combined) {
    FUZZ_CHECK(got.size() <= kMaxCombinedUrl, "page", pageUrl, "link", link, "length", got.size());
  }
  UrlParts page;
  if (ParseUrl(pageUrl, page) && (page.service == ServiceHttp || page.service == ServiceHttps)) {
    FUZZ_CHECK(!StartsWithFileScheme(got), "page", pageUrl, "link", link, "got", got);
  }
  return 0;
}
