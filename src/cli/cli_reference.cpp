/*
 * Documents the settings from the field tables, so that help and man page describe the same rows.
 * MakeSettingsReference turns each row into a SettingDoc through Describe; SettingsHelpText and
 * SettingsManSection then lay out those records, sharing SettingFacts for the line on type, range
 * and default. Text from the tables passes through Roff on its way into the man page.
 * SiteKeysManList stands apart and reads the rows directly.
 */
#include "cli/cli_reference.h"

#include <string_view>

#include "cli/cli_values.h"
#include "platform/paths.h"
#include "settings/setting_fields.h"

namespace {

// The limit comes as its own argument because application settings use the one from
// CommandLineLimit, not a member of the field.
template <typename Record>
SettingDoc Describe(const SettingField<Record>& field, const FieldLimit& limit) {
  SettingDoc doc;
  doc.name = field.name;
  doc.meaning = field.description;
  switch (field.kind) {
    case FieldKind::YesNo:
      doc.type = "yes/no (0 or 1)";
      break;
    case FieldKind::Integer:
      doc.type = "integer";
      // The full int32_t span counts as no limit and is not shown. A limit on one side still
      // prints both ends, as in "0-2147483647".
      if (limit.minimum != INT32_MIN || limit.maximum != INT32_MAX) {
        doc.range = std::to_string(limit.minimum) + "-" + std::to_string(limit.maximum);
      }
      break;
    case FieldKind::Text:
    case FieldKind::List:
      doc.type = field.kind == FieldKind::List ? "list" : "text";
      // A zero maxChars or a null forbiddenChars means no such rule. With 255 and ";" the range
      // reads "at most 255 characters, without ;".
      if (limit.maxChars) doc.range = "at most " + std::to_string(limit.maxChars) + " characters";
      if (limit.forbiddenChars) {
        doc.range += doc.range.empty() ? "without " : ", without ";
        doc.range += limit.forbiddenChars;
      }
      break;
  }
  doc.defaultText = DefaultFieldText(field);
  doc.stored = field.stored;
  // The download folder's default lies in the home folder of whoever runs this.
  const std::string home = GetHomeFolder();
  // The empty check matters because every string starts with an empty one, which would put "~/"
  // before each default. The home text is replaced together with its closing slash:
  // "/home/u/Sites" under "/home/u/" becomes "~/Sites".
  if (!home.empty() && doc.defaultText.starts_with(home)) {
    doc.defaultText = "~/" + doc.defaultText.substr(home.size());
  }
  return doc;
}

// Text for roff: backslashes and a leading dot or quote escaped, minus signs as such.
std::string Roff(std::string_view text) {
  std::string out;
  // A dot or quote at the start of a line would be read as a roff request; "\&" prints nothing and
  // prevents that. Only the start of the text is checked, so it should be a single line.
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) out += "\\&";
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

void AppendHelpList(std::string& out, const char* title, const std::vector<SettingDoc>& docs) {
  out += title;
  out += '\n';
  for (const SettingDoc& doc : docs) {
    out += "  " + doc.name + "\n";
    out += "      " + doc.meaning + "\n";
    out += "      " + SettingFacts(doc) + "\n";
  }
}

void AppendManList(std::string& out, const char* title, const std::vector<SettingDoc>& docs) {
  out += ".SS \"" + Roff(title) + "\"\n";
  for (const SettingDoc& doc : docs) {
    // The .br keeps the facts on a line of their own; roff would otherwise run them into the
    // meaning.
    out += ".TP\n.B " + Roff(doc.name) + "\n" + Roff(doc.meaning) + "\n.br\n" +
           Roff(SettingFacts(doc)) + "\n";
  }
}

// Written plain, since the help prints the titles as they are and AppendManList escapes them.
constexpr const char* kSessionTitle = "Session settings (--set NAME=VALUE)";
constexpr const char* kGlobalTitle = "Application settings (--global NAME=VALUE)";

}  // namespace

SettingsReference MakeSettingsReference() {
  SettingsReference reference;
  for (const SessionField* field : SetOptionFields()) {
    reference.session.push_back(Describe(*field, field->limit));
  }
  for (const GlobalField* field : GlobalOptionFields()) {
    reference.global.push_back(Describe(*field, CommandLineLimit(*field)));
  }
  return reference;
}

std::string SettingFacts(const SettingDoc& doc) {
  std::string text = "Type: " + doc.type;
  if (!doc.range.empty()) text += ", " + doc.range;
  text += ". Default: ";
  if (doc.defaultText.empty()) {
    text += "empty";
  } else if (doc.type == "text" || doc.type == "list") {
    text += "\"" + doc.defaultText + "\"";
  } else {
    text += doc.defaultText;
  }
  return text + ".";
}

std::string SettingsHelpText(const SettingsReference& reference) {
  std::string out =
      "A scan takes any of these for one run (--set, --global); settings NAME=VALUE stores\n"
      "them as the profile's defaults (all but SpecialTrick, which lasts one run). Names match\n"
      "in any case; yes/no values also take yes/no, true/false, on/off; lists are separated\n"
      "by ';'.\n\n";
  AppendHelpList(out, kSessionTitle, reference.session);
  out += '\n';
  AppendHelpList(out, kGlobalTitle, reference.global);
  return out;
}

std::string SettingsManSection(const SettingsReference& reference) {
  // Already roff, escaped by hand; passing it through Roff would print the backslashes.
  std::string out =
      ".SH SETTINGS\n"
      "A scan takes any of these for one run (\\fB\\-\\-set\\fR, \\fB\\-\\-global\\fR);\n"
      "\\fBsettings\\fR \\fINAME\\fR=\\fIVALUE\\fR stores them as the profile's defaults\n"
      "(all but SpecialTrick, which lasts one run). Names match in any case; yes/no values\n"
      "also take yes/no, true/false, on/off; lists are separated by \\(oq;\\(cq.\n";
  AppendManList(out, kSessionTitle, reference.session);
  AppendManList(out, kGlobalTitle, reference.global);
  return out;
}

std::string SiteKeysManList() {
  // ".PD 0" closes the gaps between the entries; the ".PD" and ".RE" at the end restore spacing
  // and indent for what follows.
  std::string out = ".RS\n.PD 0\n";
  auto append = [&out](const char* key, const char* name) {
    out += ".TP 24\n.B " + Roff(key) + "\n" + Roff(name) + "\n";
  };
  for (const GlobalField& row : GlobalRows()) {
    // Rows without a site key are left out.
    if (row.siteKey) append(row.siteKey, row.name);
  }
  for (const SessionField& row : SessionRows()) {
    if (row.siteKey) append(row.siteKey, row.name);
  }
  return out + ".PD\n.RE\n";
}
