/*
 * Turns the command line's text settings into checked pairs of a settings row and its value, and
 * later writes those pairs into the settings structures. Resolving comes first and touches no
 * settings: an assignment is split, its name looked up without regard to case, its value
 * normalised and checked, and the pair appended to a ScanValues, or an error text is returned.
 * Applying then walks the pairs in order, so the order in which they were appended decides which
 * of two values for one field stays. Rows are passed around as pointers and recognised by address.
 * The remaining code lists the settings as the profile's sections and works out the last number of
 * an image series.
 */
#include "cli/cli_values.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/session.h"
#include "platform/ascii.h"

namespace {

struct Assignment {
  std::string name;
  std::string value;
};

// "NAME=VALUE" split at its first '='; an error for a text without one or without a name.
std::optional<std::string> Split(const std::string& what, const std::string& text,
                                 Assignment& out) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    return what + text + ": expected NAME=VALUE";
  }
  // Later '=' signs belong to the value: "A=b=c" gives the name "A" and the value "b=c". "A="
  // passes here with an empty value, and it is left to the field's check whether that is
  // acceptable.
  out.name = text.substr(0, eq);
  out.value = text.substr(eq + 1);
  return std::nullopt;
}

// The highest port number; 0 and anything above name no port a proxy can listen on.
constexpr int32_t kMaxPort = 65535;

// A yes/no value as the profile writes it: "1" or "0" for the words a user may type; any other
// text is left for the check to refuse.
std::string YesNoText(const std::string& value) {
  for (const char* yes : {"yes", "true", "on"}) {
    if (EqualsIgnoringAsciiCase(value, yes)) return "1";
  }
  for (const char* no : {"no", "false", "off"}) {
    if (EqualsIgnoringAsciiCase(value, no)) return "0";
  }
  return value;
}

// Normalises the value in place and returns an error that quotes the user's own text, or nothing
// when the value is acceptable. Callers must store the value as it is afterwards, since "yes" has
// become "1" by then. The field must be the table's own row and not a copy, because the port is
// recognised by its address.
template <typename Record>
std::optional<std::string> Check(const std::string& what, const std::string& text,
                                 const SettingField<Record>& field, std::string& value) {
  if (field.kind == FieldKind::YesNo) value = YesNoText(value);
  if (auto warning = CheckFieldText(field, value)) return what + text + ": " + *warning;
  // Only a GlobalSettings row can be compared with the Port row; for session fields the comparison
  // would not compile, so the branch is dropped there. The dereference of ParseWholeInt relies on
  // CheckFieldText having already refused text that is no integer.
  if constexpr (std::is_same_v<Record, GlobalSettings>) {
    if (&field == &SettingRow(&GlobalSettings::Port)) {
      if (auto warning = CheckIntegerValue(CommandLineLimit(field), *ParseWholeInt(value))) {
        return what + text + ": " + *warning;
      }
    }
  }
  return std::nullopt;
}

