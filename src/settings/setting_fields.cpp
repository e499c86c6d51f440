#include "settings/setting_fields.h"

#include <charconv>

#include "platform/ascii.h"

namespace {
using S = SessionSettings;
using G = GlobalSettings;

SessionField YesNo(const char* n, AtomicField<bool> S::*m) { return {n, FieldKind::YesNo, m}; }
SessionField Int(const char* n, AtomicField<int32_t> S::*m) {
  return {n, FieldKind::Integer, nullptr, m};
}
SessionField Text(const char* n, GuardedString S::*m) {
  return {n, FieldKind::Text, nullptr, nullptr, m};
}
GlobalField YesNo(const char* n, AtomicField<bool> G::*m) { return {n, FieldKind::YesNo, m}; }
GlobalField Int(const char* n, AtomicField<int32_t> G::*m) {
  return {n, FieldKind::Integer, nullptr, m};
}
GlobalField Text(const char* n, GuardedString G::*m) {
  return {n, FieldKind::Text, nullptr, nullptr, m};
}
}  // namespace

const std::vector<SessionField>& SessionProfileFields() {
  static const std::vector<SessionField> fields = {
      Text("DownloadPath", &S::DownloadPath),
      YesNo("AppendSourcePath", &S::AppendSourcePath),
      YesNo("AppendParentPath", &S::AppendParentPath),
      Int("DownloadLevel", &S::DownloadLevel),
      Int("DownloadTime", &S::DownloadTime),
      Int("DownloadRetries", &S::DownloadRetries),
      YesNo("PreventOutsideURL", &S::PreventOutsideURL),
      YesNo("PreventOutsideDomain", &S::PreventOutsideDomain),
      YesNo("DontKeepHTML", &S::DontKeepHTML),
      YesNo("PrettyPath", &S::PrettyPath),
      YesNo("Randomize", &S::Randomize),
      Text("FileExtensions", &S::FileExtensions),
      YesNo("UseHtmlFileNameFilter", &S::UseHtmlFileNameFilter),
      Text("HtmlFileNameFilter", &S::HtmlFileNameFilter),
      YesNo("UseImageFileNameFilter", &S::UseImageFileNameFilter),
      Text("ImageFileNameFilter", &S::ImageFileNameFilter),
      YesNo("UseImageTagFilter", &S::UseImageTagFilter),
      Text("ImageTagFilter", &S::ImageTagFilter),
      YesNo("UseExcludeFilter", &S::UseExcludeFilter),
      Text("ExcludeFilter", &S::ExcludeFilter),
      YesNo("UsePriorityFilter", &S::UsePriorityFilter),
      Text("PriorityFilter", &S::PriorityFilter),
      YesNo("UseFileSizeFilter", &S::UseFileSizeFilter),
      Int("FileSizeFilter", &S::FileSizeFilter),
      YesNo("SkipBanners", &S::SkipBanners),
      YesNo("PreventRepeating", &S::PreventRepeating),
      Int("DuplicateAction", &S::DuplicateAction),
      YesNo("PrefixRename", &S::PrefixRename),
  };
  return fields;
}

const std::vector<GlobalField>& GlobalProfileFields() {
  static const std::vector<GlobalField> fields = {
      Int("Threads", &G::Threads),
      YesNo("DeleteThreadWhenDone", &G::DeleteThreadWhenDone),
      YesNo("ClipboardListener", &G::ClipboardListener),
      YesNo("CompatibilityMode", &G::CompatibilityMode),
      YesNo("QuitWhenDone", &G::QuitWhenDone),
      Text("AgentName", &G::AgentName),
      YesNo("UseProxy", &G::UseProxy),
      YesNo("UseSSL", &G::UseSSL),
      Text("Proxy", &G::Proxy),
      Int("Port", &G::Port),
  };
  return fields;
}

const SessionField* FindSessionField(std::string_view name) {
  static const SessionField specialTrick = Int("SpecialTrick", &S::SpecialTrick);
  if (name == specialTrick.name) return &specialTrick;
  for (const auto& f : SessionProfileFields()) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

const GlobalField* FindGlobalField(std::string_view name) {
  for (const auto& f : GlobalProfileFields()) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

std::optional<int32_t> ParseWholeInt(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

template <typename Record>
bool SetFieldText(Record& record, const SettingField<Record>& field, std::string_view value) {
  switch (field.kind) {
    case FieldKind::YesNo:
      if (value != "0" && value != "1") return false;
      (record.*field.yesNo).Set(value == "1");
      return true;
    case FieldKind::Integer: {
      const auto number = ParseWholeInt(value);
      if (!number) return false;
      (record.*field.integer).Set(*number);
      return true;
    }
    case FieldKind::Text:
      (record.*field.text).Set(std::string(value));
      return true;
  }
  return false;
}

template bool SetFieldText(SessionSettings&, const SessionField&, std::string_view);
template bool SetFieldText(GlobalSettings&, const GlobalField&, std::string_view);

bool IsSemicolonList(std::string_view name) {
  for (const char* list : {"FileExtensions", "HtmlFileNameFilter", "ImageFileNameFilter",
                           "ImageTagFilter", "ExcludeFilter", "PriorityFilter"}) {
    if (EqualsIgnoringAsciiCase(name, list)) return true;
  }
  return false;
}

std::optional<std::string> ListSeparatorWarning(std::string_view name, std::string_view value) {
  if (!IsSemicolonList(name)) return std::nullopt;
  if (value.find(',') == std::string_view::npos || value.find(';') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(name) + "=" + std::string(value) +
         ": lists are separated by ';', not ',' (the value is used as written)";
}
