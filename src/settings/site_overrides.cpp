#include "settings/site_overrides.h"

#include "platform/url_parts.h"
#include "settings/ini_file.h"
#include "settings/setting_fields.h"

std::string SiteKeyFromUrl(const std::string& url) {
  UrlParts parts;
  if (!ParseUrl(url, parts)) return {};
  std::string host = parts.server;
  for (;;) {
    size_t first = host.find('.');
    if (first == std::string::npos || host.find('.', first + 1) == std::string::npos) break;
    host.erase(0, first + 1);
  }
  return host;
}

namespace {

// A site value applies only when the section gives it: an integer of 0 or more, a yes/no whose
// text is not empty ('Y' for yes, anything else for no), a text that is not empty. A value that
// applies also switches its filter on. True when the value applied.
template <typename Record>
bool ApplySiteValue(Record& record, const SettingField<Record>& row, const IniFile& ini,
                    const std::string& section) {
  switch (row.kind) {
    case FieldKind::Integer: {
      const int32_t value = ini.GetInt(section, row.siteKey, -1);
      if (value < 0) return false;
      record.*row.integer = value;
      break;
    }
    case FieldKind::YesNo: {
      const std::string value = ini.GetString(section, row.siteKey, "");
      if (value.empty()) return false;
      record.*row.yesNo = value.front() == 'Y';
      break;
    }
    case FieldKind::Text:
    case FieldKind::List: {
      std::string value = ini.GetString(section, row.siteKey, "");
      if (value.empty()) return false;
      record.*row.text = std::move(value);
      break;
    }
  }
  if (row.enabledBy) record.*row.enabledBy = true;
  return true;
}

}  // namespace

void ApplySiteOverrides(SessionSettings& s, GlobalSettings& globals, const std::string& startUrl,
                        const IniFile& ini, int& flag) {
  const std::string section = SiteKeyFromUrl(startUrl);
  if (section.empty()) return;
  for (const GlobalField& row : GlobalRows()) {
    if (row.siteKey) ApplySiteValue(globals, row, ini, section);
  }
  for (const SessionField& row : SessionRows()) {
    if (!row.siteKey || !ApplySiteValue(s, row, ini, section)) continue;
    if (&row == &SettingRow(&SessionSettings::DownloadPath)) flag = 0;
  }
}

void ApplySiteOverrides(SessionSettings& settings, GlobalSettings& globals,
                        const std::string& startUrl, int& flag) {
  IniFile ini;
  if (!IniFile::Load(GetIniPath(), ini)) return;
  ApplySiteOverrides(settings, globals, startUrl, ini, flag);
}

std::vector<std::string> SiteListWarnings(const std::string& startUrl, const IniFile& ini) {
  std::vector<std::string> warnings;
  const std::string section = SiteKeyFromUrl(startUrl);
  if (section.empty()) return warnings;
  // Last row first: the warnings keep the order they have always had (PriorityFilter first).
  // (A reverse iterator rather than views::reverse, which clang 14 cannot use with this library.)
  const auto rows = SessionRows();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const SessionField& row = *it;
    if (row.kind != FieldKind::List || !row.siteKey) continue;
    const std::string value = ini.GetString(section, row.siteKey, "");
    if (auto warning = ListSeparatorWarning(row.siteKey, value)) {
      warnings.push_back("[" + section + "] " + *warning);
    }
  }
  return warnings;
}
