#include "links/url_resolve.h"

#include "platform/ascii.h"
#include "platform/url_combine.h"
#include "platform/url_parts.h"

#include <string_view>

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool IsTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Replaces every occurrence, left to right; replaced text is not looked at again.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (size_t hit = s.find(from); hit != std::string::npos; hit = s.find(from, pos)) {
    out.append(s, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  if (pos == 0) return;
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

}  // namespace

std::string ResolveLink(const std::string& pageUrl, const std::string& received) {
  // The lower-cased original only decides whether the link already names an http(s) URL.
  const std::string lowered = AsciiLowerCopy(received);

  std::string link = received;
  while (!link.empty() && IsTrailingSpace(link.back())) link.pop_back();
  if (link.empty()) return "";
  if (link.front() == '#') return "";
  if (link.find("javascript") != std::string::npos) return "";

  UrlParts page;
  if (!ParseUrl(pageUrl, page)) return "";
  if (page.service != ServiceHttp && page.service != ServiceHttps && page.service != ServiceFile) {
    return "";
  }
  const std::string schemeText = page.scheme + ":";
  // A site on its own port keeps it: every relative link names the same server as the page.
  std::string root = schemeText + "//" + page.server;
  if (page.explicitPort && page.port != DefaultPort(page.service)) {
    root += ":" + std::to_string(page.port);
  }

  for (char& c : link) {
    if (c == '\\') c = '/';
  }
  ReplaceAll(link, "&amp;", "&");
  ReplaceAll(link, "&lt;", "<");
  ReplaceAll(link, "&gt;", ">");

  if (StartsWith(link, "//")) return schemeText + link;
  if (StartsWith(link, "/")) return root + link;
  if (StartsWith(lowered, "http://") || StartsWith(lowered, "https://")) return link;
  if (StartsWith(link, "www")) return link;

  std::string combined;
  if (!CombineUrl(root + page.object, link, combined)) return "";
  // A web page must never make us read local files; only a local start page may.
  if (page.service != ServiceFile && StartsWith(AsciiLowerCopy(combined.substr(0, 5)), "file:")) {
    return "";
  }
  return combined;
}