// Edit distance between two names, without regard to ASCII case.
size_t Distance(std::string_view a, std::string_view b) {
  // One row of the edit-distance table is kept and overwritten for each character of a. Before any
  // character it holds 0, 1, 2, ..., the cost of building b's prefixes from nothing.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous row's entry at j - 1, which the loop has already overwritten in row; a
    // substitution or a match is counted from it.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = AsciiLowerChar(a[i - 1]) == AsciiLowerChar(b[j - 1]);
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "; did you mean A or B?" for the known names nearest to a misspelt one (a few edits away, or
// holding it whole), then where every name is listed.
std::string Suggestion(const std::string& name, const std::vector<std::string>& known) {
  // Longer names may hold more slips: up to 8 characters allow 2 edits, 9 allow 3 and 12 allow 4.
  // Starting best one above the limit keeps a candidate beyond it from being suggested.
  const size_t limit = std::max<size_t>(2, name.size() / 3);
  size_t best = limit + 1;
  std::vector<std::string> nearest;
  const std::string lower = AsciiLowerCopy(name);
  for (const std::string& candidate : known) {
    size_t d = Distance(name, candidate);
    // "level" is 8 edits away from "DownloadLevel" but is contained in it, so it counts as 1.
    // Fewer than 3 characters would match too many names by chance.
    if (d > 1 && lower.size() >= 3 && AsciiLowerCopy(candidate).find(lower) != std::string::npos) {
      d = 1;  // a part of the name: as near as a single slip
    }
    if (d < best) {
      best = d;
      nearest.clear();
    }
    // A nearer candidate has just emptied the list, so what remains is equally near; at most three
    // are kept, in table order.
    if (d == best && d <= limit && nearest.size() < 3) nearest.push_back(candidate);
  }
  std::string text;
  for (size_t i = 0; i < nearest.size(); ++i) {
    // Three names read "A, B or C", two read "A or B".
    text += i == 0 ? "; did you mean " : (i + 1 == nearest.size() ? " or " : ", ");
    text += nearest[i];
  }
  if (!nearest.empty()) text += "?";
  return text + " (netgarner-cli settings lists every name)";
}

// A session value may be set for one run when the profile stores it or a site section may give
// it (SpecialTrick); the values that only the run keeps (PriorityPending) are no settings.
bool IsSessionName(const SessionField& field, bool withSiteOnly) {
  return field.stored || (withSiteOnly && field.siteKey);
}

// Filters with the same test as FindSessionName, so a suggested name is one that the same option
// accepts.
std::vector<std::string> SessionNames(bool withSpecialTrick) {
  std::vector<std::string> names;
  for (const auto& f : SessionRows()) {
    if (IsSessionName(f, withSpecialTrick)) names.push_back(f.name);
  }
  return names;
}

std::vector<std::string> GlobalNames() {
  std::vector<std::string> names;
  for (const auto& f : GlobalProfileFields()) names.push_back(f.name);
  return names;
}

// The field of a name typed in any case; the profile's own lookup is exact.
const SessionField* FindSessionName(const std::string& name, bool withSpecialTrick) {
  for (const auto& f : SessionRows()) {
    if (IsSessionName(f, withSpecialTrick) && EqualsIgnoringAsciiCase(name, f.name)) return &f;
  }
  return nullptr;
}

const GlobalField* FindGlobalName(const std::string& name) {
  for (const auto& f : GlobalProfileFields()) {
    if (EqualsIgnoringAsciiCase(name, f.name)) return &f;
  }
  return nullptr;
}

// Appends one checked session value, or returns the error and appends nothing. A list that looks
// wrongly separated is still accepted as written and only adds a warning. A field named twice is
// appended twice, and the later value wins when they are applied.
std::optional<std::string> AddSession(const std::string& what, const std::string& text,
                                      bool withSpecialTrick, ScanValues& out) {
  Assignment a;
  if (auto error = Split(what, text, a)) return error;
  const SessionField* field = FindSessionName(a.name, withSpecialTrick);
  if (!field) {
    return what + text + ": unknown session setting \"" + a.name + "\"" +
           Suggestion(a.name, SessionNames(withSpecialTrick));
  }
  if (auto error = Check(what, text, *field, a.value)) return error;
  if (auto warning = ListSeparatorWarning(field->name, a.value)) {
    out.warnings.push_back(what + *warning);
  }
  out.session.push_back({field, a.value});
  return std::nullopt;
}

std::optional<std::string> AddGlobal(const std::string& what, const std::string& text,
                                     ScanValues& out) {
  Assignment a;
  if (auto error = Split(what, text, a)) return error;
  const GlobalField* field = FindGlobalName(a.name);
  if (!field) {
    return what + text + ": unknown application setting \"" + a.name + "\"" +
           Suggestion(a.name, GlobalNames());
  }
  if (auto error = Check(what, text, *field, a.value)) return error;
  out.global.push_back({field, a.value});
  return std::nullopt;
}

// Accepts the text only if the whole of it is a number that fits: "12x", an empty text and an
// overflowing number all give nothing. The leading '+' is removed because std::from_chars does not
// take one.
std::optional<int64_t> ParseInt64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <typename Record>
void AppendSection(std::string& out, const char* section, const Record& record,
                   std::span<const SettingField<Record>> fields) {
  out += '[';
  out += section;
  out += "]\n";
  for (const auto& f : fields) {
    out += f.name;
    out += '=';
    out += FieldText(record, f);
    out += '\n';
  }
}

}  // namespace

// Gives pointers to the rows in table order, including those that only a site section can give, to
// match what --set accepts.
std::vector<const SessionField*> SetOptionFields() {
  std::vector<const SessionField*> fields;
  for (const auto& f : SessionRows()) {
    if (IsSessionName(f, true)) fields.push_back(&f);
  }
  return fields;
}

std::vector<const GlobalField*> GlobalOptionFields() {
  std::vector<const GlobalField*> fields;
  for (const auto& f : GlobalProfileFields()) fields.push_back(&f);
  return fields;
}

// The port is held to 1-65535 on the command line, whatever limit its row carries; other fields
// keep their row's limit. Check uses the same function, so a range shown from here agrees with the
// one enforced.
FieldLimit CommandLineLimit(const GlobalField& field) {
  if (&field == &SettingRow(&GlobalSettings::Port)) return FieldLimit{1, kMaxPort};
  return field.limit;
}

// Collects values from the weakest source to the strongest: with --set DownloadLevel=2 and --level
// 5 both are appended, and 5 stays. The first error ends the work and leaves out partly filled, so
// it must not be applied then.
std::optional<std::string> ResolveScanValues(const CliOptions& options, ScanValues& out) {
  out = {};
  // The preset first, so that whatever the command line names itself wins over it.
  if (options.mirror) {
    for (const PresetValue& v : MirrorPreset()) out.session.push_back({v.row, v.value});
  }
  for (const auto& text : options.sets) {
    if (auto error = AddSession("--set ", text, true, out)) return error;
  }
  for (const auto& text : options.globals) {
    if (auto error = AddGlobal("--global ", text, out)) return error;
  }
  if (options.path) {
    const SessionField* field = &SettingRow(&SessionSettings::DownloadPath);
    // A copy, because Check may rewrite the value while the error still quotes what was typed.
    std::string value = *options.path;
    if (auto error = Check("--path ", *options.path, *field, value)) return error;
    out.session.push_back({field, value});
  }
  if (options.level) {
    const SessionField* field = &SettingRow(&SessionSettings::DownloadLevel);
    std::string value = *options.level;
    if (auto error = Check("--level ", *options.level, *field, value)) return error;
    out.session.push_back({field, value});
  }
  if (options.connections) {
    const SessionField* field = &SettingRow(&SessionSettings::Connections);
    std::string value = *options.connections;
    if (auto error = Check("--connections ", *options.connections, *field, value)) return error;
    out.session.push_back({field, value});
  }
  return std::nullopt;
}

// Takes application and session names alike; a name found in both would go to the application
// settings. Values the profile does not store are refused as unknown. One bad assignment fails the
// whole call, and RunCli then returns before it opens the profile, so none of the others is saved.
std::optional<std::string> ResolveStoredValues(const std::vector<std::string>& assignments,
                                               ScanValues& out) {
  out = {};
  for (const auto& text : assignments) {
    Assignment a;
    if (auto error = Split("settings ", text, a)) return error;
    if (FindGlobalName(a.name)) {
      if (auto error = AddGlobal("settings ", text, out)) return error;
    } else if (FindSessionName(a.name, false)) {
      if (auto error = AddSession("settings ", text, false, out)) return error;
    } else {
      std::vector<std::string> known = GlobalNames();
      for (std::string& name : SessionNames(false)) known.push_back(std::move(name));
      return "settings " + text + ": unknown profile value \"" + a.name + "\"" +
             Suggestion(a.name, known);
    }
  }
  return std::nullopt;
}

// SetFieldText's result is dropped, so unsuitable text has to be refused earlier, while the values
// are resolved.
void ApplySessionValues(const std::vector<SessionValue>& values, SessionSettings& settings) {
  for (const auto& v : values) (void)SetFieldText(settings, *v.field, v.value);
}

void ApplyGlobalValues(const std::vector<GlobalValue>& values, GlobalSettings& globals) {
  for (const auto& v : values) (void)SetFieldText(globals, *v.field, v.value);
}

std::string FormatSettingsListing(const GlobalSettings& globals, const SessionSettings& defaults) {
  std::string out;
  AppendSection(out, kSettingsSection, globals, GlobalProfileFields());
  AppendSection(out, kSessionSection, defaults, SessionProfileFields());
  return out;
}

// Finds the series' last number from --last, or from --count when --last is absent; --last wins if
// both are given. With neither, the text is empty and the error names --last.
std::optional<std::string> ResolveImageLast(const ImageUrlParse& parse, const CliOptions& options,
                                            int32_t& last) {
  const bool byCount = !options.last && options.count;
  const std::string what = byCount ? "--count " : "--last ";
  const std::string text = byCount ? *options.count : options.last.value_or(std::string());
  const auto n = ParseInt64(text);
  if (!n) return what + text + ": " + kWarnInteger;

  int64_t wanted = *n;
  if (byCount) {
    // first + N - 1, kept from overflowing: below one image it is raised to the first number,
    // beyond the largest number lowered to it.
    if (*n < 1) {
      wanted = parse.first;
    } else if (*n > parse.largest) {
      // One past the largest number is enough for the clamp below to act on, and it avoids adding
      // an arbitrarily large count.
      wanted = static_cast<int64_t>(parse.largest) + 1;
    } else {
      // With a first number of 5, --count 10 gives 14, since the first image is itself counted.
      wanted = static_cast<int64_t>(parse.first) + *n - 1;
    }
  }
  last = ClampImageLast(wanted, parse.first, parse.largest);
  // Tested after clamping, so the count in the message is that of the range that would really be
  // queued. A series that is too long is refused, not shortened.
  if (last > ImageLastCeiling(parse.first, parse.largest)) {
    return what + text + ": the series would hold " +
           std::to_string(ImageRangeCount(parse.first, last)) + " entries; the limit is " +
           std::to_string(MaxQueuedEntries) + " entries";
  }
  return std::nullopt;
}
