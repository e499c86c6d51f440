// The text Copy URL puts on the clipboard: a URL's bytes as UTF-8, with "%XX" for every byte
// that is not valid UTF-8, so the library's conversion never empties it.
#include <gtest/gtest.h>
#include <wx/string.h>

#include <string>

#include "ui/display_text.h"

namespace {

struct CopyCase {
  std::string url;
  std::string text;
};

TEST(CopyUrlTextTest, InvalidBytesBecomeEscapes) {
  const CopyCase cases[] = {
      {"http://example.test/a.jpg", "http://example.test/a.jpg"},
      {"http://example.test/caf\xC3\xA9.jpg", "http://example.test/caf\xC3\xA9.jpg"},
      {"http://example.test/caf\xE9.jpg", "http://example.test/caf%E9.jpg"},
      {"http://example.test/\xE2\x82\xAC\xFF", "http://example.test/\xE2\x82\xAC%FF"},
      {"http://example.test/\xC3", "http://example.test/%C3"},                // cut short
      {"http://example.test/\xC0\xAF", "http://example.test/%C0%AF"},         // overlong
      {"http://example.test/\xED\xA0\x80", "http://example.test/%ED%A0%80"},  // surrogate
      {"http://example.test/\xE2\x82x", "http://example.test/%E2%82x"},
      {"http://example.test/\xF4\x90\x80\x80", "http://example.test/%F4%90%80%80"},
  };
  for (const CopyCase& c : cases) {
    const std::string text = EscapeInvalidUtf8(c.url);
    EXPECT_EQ(text, c.text) << c.url;
    // What the clipboard is given converts to the same text and back.
    const wxString wide = wxString::FromUTF8(text.data(), text.size());
    EXPECT_EQ(std::string(wide.utf8_str()), c.text) << c.url;
  }
}

TEST(CopyUrlTextTest, PlainConversionWouldEmptyIt) {
  // The fault the escapes avoid: the library gives nothing for the raw bytes.
  const std::string raw = "http://example.test/caf\xE9.jpg";
  EXPECT_TRUE(wxString::FromUTF8(raw.data(), raw.size()).empty());
  EXPECT_FALSE(wxString::FromUTF8(EscapeInvalidUtf8(raw)).empty());
}

}  // namespace
