/*
 * Judges a URL by its ParseUrl parts; text that fails to split is refused.
 */
#include "platform/browser_url.h"

#include "platform/url_parts.h"

bool IsBrowserUrl(std::string_view url) {
  UrlParts parts;
  if (!ParseUrl(url, parts) || parts.server.empty()) return false;
  return parts.service == ServiceHttp || parts.service == ServiceHttps;
}
