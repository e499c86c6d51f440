// Splits an absolute URL into service type, host, object and port, the way the crawler,
// the scheduler and the site overrides need it. Pure and thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum ServiceType : uint32_t {
  ServiceFtp = 1,
  ServiceHttp = 3,
  ServiceUnknown = 0x1000,
  ServiceFile = 0x1001,
  ServiceHttps = 0x100B,
};

struct UrlParts {
  ServiceType service = ServiceUnknown;
  std::string scheme;  // lower-cased, without ':'
  std::string server;  // host without login or port; brackets kept for IPv6 literals
  std::string object;  // everything after the authority (path, query, fragment); at least "/"
  uint16_t port = 0;   // the given port, else the scheme's default (80, 443; 0 when none)
  bool explicitPort = false;
  std::string user;
  std::string password;
};

// True for "scheme://authority[rest]" with a well-formed scheme and port. A missing host is a
// failure except for file URLs ('file:///tmp/a' has an empty host and object "/tmp/a").
[[nodiscard]] bool ParseUrl(std::string_view url, UrlParts& parts);

// The scheme's default port: 80 for http, 443 for https, 21 for ftp, 0 otherwise.
uint16_t DefaultPort(ServiceType service);

// True when both URLs parse and share scheme, host (without regard to case) and port, a missing
// port counting as the scheme's default: the one place a login may go.
[[nodiscard]] bool SameOrigin(std::string_view a, std::string_view b);
