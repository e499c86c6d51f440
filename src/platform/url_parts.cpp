/*
 * Cuts a URL from left to right: the scheme up to the first ':', the authority up to the first
 * '/', '?' or '#', and the rest as the object. The authority then loses its login, and what
 * remains is split into host and port. SameOrigin compares two such results, so default ports are
 * already filled in. After a failure the parts may be half filled.
 */
#include "platform/url_parts.h"

#include <cctype>

#include "platform/ascii.h"

namespace {

bool IsSchemeChar(char c, bool first) {
  // The ctype functions are undefined for negative values, which a plain char can hold for
  // non-ASCII bytes.
  const auto u = static_cast<unsigned char>(c);
  if (std::isalpha(u)) return true;
  return !first && (std::isdigit(u) || c == '+' || c == '-' || c == '.');
}

ServiceType ServiceOf(std::string_view scheme) {
  // Matches lower-case names only, so ParseUrl lowers the scheme first.
  if (scheme == "http") return ServiceHttp;
  if (scheme == "https") return ServiceHttps;
  if (scheme == "file") return ServiceFile;
  if (scheme == "ftp") return ServiceFtp;
  return ServiceUnknown;
}

}  // namespace

uint16_t DefaultPort(ServiceType service) {
  switch (service) {
    case ServiceHttp:
      return 80;
    case ServiceHttps:
      return 443;
    case ServiceFtp:
      return 21;
    default:
      return 0;
  }
}

bool ParseUrl(std::string_view url, UrlParts& parts) {
  parts = UrlParts{};
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(url[i], i == 0)) return false;
  }
  if (url.substr(colon + 1, 2) != "//") return false;
  for (size_t i = 0; i < colon; ++i) parts.scheme += AsciiLowerChar(url[i]);
  parts.service = ServiceOf(parts.scheme);

  const size_t authStart = colon + 3;
  size_t authEnd = url.find_first_of("/?#", authStart);
  if (authEnd == std::string_view::npos) authEnd = url.size();
  std::string_view authority = url.substr(authStart, authEnd - authStart);
  std::string_view rest = url.substr(authEnd);

  // The last '@' ends the login and the first ':' splits it: "u:p@x:y@host" gives user "u",
  // password "p@x:y" and host "host".
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view login = authority.substr(0, at);
    const size_t sep = login.find(':');
    parts.user = std::string(login.substr(0, sep));
    if (sep != std::string_view::npos) parts.password = std::string(login.substr(sep + 1));
    authority = authority.substr(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  // Colons inside the brackets belong to the address: "[::1]:8080" gives host "[::1]" and port
  // "8080".
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
    }
  } else {
    const size_t pc = authority.rfind(':');
    if (pc != std::string_view::npos) {
      host = authority.substr(0, pc);
      port = authority.substr(pc + 1);
    }
  }

  parts.port = DefaultPort(parts.service);
  // A bare "host:" keeps the default port and does not count as explicit.
  if (!port.empty()) {
    uint32_t value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<uint32_t>(c - '0');
      // Checked after each digit, so a long run of digits fails before value can overflow.
      if (value > 65535) return false;
    }
    parts.port = static_cast<uint16_t>(value);
    parts.explicitPort = true;
  }
  parts.server = std::string(host);
  if (parts.server.empty() && parts.service != ServiceFile) return false;

  if (rest.empty()) {
    parts.object = "/";
  } else if (rest.front() != '/') {
    parts.object = "/" + std::string(rest);
  } else {
    parts.object = std::string(rest);
  }
  return true;
}

bool SameOrigin(std::string_view a, std::string_view b) {
  UrlParts first;
  UrlParts second;
  // A URL that does not parse matches nothing, not even itself.
  if (!ParseUrl(a, first) || !ParseUrl(b, second)) return false;
  return first.scheme == second.scheme && first.port == second.port &&
         EqualsIgnoringAsciiCase(first.server, second.server);
}
