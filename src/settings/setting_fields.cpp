/*
 * Connects the settings table to text. A name is resolved to its row by FindSessionField or
 * FindGlobalField, and SetFieldText then uses that row's kind and member pointer to parse a text
 * and store it in a record. The list checks at the end work on names and texts alone and touch no
 * record.
 */
#include "settings/setting_fields.h"

#include <charconv>

#include "platform/ascii.h"

namespace {

// The result points into the constant table itself, so it stays valid while the program runs;
// nullptr when no name matches.
template <typename Record>
const SettingField<Record>* FindRow(std::span<const SettingField<Record>> rows,
                                    std::string_view name) {
  for (const auto& row : rows) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

}  // namespace

const SessionField* FindSessionField(std::string_view name) { return FindRow(SessionRows(), name); }

const GlobalField* FindGlobalField(std::string_view name) { return FindRow(GlobalRows(), name); }

std::optional<int32_t> ParseWholeInt(std::string_view text) {
  // from_chars accepts a leading '-' but no '+', so "+5" is parsed as "5".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12x" parses as 12 but leaves end before the 'x', and 2147483648 sets ec; both are refused.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The row's limit is not applied here: "99" for Connections is stored although its range ends at
// 16.
template <typename Record>
bool SetFieldText(Record& record, const SettingField<Record>& field, std::string_view value) {
  switch (field.kind) {
    case FieldKind::YesNo:
      if (value != "0" && value != "1") return false;
      (record.*field.yesNo).Set(value == "1");
      return true;
    case FieldKind::Integer: {
      const auto number = ParseWholeInt(value);
      if (!number) return false;
      (record.*field.integer).Set(*number);
      return true;
    }
    case FieldKind::Text:
    case FieldKind::List:
      (record.*field.text).Set(std::string(value));
      return true;
  }
  return false;
}

// The template's body is visible only here, so each record type needs its instantiation for other
// sources to link.
template bool SetFieldText(SessionSettings&, const SessionField&, std::string_view);
template bool SetFieldText(GlobalSettings&, const GlobalField&, std::string_view);

bool IsSemicolonList(std::string_view name) {
  for (const auto& row : SessionRows()) {
    if (row.kind != FieldKind::List) continue;
    if (EqualsIgnoringAsciiCase(name, row.name)) return true;
    // Some list rows, such as FileExtensions, have a null siteKey.
    if (row.siteKey && EqualsIgnoringAsciiCase(name, row.siteKey)) return true;
  }
  return false;
}

std::optional<std::string> ListSeparatorWarning(std::string_view name, std::string_view value) {
  if (!IsSemicolonList(name)) return std::nullopt;
  // One ';' is enough to silence the warning: "jpg,png" is reported, "jpg,png;gif" is not.
  if (value.find(',') == std::string_view::npos || value.find(';') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(name) + "=" + std::string(value) +
         ": lists are separated by ';', not ',' (the value is used as written)";
}
