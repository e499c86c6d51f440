#include "platform/paths.h"
#include "platform/profile_store.h"
#include "settings/global_settings.h"
#include "settings/session_settings.h"
#include "settings/setting_fields.h"

namespace {

// Every default is the freshly constructed record's value, so each default is written once, in
// the record's declaration. A value without a profile entry goes back to its default.
template <typename Record>
void ReadFields(Record& record, ProfileStore& store, const char* section) {
  const Record defaults;
  for (const auto& f : setting_rows::Rows<Record>()) {
    if (!f.stored) {
      CopyField(record, defaults, f);
      continue;
    }
    switch (f.kind) {
      case FieldKind::YesNo:
        (record.*f.yesNo)
            .Set(store.GetInt(section, f.name, (defaults.*f.yesNo).Get() ? 1 : 0) != 0);
        break;
      case FieldKind::Integer:
        (record.*f.integer).Set(store.GetInt(section, f.name, (defaults.*f.integer).Get()));
        break;
      case FieldKind::Text:
      case FieldKind::List:
        (record.*f.text).Set(store.GetString(section, f.name, (defaults.*f.text).Get()));
        break;
    }
  }
}

template <typename Record>
void WriteFields(const Record& record, ProfileStore& store, const char* section) {
  for (const auto& f : setting_rows::Rows<Record>()) {
    if (!f.stored) continue;
    switch (f.kind) {
      case FieldKind::YesNo:
        store.WriteInt(section, f.name, (record.*f.yesNo).Get() ? 1 : 0);
        break;
      case FieldKind::Integer:
        store.WriteInt(section, f.name, (record.*f.integer).Get());
        break;
      case FieldKind::Text:
      case FieldKind::List:
        store.WriteString(section, f.name, (record.*f.text).Get());
        break;
    }
  }
}

}  // namespace

std::string SessionSettings::DefaultDownloadPath() { return GetDefaultDownloadFolder(); }

void SessionSettings::ReadProfile(ProfileStore& store) {
  ReadFields(*this, store, kSessionSection);
}

void SessionSettings::WriteProfile(ProfileStore& store) const {
  WriteFields(*this, store, kSessionSection);
}

void GlobalSettings::ReadProfile(ProfileStore& store) {
  ReadFields(*this, store, kSettingsSection);
  TotalBytes = 0;  // no row: the byte total is counted by the run, never stored
}

void GlobalSettings::WriteProfile(ProfileStore& store) const {
  WriteFields(*this, store, kSettingsSection);
}
