#include "settings/field_checks.h"

#include <utility>

#include "settings/messages.h"

namespace {

// The warnings hold each of their placeholders once.
std::string Fill(std::string text, std::string_view arg1, std::string_view arg2 = {}) {
  for (const auto& [placeholder, arg] : {std::pair{"%1", arg1}, std::pair{"%2", arg2}}) {
    const size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, 2, arg);
  }
  return text;
}

std::string RangeWarning(int32_t minimum, int32_t maximum) {
  return Fill(kWarnIntegerRange, std::to_string(minimum), std::to_string(maximum));
}

std::optional<std::string> CheckLength(std::string_view text, size_t maxChars) {
  if (maxChars != 0 && CountCharacters(text) > maxChars) {
    return Fill(kWarnMaxChars, std::to_string(maxChars));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckIntegerValue(const FieldLimit& limit, int64_t value) {
  if (value < limit.minimum || value > limit.maximum) {
    // A field without a range still holds only what 32 bits carry.
    if (limit.minimum == INT32_MIN && limit.maximum == INT32_MAX) return std::string(kWarnInteger);
    return RangeWarning(limit.minimum, limit.maximum);
  }
  return std::nullopt;
}

std::optional<std::string> CheckTextValue(const FieldLimit& limit, std::string_view text) {
  if (auto warning = CheckLength(text, limit.maxChars)) return warning;
  if (limit.forbiddenChars && text.find_first_of(limit.forbiddenChars) != std::string_view::npos) {
    return std::string(MessageText(IDS_INVALID_EXTENSION_CHAR));
  }
  return std::nullopt;
}

std::optional<std::string> CheckFieldText(FieldKind kind, const FieldLimit& limit,
                                          std::string_view text) {
  switch (kind) {
    case FieldKind::YesNo:
      if (text == "0" || text == "1") return std::nullopt;
      if (!ParseWholeInt(text)) return std::string(kWarnInteger);
      return RangeWarning(0, 1);
    case FieldKind::Integer: {
      const auto value = ParseWholeInt(text);
      if (!value) return std::string(kWarnInteger);
      return CheckIntegerValue(limit, *value);
    }
    case FieldKind::Text:
    case FieldKind::List:
      return CheckTextValue(limit, text);
  }
  return std::nullopt;
}

std::optional<std::string> CheckUrlText(std::string_view url) {
  return CheckLength(url, kMaxUrlChars);
}

size_t CountCharacters(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    // Every byte but a UTF-8 continuation byte starts a character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}
