/*
 * Binds command-line texts to rows of the settings tables, checks them, and later stores the
 * checked texts into settings records. Resolving comes first and changes no record: it stops at
 * the first bad argument and returns its error text, while an empty optional means success.
 * Applying then ignores the result of each store, so it relies on values that have been through
 * resolving. Values are stored in list order, so the last one for a field wins. The settings
 * listing and the end of an image series are worked out separately from that path.
 */
#include "cli/cli_values.h"

#include <charconv>
#include <string_view>

#include "core/session.h"

namespace {

struct Assignment {
  std::string name;
  std::string value;
};

// "NAME=VALUE" split at its first '='; an error for a text without one or without a name.
std::optional<std::string> Split(const std::string& what, const std::string& text,
                                 Assignment& out) {
  // Only the first '=' separates, so "A=b=c" gives the value "b=c" and "A=" gives an empty value,
  // which is left to the field's own check. "=5" has its '=' at position 0 and is refused for lack
  // of a name.
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    return what + text + ": expected NAME=VALUE";
  }
  out.name = text.substr(0, eq);
  out.value = text.substr(eq + 1);
  return std::nullopt;
}

// Record is deduced from the field, so session and application rows share this check. The prefix
// in what brings its own trailing space.
template <typename Record>
std::optional<std::string> Check(const std::string& what, const std::string& text,
                                 const SettingField<Record>& field, const std::string& value) {
  if (auto warning = CheckFieldText(field, value)) return what + text + ": " + *warning;
  return std::nullopt;
}

// Compares addresses, not names: the pointer must lead into the profile table itself, and a copy
// of a row would not be recognised.
bool IsStoredSessionValue(const SessionField* field) {
  for (const auto& f : SessionProfileFields()) {
    if (&f == field) return true;
  }
  return false;
}

std::optional<std::string> AddSession(const std::string& what, const std::string& text,
                                      bool withSpecialTrick, ScanValues& out) {
  Assignment a;
  if (auto error = Split(what, text, a)) return error;
  const SessionField* field = FindSessionField(a.name);
  // A field that is not stored is treated as not found, so it gives the same error as a misspelt
  // name.
  if (field && !withSpecialTrick && !IsStoredSessionValue(field)) field = nullptr;
  if (!field) return what + text + ": unknown session setting \"" + a.name + "\"";
  if (auto error = Check(what, text, *field, a.value)) return error;
  out.session.push_back({field, a.value});
  return std::nullopt;
}

std::optional<std::string> AddGlobal(const std::string& what, const std::string& text,
                                     ScanValues& out) {
  Assignment a;
  if (auto error = Split(what, text, a)) return error;
  const GlobalField* field = FindGlobalField(a.name);
  if (!field) return what + text + ": unknown application setting \"" + a.name + "\"";
  if (auto error = Check(what, text, *field, a.value)) return error;
  out.global.push_back({field, a.value});
  return std::nullopt;
}

std::optional<int64_t> ParseInt64(std::string_view text) {
  // std::from_chars accepts a minus sign but no plus, so a leading plus is dropped first and "+12"
  // reads as 12.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12x" stops at the x and is refused, as are an empty text, a
  // lone "+" and a number beyond 64 bits.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <typename Record>
void AppendSection(std::string& out, const char* section, const Record& record,
                   const std::vector<SettingField<Record>>& fields) {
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

std::optional<std::string> ResolveScanValues(const CliOptions& options, ScanValues& out) {
  out = {};
  for (const auto& text : options.sets) {
    if (auto error = AddSession("--set ", text, true, out)) return error;
  }
  for (const auto& text : options.globals) {
    if (auto error = AddGlobal("--global ", text, out)) return error;
  }
  if (options.path) {
    const SessionField* field = FindSessionField("DownloadPath");
    if (auto error = Check("--path ", *options.path, *field, *options.path)) return error;
    // Appended after the --set entries, so -o wins over a DownloadPath given there.
    out.session.push_back({field, *options.path});
  }
  if (options.level) {
    const SessionField* field = FindSessionField("DownloadLevel");
    if (auto error = Check("--level ", *options.level, *field, *options.level)) return error;
    out.session.push_back({field, *options.level});
  }
  return std::nullopt;
}

std::optional<std::string> ResolveStoredValues(const std::vector<std::string>& assignments,
                                               ScanValues& out) {
  out = {};
  for (const auto& text : assignments) {
    // This split only picks the table by name; AddGlobal or AddSession splits the text again. The
    // application table is asked first.
    Assignment a;
    if (auto error = Split("settings ", text, a)) return error;
    if (FindGlobalField(a.name)) {
      if (auto error = AddGlobal("settings ", text, out)) return error;
    } else if (const SessionField* field = FindSessionField(a.name);
               field && IsStoredSessionValue(field)) {
      if (auto error = AddSession("settings ", text, false, out)) return error;
    } else {
      return "settings " + text + ": unknown profile value \"" + a.name + "\"";
    }
  }
  return std::nullopt;
}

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

std::optional<std::string> ResolveImageLast(const ImageUrlParse& parse, const CliOptions& options,
                                            int32_t& last) {
  // --last wins when both are given. With neither, the text is empty and fails below as not being
  // an integer.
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
      // One past the largest number is enough, since the clamp below brings it back. The cast
      // comes first so that the addition is done in 64 bits.
      wanted = static_cast<int64_t>(parse.largest) + 1;
    } else {
      // N is at most parse.largest here, so the sum fits. First 5 with N 3 gives 5 + 3 - 1 = 7,
      // the numbers 5, 6 and 7.
      wanted = static_cast<int64_t>(parse.first) + *n - 1;
    }
  }
  last = ClampImageLast(wanted, parse.first, parse.largest);
  // The limit is tested on the clamped number, so a huge --last is refused only if the series up
  // to the largest number is itself too long. On that error last has already been overwritten.
  if (last > ImageLastCeiling(parse.first, parse.largest)) {
    return what + text + ": the series would hold " +
           std::to_string(ImageRangeCount(parse.first, last)) + " entries; the limit is " +
           std::to_string(MaxQueuedEntries) + " entries";
  }
  return std::nullopt;
}
