#include "core/page_rules.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/messages.h"
#include "platform/text_replace.h"

namespace {

// "%1" is filled before "%2", so arg1 must not itself contain "%2"; the callers pass decimal
// numbers.
std::string Fill(std::string text, std::string_view arg1, std::string_view arg2 = {}) {
  ReplaceAll(text, "%1", arg1);
  ReplaceAll(text, "%2", arg2);
  return text;
}

std::string RangeWarning(int32_t minimum, int32_t maximum) {
  return Fill(kWarnIntegerRange, std::to_string(minimum), std::to_string(maximum));
}

// A maximum of 0 turns the check off. The maximum itself is accepted: with 1024, a text of 1024
// characters passes and one of 1025 is refused.
std::optional<std::string> CheckLength(std::string_view text, size_t maxChars) {
  if (maxChars != 0 && CountCharacters(text) > maxChars) {
    return Fill(kWarnMaxChars, std::to_string(maxChars));
  }
  return std::nullopt;
}

FieldLimit Range(const char* section, const char* name, int32_t minimum, int32_t maximum) {
  return {section, name, FieldKind::Integer, minimum, maximum};
}

FieldLimit AnyInteger(const char* section, const char* name) {
  return {section, name, FieldKind::Integer};
}

FieldLimit Chars(const char* section, const char* name, size_t maxChars,
                 const char* forbidden = nullptr) {
  return {section, name, FieldKind::Text, INT32_MIN, INT32_MAX, maxChars, forbidden};
}

}  // namespace

// Built on the first call and constant afterwards, so the pointers FindFieldLimit hands out stay
// valid.
const std::vector<FieldLimit>& PageFieldLimits() {
  static const std::vector<FieldLimit> limits = {
      // Target Path
      Chars(kSessionSection, "DownloadPath", 1024),
      Range(kSessionSection, "DownloadLevel", 1, 999),
      Range(kSessionSection, "DownloadTime", 1, 240),
      Range(kSessionSection, "DownloadRetries", 0, 10),
      // Filters
      Chars(kSessionSection, "FileExtensions", 256, "*?:\\.\"|"),
      Range(kSessionSection, "FileSizeFilter", 1, 500),
      // The Duplicates list offers "Ignore", "Overwrite" and "Rename".
      Range(kSessionSection, "DuplicateAction", DuplicateIgnore, DuplicateRename),
      // Preferences
      Range(kSettingsSection, "Threads", 1, 16),
      // Proxy
      AnyInteger(kSettingsSection, "Port"),
  };
  return limits;
}

const FieldLimit* FindFieldLimit(std::string_view name) {
  for (const auto& limit : PageFieldLimits()) {
    if (name == limit.name) return &limit;
  }
  return nullptr;
}

std::optional<std::string> CheckIntegerValue(const FieldLimit& limit, int64_t value) {
  if (value < limit.minimum || value > limit.maximum) {
    // A field without a range still holds only what 32 bits carry.
    if (limit.minimum == INT32_MIN && limit.maximum == INT32_MAX) return std::string(kWarnInteger);
    // Both bounds are inclusive, so DownloadRetries accepts 0 and 10 and refuses 11 with a warning
    // naming both.
    return RangeWarning(limit.minimum, limit.maximum);
  }
  return std::nullopt;
}

std::optional<std::string> CheckTextValue(const FieldLimit& limit, std::string_view text) {
  // Length is checked first, so a text that is both too long and contains a refused character gets
  // the length warning.
  if (auto warning = CheckLength(text, limit.maxChars)) return warning;
  if (limit.forbiddenChars && text.find_first_of(limit.forbiddenChars) != std::string_view::npos) {
    // The id must keep its row in the message catalogue, since a std::string cannot be built from
    // a null pointer.
    return std::string(MessageText(IDS_INVALID_EXTENSION_CHAR));
  }
  return std::nullopt;
}

std::optional<std::string> CheckFieldText(std::string_view name, FieldKind kind,
                                          std::string_view text) {
  switch (kind) {
    case FieldKind::YesNo:
      if (text == "0" || text == "1") return std::nullopt;
      // Text that is no integer gets the integer warning; a number such as 2 gets the range
      // warning.
      if (!ParseWholeInt(text)) return std::string(kWarnInteger);
      return RangeWarning(0, 1);
    case FieldKind::Integer: {
      const auto value = ParseWholeInt(text);
      if (!value) return std::string(kWarnInteger);
      const FieldLimit* limit = FindFieldLimit(name);
      // A field with no limit of its own kind passes once its text parses.
      if (limit && limit->kind == FieldKind::Integer) return CheckIntegerValue(*limit, *value);
      return std::nullopt;
    }
    case FieldKind::Text: {
      const FieldLimit* limit = FindFieldLimit(name);
      if (limit && limit->kind == FieldKind::Text) return CheckTextValue(*limit, text);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> CheckUrlText(std::string_view url) {
  return CheckLength(url, kMaxUrlChars);
}

// "é" is the two bytes C3 A9: C3 is counted and A9 is skipped, giving one character.
size_t CountCharacters(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    // Every byte but a UTF-8 continuation byte starts a character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}
