// Shared by the fuzz targets: the invariant check that stops the run with the values that broke
// it, and the splitting of one fuzz input into the parts a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

// A broken invariant ends the run: libFuzzer keeps the input, the replay test fails.
#define FUZZ_CHECK(cond, ...)                                                           \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
      ::fuzz::Describe(__VA_ARGS__);                                                    \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

namespace fuzz {

// A value printed with C escapes, so control bytes and NULs show.
inline std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (u < 0x20 || u >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

inline void Describe() {}
// Describe("label", value, "label", value, ...): one line per pair.
template <typename Value, typename... Rest>
void Describe(const char* label, const Value& value, const Rest&... rest) {
  if constexpr (std::is_convertible_v<Value, std::string_view>) {
    std::fprintf(stderr, "  %s: '%s'\n", label, Escaped(std::string_view(value)).c_str());
  } else {
    std::fprintf(stderr, "  %s: %s\n", label, std::to_string(value).c_str());
  }
  Describe(rest...);
}

// Takes the text up to the first '\n' (or all of it) off the front of input.
inline std::string_view TakeLine(std::string_view& input) {
  const size_t end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

inline std::string_view AsView(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
