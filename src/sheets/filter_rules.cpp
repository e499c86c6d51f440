#include "sheets/filter_rules.h"

#include "core/session.h"
#include "settings/page_copies.h"
#include "settings/setting_fields.h"

namespace {

using S = SessionSettings;
using V = FilterValues;

// Every value of the page but the rename choice, which is an index, not a yes/no.
constexpr PageCopy<S, V> kFilterCopies[] = {
    BindPageValue(&S::FileExtensions, &V::fileExtensions),
    BindPageValue(&S::UseExcludeFilter, &V::useExcludeFilter),
    BindPageValue(&S::ExcludeFilter, &V::excludeFilter),
    BindPageValue(&S::UsePriorityFilter, &V::usePriorityFilter),
    BindPageValue(&S::PriorityFilter, &V::priorityFilter),
    BindPageValue(&S::SkipBanners, &V::skipBanners),
    BindPageValue(&S::PreventRepeating, &V::preventRepeating),
    BindPageValue(&S::UseHtmlFileNameFilter, &V::useHtmlFileNameFilter),
    BindPageValue(&S::HtmlFileNameFilter, &V::htmlFileNameFilter),
    BindPageValue(&S::UseImageFileNameFilter, &V::useImageFileNameFilter),
    BindPageValue(&S::ImageFileNameFilter, &V::imageFileNameFilter),
    BindPageValue(&S::UseImageTagFilter, &V::useImageTagFilter),
    BindPageValue(&S::ImageTagFilter, &V::imageTagFilter),
    BindPageValue(&S::UseFileSizeFilter, &V::useFileSizeFilter),
    BindPageValue(&S::FileSizeFilter, &V::fileSizeFilter),
    BindPageValue(&S::DuplicateAction, &V::duplicateAction),
};

}  // namespace

FilterValues ReadFilterValues(const CSession& session) {
  const SessionSettings& s = session.m_settings;
  FilterValues v;
  ReadPageValues<S, V>(s, v, kFilterCopies);
  v.renameChoice = s.PrefixRename ? 0 : 1;
  return v;
}

void WriteFilterValues(CSession& session, const FilterValues& v) {
  CSession::Guard lock(session.m_csSession);
  SessionSettings& s = session.m_settings;
  WritePageValues<S, V>(s, v, kFilterCopies);
  s.PrefixRename = v.renameChoice == 0;
}

bool HasInvalidExtensionChar(std::string_view extensions) {
  constexpr const char* forbidden =
      SettingRow(&SessionSettings::FileExtensions).limit.forbiddenChars;
  return extensions.find_first_of(forbidden) != std::string_view::npos;
}
