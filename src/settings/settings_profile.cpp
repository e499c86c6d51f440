#include "platform/paths.h"
#include "platform/profile_store.h"
#include "settings/global_settings.h"
#include "settings/session_settings.h"
#include "settings/setting_fields.h"

namespace {

// Every value's default is the freshly constructed record's value, so each default is written
// once, in the record's declaration.
template <typename Record>
void ReadFields(Record& record, ProfileStore& store, const char* section,
                const std::vector<SettingField<Record>>& fields) {
  const Record defaults;
  for (const auto& f : fields) {
    switch (f.kind) {
      case FieldKind::YesNo:
        (record.*f.yesNo).Set(store.GetInt(section, f.name, (defaults.*f.yesNo).Get() ? 1 : 0) != 0);
        break;
      case FieldKind::Integer:
        (record.*f.integer).Set(store.GetInt(section, f.name, (defaults.*f.integer).Get()));
        break;
      case FieldKind::Text:
        (record.*f.text).Set(store.GetString(section, f.name, (defaults.*f.text).Get()));
        break;
    }
  }
}

template <typename Record>
void WriteFields(const Record& record, ProfileStore& store, const char* section,
                 const std::vector<SettingField<Record>>& fields) {
  for (const auto& f : fields) {
    switch (f.kind) {
      case FieldKind::YesNo: store.WriteInt(section, f.name, (record.*f.yesNo).Get() ? 1 : 0); break;
      case FieldKind::Integer: store.WriteInt(section, f.name, (record.*f.integer).Get()); break;
      case FieldKind::Text: store.WriteString(section, f.name, (record.*f.text).Get()); break;
    }
  }
}

}  // namespace

std::string SessionSettings::DefaultDownloadPath() { return GetDefaultDownloadFolder(); }

void SessionSettings::ReadProfile(ProfileStore& store) {
  ReadFields(*this, store, kSessionSection, SessionProfileFields());
  SpecialTrick = 0;
  PriorityPending = false;
}

void SessionSettings::WriteProfile(ProfileStore& store) const {
  WriteFields(*this, store, kSessionSection, SessionProfileFields());
}

void GlobalSettings::ReadProfile(ProfileStore& store) {
  ReadFields(*this, store, kSettingsSection, GlobalProfileFields());
  TotalFiles = 0;
  TotalBytes = 0;
}

void GlobalSettings::WriteProfile(ProfileStore& store) const {
  WriteFields(*this, store, kSettingsSection, GlobalProfileFields());
}
