// fuzz-links: platform
// fuzz-dict: url
// UnescapeUrl against a plain decoder: every '%' followed by two hexadecimal digits becomes the
// byte they encode, anything else stays; a decoded text of more than 1022 bytes leaves the input
// unchanged. The whole input is the text.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/url_combine.h"

namespace {

constexpr size_t kMaxDecoded = 1022;

std::string ReferenceUnescape(const std::string& text) {
  std::string decoded;
  size_t i = 0;
  while (i < text.size()) {
    const bool escape = text[i] == '%' && i + 2 < text.size() &&
                        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                        std::isxdigit(static_cast<unsigned char>(text[i + 2]));
    if (escape) {
      const char hex[3] = {text[i + 1], text[i + 2], '\0'};
      decoded += static_cast<char>(std::strtol(hex, nullptr, 16));
      i += 3;
    } else {
      decoded += text[i];
      i += 1;
    }
  }
  return decoded.size() > kMaxDecoded ? text : decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::AsView(data, size));
  const std::string got = UnescapeUrl(text);
  const std::string expected = ReferenceUnescape(text);
  FUZZ_CHECK(got == expected, "text", text, "got", got, "expected", expected);
  FUZZ_CHECK(got.size() <= kMaxDecoded || got == text, "text", text);
  return 0;
}
