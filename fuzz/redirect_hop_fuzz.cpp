// fuzz-links: links
// fuzz-dict: url
// The decision on one redirection hop against a plain reference kept here: the outside rules for
// the target's host (whole names without regard to ASCII case; image hosts exempt, their keywords
// matched as stored against the lower-cased host; IDS_OUTSIDE_DOMAIN before IDS_OUTSIDE_URL) and
// the local-network rule (refused only from a public address to a loopback, private, link-local
// or unspecified one, IPv4 also when mapped into IPv6). The reference reads IPv4 addresses with a
// parser of its own and IPv6 ones from their printed form.
//
// Input, one field a line: rule flags (bit 0 PreventOutsideDomain, bit 1 PreventOutsideURL, from
// the first byte), the session's server, the target URL, the image-host keywords separated by
// ',', the address the hop comes from, the address it goes to.
#include <arpa/inet.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "links/prefetch_filter.h"
#include "platform/http_session.h"
#include "platform/url_parts.h"
#include "settings/messages.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Contains(const std::string& text, const std::string& part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < part.size() && text[i + k] == part[k]) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

int32_t ReferenceHostRule(bool domain, bool url, const std::string& server, const std::string& host,
                          const std::vector<std::string>& imageHosts) {
  std::string lowerHost;
  for (const char c : host) lowerHost += Lower(c);
  for (const std::string& keyword : imageHosts) {
    if (Contains(lowerHost, keyword)) return 0;
  }
  bool same = server.size() == host.size();
  for (size_t i = 0; same && i < host.size(); ++i) same = Lower(server[i]) == Lower(host[i]);
  if (same) return 0;
  if (domain) return IDS_OUTSIDE_DOMAIN;
  if (url) return IDS_OUTSIDE_URL;
  return 0;
}

// Four decimal parts of 1 to 3 digits up to 255, without leading zeros.
std::optional<std::vector<int>> Ipv4Parts(const std::string& text) {
  std::vector<int> parts;
  size_t at = 0;
  while (parts.size() < 4) {
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const size_t digits = end - at;
    if (digits == 0 || digits > 3 || (digits > 1 && text[at] == '0')) return std::nullopt;
    const int value = std::stoi(text.substr(at, digits));
    if (value > 255) return std::nullopt;
    parts.push_back(value);
    if (parts.size() < 4) {
      if (end >= text.size() || text[end] != '.') return std::nullopt;
      at = end + 1;
    } else if (end != text.size()) {
      return std::nullopt;
    }
  }
  return parts;
}

bool LocalIpv4(const std::vector<int>& p) {
  return p[0] == 0 || p[0] == 10 || p[0] == 127 || (p[0] == 172 && p[1] >= 16 && p[1] <= 31) ||
         (p[0] == 192 && p[1] == 168) || (p[0] == 169 && p[1] == 254);
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

AddressClass ReferenceClass(const std::string& address) {
  if (address.find('\0') != std::string::npos) return AddressClass::Public;
  if (const auto parts = Ipv4Parts(address)) {
    return LocalIpv4(*parts) ? AddressClass::Local : AddressClass::Public;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return AddressClass::Public;
  char printed[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &v6, printed, sizeof printed);
  const std::string text = printed;
  if (text == "::" || text == "::1") return AddressClass::Local;
  if (StartsWith(text, "::ffff:") && text.find('.') != std::string::npos) {
    const auto parts = Ipv4Parts(text.substr(7));
    return parts && LocalIpv4(*parts) ? AddressClass::Local : AddressClass::Public;
  }
  for (const char* prefix : {"fc", "fd", "fe8", "fe9", "fea", "feb"}) {
    // A leading group printed with all four digits: fc00::/7 and fe80::/10.
    const size_t colon = text.find(':');
    if (colon == 4 && StartsWith(text, prefix)) return AddressClass::Local;
  }
  return AddressClass::Public;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsView(data, size);
  const std::string_view flags = fuzz::TakeLine(input);
  const int bits = flags.empty() ? 0 : static_cast<unsigned char>(flags[0]);
  const bool domain = (bits & 1) != 0;
  const bool url = (bits & 2) != 0;
  const std::string server(fuzz::TakeLine(input));
  const std::string target(fuzz::TakeLine(input));
  std::string_view keywordText = fuzz::TakeLine(input);
  const std::string from(fuzz::TakeLine(input));
  const std::string to(fuzz::TakeLine(input));
  std::vector<std::string> imageHosts;
  while (!keywordText.empty()) {
    const size_t comma = keywordText.find(',');
    imageHosts.emplace_back(keywordText.substr(0, comma));
    keywordText.remove_prefix(comma == std::string_view::npos ? keywordText.size() : comma + 1);
  }

  UrlParts parts;
  (void)ParseUrl(target, parts);
  const int32_t got = OutsideHostRule(domain, url, server, parts.server, imageHosts);
  const int32_t expected = ReferenceHostRule(domain, url, server, parts.server, imageHosts);
  FUZZ_CHECK(got == expected, "server", server, "target", target, "host", parts.server, "got", got,
             "expected", expected);
  // Neither rule on: every host passes.
  if (!domain && !url) FUZZ_CHECK(got == 0, "server", server, "target", target);

  for (const std::string* address : {&from, &to}) {
    FUZZ_CHECK(ClassifyAddress(*address) == ReferenceClass(*address), "address", *address, "got",
               static_cast<int>(ClassifyAddress(*address)));
  }
  const bool refused = HopLeadsIntoLocalNetwork(ClassifyAddress(from), ClassifyAddress(to));
  const bool referenceRefused =
      ReferenceClass(from) == AddressClass::Public && ReferenceClass(to) == AddressClass::Local;
  FUZZ_CHECK(refused == referenceRefused, "from", from, "to", to);
  return 0;
}
