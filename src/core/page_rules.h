// The window-free rules of the property pages: every field's limits with the warnings they give.
// The desktop pages and the command line both call these, so both refuse and accept alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "settings/session_settings.h"
#include "settings/setting_fields.h"

// ---- field limits ----

// The framework's standard data-entry warnings; %1 and %2 are filled in.
inline constexpr const char* kWarnInteger = "Please enter an integer.";
inline constexpr const char* kWarnIntegerRange = "Please enter an integer between %1 and %2.";
inline constexpr const char* kWarnMaxChars = "Please enter no more than %1 characters.";

// One edit box's limit, keyed by the profile value name of the field it edits.
struct FieldLimit {
  const char* section;  // kSessionSection or kSettingsSection
  const char* name;
  FieldKind kind;  // Integer or Text
  // Integer: the accepted range (the whole 32-bit range for "integer, no range").
  int32_t minimum = INT32_MIN;
  int32_t maximum = INT32_MAX;
  // Text: the longest accepted text in characters (0 for no limit), and characters refused
  // with message 142 (nullptr for none).
  size_t maxChars = 0;
  const char* forbiddenChars = nullptr;
};

// Every limit of the session pages (Target Path, Filters) and the preference pages
// (Preferences, Proxy). Names are unique across both sections.
const std::vector<FieldLimit>& PageFieldLimits();
const FieldLimit* FindFieldLimit(std::string_view name);

// The warning for a value outside the limit, or nothing when it may be stored.
std::optional<std::string> CheckIntegerValue(const FieldLimit& limit, int64_t value);
std::optional<std::string> CheckTextValue(const FieldLimit& limit, std::string_view text);

// A value as text (the command line's NAME=VALUE), for a field of the given kind: the text must
// parse as the field's kind (yes/no as 0 or 1, checked like an integer between 0 and 1) and keep
// the field's limit, if it has one. Nothing returned means SetFieldText will take the text.
std::optional<std::string> CheckFieldText(std::string_view name, FieldKind kind,
                                          std::string_view text);
template <typename Record>
std::optional<std::string> CheckFieldText(const SettingField<Record>& field,
                                          std::string_view text) {
  return CheckFieldText(field.name, field.kind, text);
}

// The URL boxes of the Html Path and Image Path pages hold at most this many characters.
inline constexpr size_t kMaxUrlChars = 1024;
std::optional<std::string> CheckUrlText(std::string_view url);

// Characters as an edit box counts them: UTF-8 sequences, not bytes.
size_t CountCharacters(std::string_view text);
