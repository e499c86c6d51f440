// The profile value names of both settings records, each bound once to its field and type, in
// the order the profile reads and writes them. The profile code, the command line's
// "--set NAME=VALUE" and its settings listing all walk these tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/global_settings.h"
#include "settings/session_settings.h"

enum class FieldKind { YesNo, Integer, Text };

template <typename Record>
struct SettingField {
  const char* name;
  FieldKind kind;
  AtomicField<bool> Record::*yesNo = nullptr;
  AtomicField<int32_t> Record::*integer = nullptr;
  GuardedString Record::*text = nullptr;
};

using SessionField = SettingField<SessionSettings>;
using GlobalField = SettingField<GlobalSettings>;

// Profile order, exactly the fields that have a profile value.
const std::vector<SessionField>& SessionProfileFields();
const std::vector<GlobalField>& GlobalProfileFields();

// Lookup by value name (exact, case-sensitive, as the profile names them). SpecialTrick is
// found too by FindSessionField, though it has no profile value.
const SessionField* FindSessionField(std::string_view name);
const GlobalField* FindGlobalField(std::string_view name);

// The value as the profile stores it: yes/no as 0 or 1, integers in decimal, texts as they are.
template <typename Record>
std::string FieldText(const Record& record, const SettingField<Record>& field) {
  switch (field.kind) {
    case FieldKind::YesNo: return (record.*field.yesNo).Get() ? "1" : "0";
    case FieldKind::Integer: return std::to_string((record.*field.integer).Get());
    case FieldKind::Text: return (record.*field.text).Get();
  }
  return {};
}

// Parses a command-line or profile text for the field: yes/no takes 0 or 1, integers a whole
// decimal number that fits 32 bits. Nothing is stored when the text does not parse.
template <typename Record>
[[nodiscard]] bool SetFieldText(Record& record, const SettingField<Record>& field,
                                std::string_view value);

std::optional<int32_t> ParseWholeInt(std::string_view text);

// True for the values that hold ';'-separated lists: FileExtensions and the five name filters
// (profile names; a site section's "ImageFilenameFilter" and "HtmlFilenameFilter" count too).
// Names compare without regard to ASCII case.
bool IsSemicolonList(std::string_view name);

// For a list value written with ',' and no ';' (a whole list taken as one item, which matches
// next to nothing): the one-line warning "NAME=VALUE: ...", naming the value and saying how lists
// are separated. Nothing for any other value. The value itself is used as written.
std::optional<std::string> ListSeparatorWarning(std::string_view name, std::string_view value);
