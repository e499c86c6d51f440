#include "sheets/filter_rules.h"

#include "core/session.h"
#include "settings/mirror_preset.h"
#include "settings/page_copies.h"
#include "settings/setting_fields.h"

namespace {

using S = SessionSettings;
using V = FilterValues;

// Every value of the page but the rename choice, which is an index, not a yes/no.
constexpr PageCopy<S, V> kFilterCopies[] = {
    PageValue<&S::FileExtensions, &V::fileExtensions>(),
    PageValue<&S::UseExcludeFilter, &V::useExcludeFilter>(),
    PageValue<&S::ExcludeFilter, &V::excludeFilter>(),
    PageValue<&S::UsePriorityFilter, &V::usePriorityFilter>(),
    PageValue<&S::PriorityFilter, &V::priorityFilter>(),
    PageValue<&S::SkipBanners, &V::skipBanners>(),
    PageValue<&S::PreventRepeating, &V::preventRepeating>(),
    PageValue<&S::UseHtmlFileNameFilter, &V::useHtmlFileNameFilter>(),
    PageValue<&S::HtmlFileNameFilter, &V::htmlFileNameFilter>(),
    PageValue<&S::UseImageFileNameFilter, &V::useImageFileNameFilter>(),
    PageValue<&S::ImageFileNameFilter, &V::imageFileNameFilter>(),
    PageValue<&S::UseImageTagFilter, &V::useImageTagFilter>(),
    PageValue<&S::ImageTagFilter, &V::imageTagFilter>(),
    PageValue<&S::UseFileSizeFilter, &V::useFileSizeFilter>(),
    PageValue<&S::FileSizeFilter, &V::fileSizeFilter>(),
    PageValue<&S::DuplicateAction, &V::duplicateAction>(),
    PageValue<&S::FetchRequisites, &V::fetchRequisites>(),
    PageValue<&S::SpanHostsForRequisites, &V::spanHostsForRequisites>(),
    PageValue<&S::ConvertLinks, &V::convertLinks>(),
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

void TakePresetValues(FilterValues& values, const SessionSettings& preset) {
  ReadPageValuesOf<S, V>(preset, values, kFilterCopies, &MirrorPresetSets);
}
