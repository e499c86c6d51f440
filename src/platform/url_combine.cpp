#include "platform/url_combine.h"

#include "platform/ascii.h"

namespace {

// A URL or reference cut into its parts by the generic split of RFC 3986 (appendix B), with
// one difference: query and fragment stay together as one verbatim tail.
struct Reference {
  bool hasScheme = false;
  std::string_view scheme;
  bool hasAuthority = false;
  std::string_view authority;
  std::string_view path;
  std::string_view tail;  // from the first '?' or '#' on; empty when there is neither
};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsSchemeChar(char c) {
  return IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Blanks and control bytes, the characters a browser strips around an attribute value.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

Reference Split(std::string_view s) {
  Reference r;
  // A scheme only when the text before the first ':' is a well-formed one; "My Pic:1.jpg" or
  // "./a:b" are paths.
  if (!s.empty() && IsAlpha(s[0])) {
    size_t i = 1;
    while (i < s.size() && IsSchemeChar(s[i])) ++i;
    if (i < s.size() && s[i] == ':') {
      r.hasScheme = true;
      r.scheme = s.substr(0, i);
      s.remove_prefix(i + 1);
    }
  }
  if (s.substr(0, 2) == "//") {
    s.remove_prefix(2);
    const size_t end = s.find_first_of("/?#");
    r.hasAuthority = true;
    r.authority = s.substr(0, end);
    s.remove_prefix(r.authority.size());
  }
  const size_t tail = s.find_first_of("?#");
  r.path = s.substr(0, tail);
  if (tail != std::string_view::npos) r.tail = s.substr(tail);
  return r;
}

// The "?query" part of a tail, without any fragment.
std::string_view QueryOf(std::string_view tail) {
  if (tail.empty() || tail.front() != '?') return {};
  return tail.substr(0, tail.find('#'));
}

// Drops the last segment of out together with the '/' before it.
void DropLastSegment(std::string& out) {
  const size_t slash = out.rfind('/');
  out.erase(slash == std::string::npos ? 0 : slash);
}

// The merge of a reference path with the base's, for a reference path that does not start
// with '/'.
std::string Merge(const Reference& base, std::string_view path) {
  if (base.hasAuthority && base.path.empty()) return "/" + std::string(path);
  const size_t slash = base.path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  std::string merged(base.path.substr(0, slash + 1));
  merged += path;
  return merged;
}

// Longest text UnescapeUrl produces; longer results leave the input as it was.
constexpr size_t kMaxUnescaped = 1022;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  while (!in.empty()) {
    if (in.substr(0, 3) == "../") {
      in.remove_prefix(3);
    } else if (in.substr(0, 2) == "./") {
      in.remove_prefix(2);
    } else if (in.substr(0, 3) == "/./") {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.substr(0, 4) == "/../") {
      in.remove_prefix(3);
      DropLastSegment(out);
    } else if (in == "/..") {
      in = "/";
      DropLastSegment(out);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // Move the first segment, with its leading '/' if any, to the output.
      const size_t next = in.find('/', 1);
      const size_t len = next == std::string_view::npos ? in.size() : next;
      out.append(in.substr(0, len));
      in.remove_prefix(len);
    }
  }
  return out;
}

bool CombineUrl(std::string_view base, std::string_view relative, std::string& out) {
  out.clear();
  const Reference b = Split(base);
  if (!b.hasScheme) return false;

  while (!relative.empty() && IsBlankOrControl(relative.front())) relative.remove_prefix(1);
  if (relative.find_first_of("?#") == std::string_view::npos) {
    while (!relative.empty() && IsBlankOrControl(relative.back())) relative.remove_suffix(1);
  }
  Reference r = Split(relative);
  // "http:g" on an http page means "g" to every browser; keep that reading.
  if (r.hasScheme && !r.hasAuthority && EqualsIgnoringAsciiCase(r.scheme, b.scheme))
    r.hasScheme = false;

  std::string_view scheme = b.scheme;
  bool hasAuthority = b.hasAuthority;
  std::string_view authority = b.authority;
  std::string path;
  std::string_view query;  // only ever the base's query; the reference's tail follows it
  if (r.hasScheme) {
    scheme = r.scheme;
    hasAuthority = r.hasAuthority;
    authority = r.authority;
    path = RemoveDotSegments(r.path);
  } else if (r.hasAuthority) {
    hasAuthority = true;
    authority = r.authority;
    path = RemoveDotSegments(r.path);
  } else if (r.path.empty()) {
    path = std::string(b.path);
    if (r.tail.empty() || r.tail.front() == '#') query = QueryOf(b.tail);
  } else if (r.path.front() == '/') {
    path = RemoveDotSegments(r.path);
  } else {
    path = RemoveDotSegments(Merge(b, r.path));
  }

  const size_t length = scheme.size() + 1 + (hasAuthority ? 2 + authority.size() : 0) +
                        path.size() + query.size() + r.tail.size();
  if (length > kMaxCombinedUrl) return false;
  out.reserve(length);
  out.append(scheme);
  out += ':';
  if (hasAuthority) {
    out += "//";
    out.append(authority);
  }
  out += path;
  out.append(query);
  out.append(r.tail);
  return true;
}

std::string UnescapeUrl(const std::string& text) {
  std::string out;
  out.reserve(text.size() < kMaxUnescaped ? text.size() : kMaxUnescaped);
  for (size_t i = 0; i < text.size(); ++i) {
    if (out.size() == kMaxUnescaped) return text;
    if (const int byte = EscapedByteAt(text, i); byte >= 0) {
      out += static_cast<char>(byte);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

int EscapedByteAt(std::string_view text, size_t at) {
  if (at + 2 >= text.size() || text[at] != '%') return -1;
  const int high = HexValue(text[at + 1]);
  const int low = HexValue(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

void AppendEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}
