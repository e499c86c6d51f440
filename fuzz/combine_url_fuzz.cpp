// fuzz-links: platform
// fuzz-dict: url
// CombineUrl against libcurl's URL API: a base and a relative reference made only of RFC 3986
// characters resolve to the same scheme and host (without regard to case), port and path as
// curl_url_set gives for the reference on a handle that holds the base.
//
// Input: the base up to the first '\n', then the reference; the pair runs as it is and again with
// every byte outside the RFC 3986 set mapped into it. Every input runs through the
// combiner (for ASan and UBSan); the comparison is made on the inputs both sides read by RFC 3986:
// - only RFC 3986 characters, and no '&' (the entity rule of ResolveLink comes first), no
//   "javascript", no reference that starts with '#' (ResolveLink refuses both before combining);
// - a base of the form scheme "://" authority path, with a non-empty authority: curl also takes
//   "http:/h" or "http:///h" for a URL with host h;
// - a base path without "." or ".." segments: curl removes them from the base before merging,
//   RFC 3986 only from the merged path (so "/a/.." + "?q" keeps its "..");
// - no empty path segment ("//") in either path: curl's dot removal collapses them;
// - a reference that is not "./" or "../" steps followed by a query: curl then drops the '/'
//   before the '?' ("../?q" on "/b/c/d" gives "/b?q" instead of "/b/?q");
// - a reference that is not empty (curl merges "" like a path, dropping the base's last
//   segment), whose first segment holds a ':' only as the end of a scheme (RFC 3986 4.2: such a
//   segment cannot start a relative path), where a scheme is followed by "//" and a non-empty
//   authority (curl reads "g:h" as the host h), and where "//" is followed by an authority;
// - no '%' in an authority: curl decodes a host's escapes and reads the result as a numeric IPv4
//   address where it can ("0%2e6" is "0.0.0.6"), the combiner copies the authority as it is;
// - schemes of at most 40 characters (curl reads a longer one as a relative path);
// - inputs curl refuses, and results of ours longer than the combiner's limit.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "platform/system.h"
#include "platform/url_combine.h"

namespace {

bool IsRfc3986Char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@!$'()*+,;=%").find(c) != std::string_view::npos;
}

bool AllRfc3986(std::string_view text) {
  for (const char c : text) {
    if (!IsRfc3986Char(c)) return false;
  }
  return true;
}

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The length of the scheme at the start of text (its ':' not counted), 0 when there is none.
size_t SchemeLength(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  size_t i = 1;
  while (i < text.size() && IsSchemeChar(text[i])) ++i;
  return i < text.size() && text[i] == ':' ? i : 0;
}

// "//" and a non-empty authority at the start of text.
bool StartsWithAuthority(std::string_view text) {
  return text.substr(0, 2) == "//" && text.size() > 2 &&
         std::string_view("/?#").find(text[2]) == std::string_view::npos;
}

// The path of a reference or URL: after its scheme and authority, before its query.
std::string_view PathOf(std::string_view text) {
  const size_t scheme = SchemeLength(text);
  if (scheme > 0) text.remove_prefix(scheme + 1);
  if (text.substr(0, 2) == "//") {
    text.remove_prefix(2);
    text.remove_prefix(std::min(text.size(), text.find_first_of("/?#")));
  }
  return text.substr(0, text.find_first_of("?#"));
}

// The authority after "//" (after the scheme, if any); empty when there is none.
std::string_view AuthorityOf(std::string_view text) {
  const size_t scheme = SchemeLength(text);
  if (scheme > 0) text.remove_prefix(scheme + 1);
  if (text.substr(0, 2) != "//") return {};
  text.remove_prefix(2);
  return text.substr(0, text.find_first_of("/?#"));
}

bool HasDotSegment(std::string_view path) {
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view segment = path.substr(from, slash - from);
    if (segment == "." || segment == "..") return true;
    from = slash + 1;
  }
  return false;
}

// libcurl on Windows reads a file: URL's host as the server of a UNC path.
bool CurlReadsAsUncPath(std::string_view url) {
  const size_t scheme = SchemeLength(url);
  if (!kWindowsSystem || scheme != 4) return false;
  std::string name(url.substr(0, 4));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name == "file";
}

bool ComparableBase(std::string_view base) {
  const size_t scheme = SchemeLength(base);
  if (scheme == 0 || scheme > 40 || CurlReadsAsUncPath(base)) return false;
  if (!StartsWithAuthority(base.substr(scheme + 1))) return false;
  const std::string_view path = PathOf(base);
  return path.find("//") == std::string_view::npos && !HasDotSegment(path) &&
         AuthorityOf(base).find('%') == std::string_view::npos;
}

