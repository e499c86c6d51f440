// The reference of every name --set and --global take, made from the settings table: the text
// of `netgarner-cli settings --help` and, through the build's generator (docs_main.cpp), the man
// page's SETTINGS section and the completions' names. A new row shows up in all of them.
#pragma once

#include <string>
#include <vector>

struct SettingDoc {
  std::string name;
  std::string meaning;      // the row's description
  std::string type;         // "yes/no", "integer", "text" or "list"
  std::string range;        // "1-999", "at most 256 characters", ...; empty for none
  std::string defaultText;  // as the profile stores it; a path in the home folder as "~/..."
  bool stored = true;       // false for a value that lasts one run (--set only)
};

struct SettingsReference {
  std::vector<SettingDoc> session;  // --set, in table order
  std::vector<SettingDoc> global;   // --global, in table order
};

SettingsReference MakeSettingsReference();

// One line per entry's facts: "Type: integer, 1-999. Default: 2."
std::string SettingFacts(const SettingDoc& doc);

// The plain text after `settings --help`: both lists, each entry as its name, its meaning and
// its facts (SettingFacts), one per line.
std::string SettingsHelpText(const SettingsReference& reference);

// The man page's ".SH SETTINGS" section (roff), with the same entries.
std::string SettingsManSection(const SettingsReference& reference);

// The site keys of Netgarner.ini's site sections, each with the setting it gives, as a roff list.
std::string SiteKeysManList();
