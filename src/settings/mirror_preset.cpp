#include "settings/mirror_preset.h"

#include <iterator>

namespace {

using S = SessionSettings;

// Every value the preset sets: each one a row of the settings table, so a name that has none
// does not compile. The banner keywords and the size filter pick a gallery's pictures; in a copy
// for reading they would drop the site's own scripts, buttons and thumbnails (and leave their
// links pointing at the server), so the preset turns both off.
const PresetValue kMirrorPreset[] = {
    {&SettingRow(&S::FetchRequisites), "1"}, {&SettingRow(&S::SpanHostsForRequisites), "1"},
    {&SettingRow(&S::ConvertLinks), "1"},    {&SettingRow(&S::FolderLayout), "1"},
    {&SettingRow(&S::KeepQueryInName), "1"}, {&SettingRow(&S::AddHtmlExtension), "1"},
    {&SettingRow(&S::OutsideRule), "1"},     {&SettingRow(&S::UseFileSizeFilter), "0"},
    {&SettingRow(&S::SkipBanners), "0"},     {&SettingRow(&S::DownloadLevel), "5"},
};

}  // namespace

std::span<const PresetValue> MirrorPreset() { return kMirrorPreset; }

void ApplyMirrorPreset(SessionSettings& settings) {
  for (const PresetValue& v : kMirrorPreset) (void)SetFieldText(settings, *v.row, v.value);
}

bool MirrorPresetSets(const SessionField& row) {
  for (const PresetValue& v : kMirrorPreset) {
    if (v.row == &row) return true;
  }
  return false;
}
