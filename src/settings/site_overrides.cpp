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

struct SiteKeys {
  const IniFile& ini;
  const std::string& section;

  void Integer(const char* key, AtomicField<int32_t>& field) const {
    int32_t value = ini.GetInt(section, key, -1);
    if (value >= 0) field = value;
  }
  void YesNo(const char* key, AtomicField<bool>& field) const {
    std::string value = ini.GetString(section, key, "");
    if (!value.empty()) field = value.front() == 'Y';
  }
  bool Text(const char* key, GuardedString& field) const {
    std::string value = ini.GetString(section, key, "");
    if (value.empty()) return false;
    field = std::move(value);
    return true;
  }
  void Filter(const char* key, GuardedString& field, AtomicField<bool>& use) const {
    if (Text(key, field)) use = true;
  }
};

}  // namespace

void ApplySiteOverrides(SessionSettings& s, GlobalSettings& globals, const std::string& startUrl,
                        const IniFile& ini, int& flag) {
  const std::string section = SiteKeyFromUrl(startUrl);
  if (section.empty()) return;
  const SiteKeys keys{ini, section};
  keys.Integer("MaxThreads", globals.Threads);
  keys.Integer("Level", s.DownloadLevel);
  keys.Integer("Retries", s.DownloadRetries);
  keys.Integer("Timeout", s.DownloadTime);
  keys.Integer("SpecialTrick", s.SpecialTrick);
  keys.YesNo("Randomize", s.Randomize);
  keys.YesNo("AppendPath", s.AppendSourcePath);
  keys.YesNo("DontKeepHtml", s.DontKeepHTML);
  keys.YesNo("ImagesInParentFolder", s.AppendParentPath);
  keys.YesNo("PreventOutsideURL", s.PreventOutsideURL);
  keys.YesNo("PreventOutsideDomain", s.PreventOutsideDomain);
  if (keys.Text("DownloadPath", s.DownloadPath)) flag = 0;
  int32_t minimum = ini.GetInt(section, "FileSizeFilter", -1);
  if (minimum >= 0) {
    s.FileSizeFilter = minimum;
    s.UseFileSizeFilter = true;
  }
  keys.YesNo("FilterBanners", s.SkipBanners);
  keys.YesNo("FilterReoccouring", s.PreventRepeating);
  keys.Filter("PriorityFilter", s.PriorityFilter, s.UsePriorityFilter);
  keys.Filter("ExcludeFilter", s.ExcludeFilter, s.UseExcludeFilter);
  keys.Filter("ImageTagFilter", s.ImageTagFilter, s.UseImageTagFilter);
  keys.Filter("ImageFilenameFilter", s.ImageFileNameFilter, s.UseImageFileNameFilter);
  keys.Filter("HtmlFilenameFilter", s.HtmlFileNameFilter, s.UseHtmlFileNameFilter);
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
  for (const char* key : {"PriorityFilter", "ExcludeFilter", "ImageTagFilter",
                          "ImageFilenameFilter", "HtmlFilenameFilter"}) {
    const std::string value = ini.GetString(section, key, "");
    if (auto warning = ListSeparatorWarning(key, value)) {
      warnings.push_back("[" + section + "] " + *warning);
    }
  }
  return warnings;
}
