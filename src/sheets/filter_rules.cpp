#include "sheets/filter_rules.h"

#include "settings/setting_fields.h"
#include "core/session.h"

FilterValues ReadFilterValues(const CSession& session) {
  const SessionSettings& s = session.m_settings;
  FilterValues v;
  v.fileExtensions = s.FileExtensions.Get();
  v.useExcludeFilter = s.UseExcludeFilter;
  v.excludeFilter = s.ExcludeFilter.Get();
  v.usePriorityFilter = s.UsePriorityFilter;
  v.priorityFilter = s.PriorityFilter.Get();
  v.skipBanners = s.SkipBanners;
  v.preventRepeating = s.PreventRepeating;
  v.useHtmlFileNameFilter = s.UseHtmlFileNameFilter;
  v.htmlFileNameFilter = s.HtmlFileNameFilter.Get();
  v.useImageFileNameFilter = s.UseImageFileNameFilter;
  v.imageFileNameFilter = s.ImageFileNameFilter.Get();
  v.useImageTagFilter = s.UseImageTagFilter;
  v.imageTagFilter = s.ImageTagFilter.Get();
  v.useFileSizeFilter = s.UseFileSizeFilter;
  v.fileSizeFilter = s.FileSizeFilter;
  v.duplicateAction = s.DuplicateAction;
  v.renameChoice = s.PrefixRename ? 0 : 1;
  return v;
}

void WriteFilterValues(CSession& session, const FilterValues& v) {
  CSession::Guard lock(session.m_csSession);
  SessionSettings& s = session.m_settings;
  s.FileExtensions = v.fileExtensions;
  s.UseExcludeFilter = v.useExcludeFilter;
  s.ExcludeFilter = v.excludeFilter;
  s.UsePriorityFilter = v.usePriorityFilter;
  s.PriorityFilter = v.priorityFilter;
  s.SkipBanners = v.skipBanners;
  s.PreventRepeating = v.preventRepeating;
  s.UseHtmlFileNameFilter = v.useHtmlFileNameFilter;
  s.HtmlFileNameFilter = v.htmlFileNameFilter;
  s.UseImageFileNameFilter = v.useImageFileNameFilter;
  s.ImageFileNameFilter = v.imageFileNameFilter;
  s.UseImageTagFilter = v.useImageTagFilter;
  s.ImageTagFilter = v.imageTagFilter;
  s.UseFileSizeFilter = v.useFileSizeFilter;
  s.FileSizeFilter = v.fileSizeFilter;
  s.DuplicateAction = v.duplicateAction;
  s.PrefixRename = v.renameChoice == 0;
}

bool HasInvalidExtensionChar(std::string_view extensions) {
  constexpr const char* forbidden =
      SettingRow(&SessionSettings::FileExtensions).limit.forbiddenChars;
  return extensions.find_first_of(forbidden) != std::string_view::npos;
}
