#include "links/url_resolve.h"

#include <string_view>

#include "platform/ascii.h"
#include "platform/text_replace.h"
#include "platform/url_combine.h"
#include "platform/url_parts.h"
#include "settings/clipboard_rules.h"

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool IsTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string Resolve(const std::string& pageUrl, const std::string& received, bool anyScriptWord) {
  // The lower-cased original only decides whether the link already names an http(s) URL.
  const std::string lowered = AsciiLowerCopy(received);

  std::string link = received;
  while (!link.empty() && IsTrailingSpace(link.back())) link.pop_back();
  if (link.empty()) return "";
  if (link.front() == '#') return "";
  // The trailing blanks are gone, so the link holds a byte that is none.
  const std::string_view leading =
      std::string_view(link).substr(link.find_first_not_of(" \t\n\r\f"));
  if (anyScriptWord ? link.find("javascript") != std::string::npos
                    : StartsWithIgnoringAsciiCase(leading, "javascript:")) {
    return "";
  }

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

}  // namespace

std::string ResolveLink(const std::string& pageUrl, const std::string& received) {
  std::string resolved = Resolve(pageUrl, received, true);
  if (resolved.empty()) return resolved;
  return LinkToAdmit(std::move(resolved));
}

std::string ResolveRequisiteLink(const std::string& pageUrl, const std::string& received) {
  std::string resolved = Resolve(pageUrl, received, false);
  // Only what can be fetched: no data:, mailto: or other scheme's link.
  if (!StartsWithIgnoringAsciiCase(resolved, "http://") &&
      !StartsWithIgnoringAsciiCase(resolved, "https://") &&
      !StartsWithIgnoringAsciiCase(resolved, "file:")) {
    return std::string();
  }
  return LinkToAdmit(std::move(resolved));
}

std::string LinkToAdmit(std::string url) {
  const size_t hash = url.find('#');
  if (hash != std::string::npos) url.resize(hash);
  std::string user, password;
  (void)TakeUrlLogin(url, user, password);  // a page's login is never used, only dropped
  return url;
}

std::string CanonicalUrlPath(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 16);
  for (size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (const int escaped = EscapedByteAt(path, i); escaped >= 0) {
      const auto value = static_cast<unsigned char>(escaped);
      if (IsUnreserved(value)) {
        out += static_cast<char>(value);
      } else {
        AppendEscape(out, value);
      }
      i += 2;
    } else if (byte <= 0x20 || byte >= 0x7F) {
      AppendEscape(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}