bool ComparableReference(std::string_view ref) {
  if (ref.empty() || ref[0] == '#' || ref.find("javascript") != std::string_view::npos) {
    return false;
  }
  const size_t scheme = SchemeLength(ref);
  if (scheme > 40) return false;
  if (CurlReadsAsUncPath(ref)) return false;
  if (scheme > 0) return StartsWithAuthority(ref.substr(scheme + 1));
  const std::string_view first = ref.substr(0, ref.find_first_of("/?#"));
  if (first.find(':') != std::string_view::npos) return false;
  if (ref.substr(0, 2) == "//" && !StartsWithAuthority(ref)) return false;
  if (PathOf(ref).find("//") != std::string_view::npos) return false;
  if (AuthorityOf(ref).find('%') != std::string_view::npos) return false;
  std::string_view steps = ref;
  if (steps.substr(0, 2) == "./") steps.remove_prefix(2);
  while (steps.substr(0, 3) == "../") steps.remove_prefix(3);
  return steps.empty() || steps[0] != '?';
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct Parts {
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
};

std::string Get(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return "";
  std::string out(text);
  curl_free(text);
  return out;
}

Parts PartsOf(CURLU* url) {
  return {Get(url, CURLUPART_SCHEME), Get(url, CURLUPART_HOST),
          Get(url, CURLUPART_PORT, CURLU_DEFAULT_PORT), Get(url, CURLUPART_PATH)};
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Every byte outside the RFC 3986 set replaced by one inside it, so that most inputs the fuzzer
// makes also give a comparable pair.
std::string ToRfc3986(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@!$'()*+,;=%";
  std::string out(text);
  for (char& c : out) {
    if (!IsRfc3986Char(c)) c = kAlphabet[static_cast<unsigned char>(c) % kAlphabet.size()];
  }
  return out;
}

void Compare(const std::string& base, const std::string& ref) {
  std::string ours;
  const bool combined = CombineUrl(base, ref, ours);
  FUZZ_CHECK(combined || ours.empty(), "base", base, "ref", ref);
  FUZZ_CHECK(ours.size() <= kMaxCombinedUrl, "base", base, "ref", ref);
  if (!combined) return;

  if (!AllRfc3986(base) || !AllRfc3986(ref) || !ComparableBase(base) || !ComparableReference(ref)) {
    return;
  }

  constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME;
  UrlHandle theirs(curl_url());
  FUZZ_CHECK(theirs != nullptr);
  // The base's fragment plays no part in resolving (RFC 3986 5.2.2); curl's own merge would
  // look for the last '/' in it, so it gets the base without one.
  const std::string baseNoFragment = base.substr(0, base.find('#'));
  if (curl_url_set(theirs.get(), CURLUPART_URL, baseNoFragment.c_str(), kFlags) != CURLUE_OK) {
    return;
  }
  if (curl_url_set(theirs.get(), CURLUPART_URL, ref.c_str(), kFlags) != CURLUE_OK) return;
  const Parts expected = PartsOf(theirs.get());

  // Our result read by curl too, with its dot segments left as they are, so that a "." or ".."
  // the combiner failed to remove shows in the path.
  UrlHandle mine(curl_url());
  FUZZ_CHECK(mine != nullptr);
  const CURLUcode parsed =
      curl_url_set(mine.get(), CURLUPART_URL, ours.c_str(), kFlags | CURLU_PATH_AS_IS);
  FUZZ_CHECK(parsed == CURLUE_OK, "base", base, "ref", ref, "ours", ours, "curl error",
             static_cast<int>(parsed), "curl", Get(theirs.get(), CURLUPART_URL));
  const Parts got = PartsOf(mine.get());

  FUZZ_CHECK(EqualNoCase(got.scheme, expected.scheme) && EqualNoCase(got.host, expected.host) &&
                 got.port == expected.port && got.path == expected.path,
             "base", base, "ref", ref, "ours", ours, "curl", Get(theirs.get(), CURLUPART_URL),
             "our scheme", got.scheme, "curl scheme", expected.scheme, "our host", got.host,
             "curl host", expected.host, "our port", got.port, "curl port", expected.port,
             "our path", got.path, "curl path", expected.path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsView(data, size);
  const std::string base(fuzz::TakeLine(input));
  const std::string ref(input);
  Compare(base, ref);
  const std::string mappedBase = ToRfc3986(base);
  const std::string mappedRef = ToRfc3986(ref);
  if (mappedBase != base || mappedRef != ref) Compare(mappedBase, mappedRef);
  return 0;
}
