#include "ui/display_text.h"

namespace {

// The length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one: no
// overlong forms, no surrogates, nothing above U+10FFFF.
size_t ValidSequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string EscapeInvalidUtf8(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t length = ValidSequenceLength(bytes, i);
    if (length > 0) {
      out.append(bytes.data() + i, length);
      i += length;
      continue;
    }
    // Only the first byte is given up: what follows may start a valid sequence.
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
    ++i;
  }
  return out;
}

wxString DisplayText(std::string_view bytes) {
  const std::string valid = EscapeInvalidUtf8(bytes);
  return wxString::FromUTF8(valid.data(), valid.size());
}
