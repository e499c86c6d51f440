#include "settings/clipboard_rules.h"

#include <algorithm>

#include "settings/filters.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsWebScheme(std::string_view text) {
  return StartsWith(text, "http://") || StartsWith(text, "https://");
}

// "&amp;" to "&" left to right (what a replacement makes is not looked at again), then CR, LF
// and tab removed, then the white space at both ends.
std::string CleanText(std::string_view text) {
  std::string replaced;
  replaced.reserve(text.size());
  constexpr std::string_view kEntity = "&amp;";
  for (size_t i = 0; i < text.size();) {
    // One pass only: "&amp;amp;" gives "&amp;", not "&".
    if (text.compare(i, kEntity.size(), kEntity) == 0) {
      replaced += '&';
      i += kEntity.size();
    } else {
      replaced += text[i++];
    }
  }
  std::string cleaned;
  cleaned.reserve(replaced.size());
  // Line breaks go from the middle too, so an address wrapped over two lines is joined again.
  for (char c : replaced) {
    if (c != '\r' && c != '\n' && c != '\t') cleaned += c;
  }
  constexpr const char* kSpace = " \t\n\v\f\r";
  const size_t first = cleaned.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  const size_t last = cleaned.find_last_not_of(kSpace);
  return cleaned.substr(first, last - first + 1);
}

}  // namespace

ClipboardClassification ClassifyClipboardText(std::string_view text,
                                              std::string_view fileExtensions) {
  ClipboardClassification result;
  std::string url = CleanText(text);
  if (url.empty()) return result;
  if (StartsWith(url, "www")) url.insert(0, "http://");

  std::string userName, password;
  const size_t at = url.find('@');
  if (IsWebScheme(url) && at != std::string::npos && at > 0) {
    const size_t start = url.find("//") + 2;
    const size_t cut = url.find_first_of(".:", start);
    if (cut == std::string::npos) return result;
    userName = url.substr(start, cut - start);
    if (at > cut) password = url.substr(cut + 1, at - cut - 1);
    url = url.substr(0, start) + url.substr(at + 1);
  }

  std::string key = url;
  for (char mark : {'?', '#'}) {
    const size_t pos = key.find(mark);
    if (pos != std::string::npos && pos > 0) key.resize(pos);
  }
  key = AsciiLower(key);

  // Page extensions are tried first, so one that is in both lists means Html.
  if (HasListedExtension(key, PageExtensions, 0) == 1) {
    result.scan = ClipboardScan::Html;
  } else if (HasListedExtension(key, fileExtensions, 0) == 1) {
    // No scheme is required for a listed extension; without one, only a web address passes, as
    // Html.
    result.scan = ClipboardScan::Image;
  } else if (IsWebScheme(key)) {
    result.scan = ClipboardScan::Html;
  } else {
    return result;
  }
  // Filled in only once a scan kind is chosen, so rejected text leaves no URL or credentials in
  // the result.
  result.url = std::move(url);
  result.userName = std::move(userName);
  result.password = std::move(password);
  return result;
}

bool TakeUrlLogin(std::string& url, std::string& user, std::string& password) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || url.compare(colon + 1, 2, "//") != 0) {
    return false;
  }
  for (size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digitOrMark = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && digitOrMark)) return false;
  }
  const size_t start = colon + 3;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const size_t at = url.rfind('@', end - 1);
  if (at == std::string::npos || at < start) return false;

  const std::string login = url.substr(start, at - start);
  const size_t cut = login.find_first_of(".:");
  user = login.substr(0, cut);
  password = cut == std::string::npos ? std::string() : login.substr(cut + 1);
  url.erase(start, at + 1 - start);
  return true;
}
