#include "sheets/field_rules.h"

#include <string_view>

#include "settings/field_checks.h"

std::optional<std::string> CheckIntegerText(const std::string& text, const FieldLimit* limit,
                                            int32_t& value) {
  std::string_view digits(text);
  constexpr std::string_view kBlanks = " \t";
  const size_t begin = digits.find_first_not_of(kBlanks);
  digits = begin == std::string_view::npos ? std::string_view() : digits.substr(begin);
  // For blank text find_last_not_of gives npos, and npos + 1 wraps to 0, which yields an empty
  // view.
  digits = digits.substr(0, digits.find_last_not_of(kBlanks) + 1);

  const std::optional<int32_t> parsed = ParseWholeInt(digits);
  if (!parsed) return std::string(kWarnInteger);
  if (limit) {
    if (auto warning = CheckIntegerValue(*limit, *parsed)) return warning;
  }
  // Written only after both checks, so a refused text leaves the caller's variable untouched.
  value = *parsed;
  return std::nullopt;
}

std::optional<std::string> CheckTextLength(const std::string& text, size_t maxChars) {
  FieldLimit limit{};
  limit.maxChars = maxChars;
  return CheckTextValue(limit, text);
}

char MnemonicKey(std::string_view caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    const char c = caption[i + 1];
    if (c == '&') {
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
    return 0;
  }
  return 0;
}
