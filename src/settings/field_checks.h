// The data-entry checks of every value: a value's row gives its limit, and a value outside it
// gets the framework's standard warning. The desktop pages and the command line both call these,
// so both refuse and accept alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/setting_fields.h"

// The framework's standard data-entry warnings; %1 and %2 are filled in.
inline constexpr const char* kWarnInteger = "Please enter an integer.";
inline constexpr const char* kWarnIntegerRange = "Please enter an integer between %1 and %2.";
inline constexpr const char* kWarnMaxChars = "Please enter no more than %1 characters.";

// The warning for a value outside the limit, or nothing when it may be stored.
std::optional<std::string> CheckIntegerValue(const FieldLimit& limit, int64_t value);
std::optional<std::string> CheckTextValue(const FieldLimit& limit, std::string_view text);

// A value as text (the command line's NAME=VALUE), for a field of the given kind: the text must
// parse as the field's kind (yes/no as 0 or 1, checked like an integer between 0 and 1) and keep
// the limit. Nothing returned means SetFieldText will take the text.
std::optional<std::string> CheckFieldText(FieldKind kind, const FieldLimit& limit,
                                          std::string_view text);
template <typename Record>
std::optional<std::string> CheckFieldText(const SettingField<Record>& field,
                                          std::string_view text) {
  return CheckFieldText(field.kind, field.limit, text);
}

// The URL boxes of the Html Path and Image Path pages hold at most this many characters.
inline constexpr size_t kMaxUrlChars = 1024;
std::optional<std::string> CheckUrlText(std::string_view url);

// Characters as an edit box counts them: UTF-8 sequences, not bytes.
size_t CountCharacters(std::string_view text);
