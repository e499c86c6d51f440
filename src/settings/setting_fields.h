// The one table of settings: a row per field of SessionSettings and GlobalSettings with its
// profile value name, site-file key, kind, limits and description. The profile, the site
// overrides, the command line and the pages' limits and copies all read these rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "settings/global_settings.h"
#include "settings/session_settings.h"

// List: a text holding ';'-separated items (extensions or wildcard patterns).
enum class FieldKind { YesNo, Integer, Text, List };

inline constexpr bool IsTextKind(FieldKind kind) {
  return kind == FieldKind::Text || kind == FieldKind::List;
}

// What a value may hold. Integer: the accepted range (the whole 32-bit range for "integer, no
// range"). Text: the longest accepted text in characters (0 for no limit), and characters
// refused with message 142 (nullptr for none).
struct FieldLimit {
  int32_t minimum = INT32_MIN;
  int32_t maximum = INT32_MAX;
  size_t maxChars = 0;
  const char* forbiddenChars = nullptr;
};

// One row. The default is the record's own initialiser (DefaultFieldText), so it is written
// once, in the record's declaration.
template <typename Record>
struct SettingField {
  const char* name;     // the profile value name, also the command line's
  const char* siteKey;  // the key in a site section of Netgarner.ini; nullptr for none
  FieldKind kind;
  AtomicField<bool> Record::*yesNo = nullptr;
  AtomicField<int32_t> Record::*integer = nullptr;
  GuardedString Record::*text = nullptr;  // Text and List
  FieldLimit limit{};
  // False for the values that live only while the program runs: never read from or written to
  // the profile, and reset to the default whenever the profile is read.
  bool stored = true;
  // The yes/no field that switches this value on; a site section that gives the value sets it.
  AtomicField<bool> Record::*enabledBy = nullptr;
  const char* description = "";

  template <typename Member>
  constexpr bool Holds(Member Record::*member) const {
    if constexpr (std::is_same_v<Member, AtomicField<bool>>) return yesNo == member;
    if constexpr (std::is_same_v<Member, AtomicField<int32_t>>) return integer == member;
    if constexpr (std::is_same_v<Member, GuardedString>) return text == member;
    return false;
  }
};

using SessionField = SettingField<SessionSettings>;
using GlobalField = SettingField<GlobalSettings>;

namespace setting_rows {
using S = SessionSettings;
using G = GlobalSettings;

template <typename R>
constexpr SettingField<R> YesNo(const char* name, const char* siteKey, AtomicField<bool> R::*m,
                                const char* description) {
  return {name, siteKey, FieldKind::YesNo, m, nullptr, nullptr, {}, true, nullptr, description};
}
template <typename R>
constexpr SettingField<R> Int(const char* name, const char* siteKey, AtomicField<int32_t> R::*m,
                              FieldLimit limit, const char* description,
                              std::type_identity_t<AtomicField<bool> R::*> enabledBy = nullptr) {
  return {name,  siteKey, FieldKind::Integer, nullptr,    m, nullptr,
          limit, true,    enabledBy,          description};
}
template <typename R>
constexpr SettingField<R> Text(const char* name, const char* siteKey, GuardedString R::*m,
                               FieldLimit limit, const char* description) {
  return {name, siteKey, FieldKind::Text, nullptr, nullptr, m, limit, true, nullptr, description};
}
template <typename R>
constexpr SettingField<R> List(const char* name, const char* siteKey, GuardedString R::*m,
                               FieldLimit limit,
                               std::type_identity_t<AtomicField<bool> R::*> enabledBy,
                               const char* description) {
  return {name, siteKey, FieldKind::List, nullptr, nullptr, m, limit, true, enabledBy, description};
}
template <typename R>
constexpr SettingField<R> Unstored(SettingField<R> row) {
  row.stored = false;
  return row;
}

constexpr FieldLimit Range(int32_t minimum, int32_t maximum) { return {minimum, maximum}; }
constexpr FieldLimit Chars(size_t maxChars, const char* forbidden = nullptr) {
  return {INT32_MIN, INT32_MAX, maxChars, forbidden};
}
constexpr FieldLimit kNone{};

// Section "Session": the stored values in profile order, then those that are never stored.
inline constexpr SessionField kSessionRows[] = {
    Text("DownloadPath", "DownloadPath", &S::DownloadPath, Chars(1024),
         "Folder the downloaded files are saved under."),
    YesNo("AppendSourcePath", "AppendPath", &S::AppendSourcePath,
          "Save each file in a subfolder named after the host and path of its URL."),
    YesNo("AppendParentPath", "ImagesInParentFolder", &S::AppendParentPath,
          "With AppendSourcePath, name an image's subfolder after the page that links to it."),
    Int("DownloadLevel", "Level", &S::DownloadLevel, Range(1, 999),
        "How many links deep the crawl follows from the start page (1: the start page only)."),
    Int("DownloadTime", "Timeout", &S::DownloadTime, Range(1, 240),
        "Maximum download duration in minutes (kept with the settings; no limit is enforced)."),
    Int("DownloadRetries", "Retries", &S::DownloadRetries, Range(0, 10),
        "How many times a failed download is tried again."),
    YesNo("PreventOutsideURL", "PreventOutsideURL", &S::PreventOutsideURL,
          "Skip links outside the start URL's folder."),
    YesNo("PreventOutsideDomain", "PreventOutsideDomain", &S::PreventOutsideDomain,
          "Skip links to other hosts than the start URL's."),
    YesNo("DontKeepHTML", "DontKeepHtml", &S::DontKeepHTML,
          "Scan HTML pages for links but do not save them."),
    YesNo("PrettyPath", nullptr, &S::PrettyPath,
          "Tidy the appended folder names and write one-digit file names with a leading 0."),
    YesNo("Randomize", "Randomize", &S::Randomize,
          "Shuffle the download queue once, after the first file."),
    List("FileExtensions", nullptr, &S::FileExtensions, Chars(256, "*?:\\.\"|"), nullptr,
         "Extensions of links downloaded as files, separated by ';' (without the dot)."),
    YesNo("UseHtmlFileNameFilter", nullptr, &S::UseHtmlFileNameFilter,
          "Follow only pages whose names match HtmlFileNameFilter."),
    List("HtmlFileNameFilter", "HtmlFilenameFilter", &S::HtmlFileNameFilter, kNone,
         &S::UseHtmlFileNameFilter,
         "Wildcard patterns, separated by ';', a page's name must match."),
    YesNo("UseImageFileNameFilter", nullptr, &S::UseImageFileNameFilter,
          "Download only images whose names match ImageFileNameFilter."),
    List("ImageFileNameFilter", "ImageFilenameFilter", &S::ImageFileNameFilter, kNone,
         &S::UseImageFileNameFilter,
         "Wildcard patterns, separated by ';', an image's name must match."),
    YesNo("UseImageTagFilter", nullptr, &S::UseImageTagFilter,
          "Download only files whose link tag matches ImageTagFilter."),
    List("ImageTagFilter", "ImageTagFilter", &S::ImageTagFilter, kNone, &S::UseImageTagFilter,
         "Wildcard patterns, separated by ';', the tag of a file's link must match."),
    YesNo("UseExcludeFilter", nullptr, &S::UseExcludeFilter,
          "Skip files whose names match ExcludeFilter."),
    List("ExcludeFilter", "ExcludeFilter", &S::ExcludeFilter, kNone, &S::UseExcludeFilter,
         "Wildcard patterns, separated by ';', of file names that are skipped."),
    YesNo("UsePriorityFilter", nullptr, &S::UsePriorityFilter,
          "Download URLs that match PriorityFilter first."),
    List("PriorityFilter", "PriorityFilter", &S::PriorityFilter, kNone, &S::UsePriorityFilter,
         "Wildcard patterns, separated by ';', of URLs downloaded first."),
    YesNo("UseFileSizeFilter", nullptr, &S::UseFileSizeFilter,
          "Skip files smaller than FileSizeFilter."),
    Int("FileSizeFilter", "FileSizeFilter", &S::FileSizeFilter, Range(1, 500),
        "Minimum file size in kilobytes.", &S::UseFileSizeFilter),
    YesNo("SkipBanners", "FilterBanners", &S::SkipBanners,
          "Skip files recognised as ads or banners."),
    YesNo("PreventRepeating", "FilterReoccouring", &S::PreventRepeating,
          "Download each URL only once."),
    // The Duplicates list offers "Ignore", "Overwrite", "Rename" and "Update".
    Int("DuplicateAction", nullptr, &S::DuplicateAction, Range(DuplicateIgnore, DuplicateUpdate),
        "What to do when a file exists already: 0 ignore, 1 overwrite, 2 rename, 3 update "
        "(fetch it again only when the server says it changed)."),
    YesNo("PrefixRename", nullptr, &S::PrefixRename,
          "Put the rename letter in front of the name (0: after it)."),
    Int("PauseBetweenRequests", "PauseBetweenRequests", &S::PauseBetweenRequests, Range(0, 600000),
        "Milliseconds between the starts of two requests to one server."),
    YesNo("HonorRetryAfter", "HonorRetryAfter", &S::HonorRetryAfter,
          "On a 429 or 503 answer, wait as long as its Retry-After asks (up to 120 s) before "
          "the next request to that server."),
    Int("FolderLayout", "FolderLayout", &S::FolderLayout,
        Range(FolderLayoutDefault, FolderLayoutHostTree),
        "Where files go: 0 the download folder (or the source path), 1 a folder per host with "
        "the URL's folders below it."),
    YesNo("KeepQueryInName", "KeepQueryInName", &S::KeepQueryInName,
          "Keep a URL's query in its file name ('list?page=1' saved as 'list@page=1.html')."),
    YesNo("AddHtmlExtension", "AddHtmlExtension", &S::AddHtmlExtension,
          "Append .html to the name of a saved HTML page that has no page extension."),
    Int("OutsideRule", "OutsideRule", &S::OutsideRule,
        Range(OutsideStartFolder, OutsideStartFolderAndBelow),
        "With PreventOutsideURL: 0 only the start page's folder, 1 that folder and the folders "
        "below it."),
    YesNo("FetchRequisites", "FetchRequisites", &S::FetchRequisites,
          "Also fetch what a page needs to show (style sheets, scripts, images, media), at the "
          "page's own level."),
    YesNo("SpanHostsForRequisites", "SpanHostsForRequisites", &S::SpanHostsForRequisites,
          "With FetchRequisites, fetch a page's requisites from other hosts too."),
    YesNo("ConvertLinks", "ConvertLinks", &S::ConvertLinks,
          "When the session ends, point the saved pages' links at the saved files (others "
          "absolute)."),
    Int("Connections", "Connections", &S::Connections, Range(1, kMaxConnections),
        "Transfers one session keeps in flight at once (1: one at a time)."),
    YesNo("KeepJournal", "KeepJournal", &S::KeepJournal,
          "Write a journal of the session as it runs, so that it can be resumed after a close "
          "or a crash (netgarner-cli --resume)."),
    Unstored(Int("SpecialTrick", "SpecialTrick", &S::SpecialTrick, kNone,
                 "Site-specific mode: 1 numbered links, 2 script links, 3 dated image names, "
                 "0 none.")),
    Unstored(YesNo("PriorityPending", nullptr, &S::PriorityPending,
                   "Set by \"Download now\" until the chosen entries are taken.")),
};

// Section "Settings": the stored values in profile order, then those that are never stored.
// GlobalSettings also holds the two keyword lists and the byte total: they are no settings (the
// lists come from built-in tables and the ini file's provider sections, the total from the run)
// and have no row.
inline constexpr GlobalField kGlobalRows[] = {
    Int("Threads", "MaxThreads", &G::Threads, Range(1, 16),
        "How many sessions download at the same time."),
    YesNo("DeleteThreadWhenDone", nullptr, &G::DeleteThreadWhenDone,
          "Remove a session from the list when it has finished."),
    YesNo("ClipboardListener", nullptr, &G::ClipboardListener,
          "Offer a new session when a URL is copied to the clipboard."),
    YesNo("CompatibilityMode", nullptr, &G::CompatibilityMode,
          "Send browser-like request headers and ignore redirects' Location lines."),
    YesNo("QuitWhenDone", nullptr, &G::QuitWhenDone,
          "Close the program when every started session has ended."),
    Text("AgentName", nullptr, &G::AgentName, kNone,
         "The user agent name sent with every request."),
    YesNo("UseProxy", nullptr, &G::UseProxy, "Connect through the proxy Proxy:Port."),
    YesNo("UseSSL", nullptr, &G::UseSSL,
          "Shown on the Proxy page and kept; nothing else reads it."),
    Text("Proxy", nullptr, &G::Proxy, kNone, "Host name of the proxy."),
    Int("Port", nullptr, &G::Port, kNone, "Port of the proxy."),
    Unstored(Int("TotalFiles", nullptr, &G::TotalFiles, kNone,
                 "Files downloaded since the program started.")),
};

template <typename Record>
constexpr std::span<const SettingField<Record>> Rows() {
  if constexpr (std::is_same_v<Record, SessionSettings>) {
    return kSessionRows;
  } else {
    return kGlobalRows;
  }
}

// Not constexpr: reaching it in a constant evaluation is the compile error of a missing row.
inline void NoRowForThisField() {}
}  // namespace setting_rows

// Every row of a record, stored ones first in profile order.
inline constexpr std::span<const SessionField> SessionRows() { return setting_rows::kSessionRows; }
inline constexpr std::span<const GlobalField> GlobalRows() { return setting_rows::kGlobalRows; }

// The row of a field, found at compile time: SettingRow(&SessionSettings::DownloadLevel). A
// field without a row does not compile.
namespace setting_rows {
// The index of the field's row; SIZE_MAX for none. An index, not a pointer: a pointer compared
// in a constant evaluation trips the sanitizer trees' compiler.
template <typename Record, typename Member>
constexpr size_t RowIndex(Member Record::*member) {
  const auto rows = Rows<Record>();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Holds(member)) return i;
  }
  return SIZE_MAX;
}
}  // namespace setting_rows

template <typename Record, typename Member>
consteval const SettingField<Record>& SettingRow(Member Record::*member) {
  const size_t index = setting_rows::RowIndex(member);
  if (index == SIZE_MAX) setting_rows::NoRowForThisField();
  return setting_rows::Rows<Record>()[index];
}

namespace setting_rows {
// The stored rows come first, so the profile's rows are the table's first ones.
template <typename Record>
constexpr size_t StoredCount() {
  size_t count = 0;
  while (count < Rows<Record>().size() && Rows<Record>()[count].stored) ++count;
  for (size_t i = count; i < Rows<Record>().size(); ++i) {
    if (Rows<Record>()[i].stored) return SIZE_MAX;
  }
  return count;
}
static_assert(StoredCount<SessionSettings>() != SIZE_MAX, "stored session rows first");
static_assert(StoredCount<GlobalSettings>() != SIZE_MAX, "stored application rows first");
}  // namespace setting_rows

// Profile order, exactly the fields that have a profile value (the table's first rows, so the
// same row is the same object however it was found).
inline constexpr std::span<const SessionField> SessionProfileFields() {
  return SessionRows().first(setting_rows::StoredCount<SessionSettings>());
}
inline constexpr std::span<const GlobalField> GlobalProfileFields() {
  return GlobalRows().first(setting_rows::StoredCount<GlobalSettings>());
}

// Lookup by value name (exact, case-sensitive, as the profile names them). The values that are
// never stored are found too.
const SessionField* FindSessionField(std::string_view name);
const GlobalField* FindGlobalField(std::string_view name);

// The value as the profile stores it: yes/no as 0 or 1, integers in decimal, texts as they are.
template <typename Record>
std::string FieldText(const Record& record, const SettingField<Record>& field) {
  switch (field.kind) {
    case FieldKind::YesNo:
      return (record.*field.yesNo).Get() ? "1" : "0";
    case FieldKind::Integer:
      return std::to_string((record.*field.integer).Get());
    case FieldKind::Text:
    case FieldKind::List:
      return (record.*field.text).Get();
  }
  return {};
}

// The default, as FieldText gives it: the value of a freshly constructed record.
template <typename Record>
std::string DefaultFieldText(const SettingField<Record>& field) {
  return FieldText(Record{}, field);
}

// Copies one field from a record to another.
template <typename Record>
void CopyField(Record& to, const Record& from, const SettingField<Record>& field) {
  switch (field.kind) {
    case FieldKind::YesNo:
      (to.*field.yesNo) = (from.*field.yesNo);
      break;
    case FieldKind::Integer:
      (to.*field.integer) = (from.*field.integer);
      break;
    case FieldKind::Text:
    case FieldKind::List:
      (to.*field.text) = (from.*field.text);
      break;
  }
}

// Parses a command-line or profile text for the field: yes/no takes 0 or 1, integers a whole
// decimal number that fits 32 bits. Nothing is stored when the text does not parse.
template <typename Record>
[[nodiscard]] bool SetFieldText(Record& record, const SettingField<Record>& field,
                                std::string_view value);

std::optional<int32_t> ParseWholeInt(std::string_view text);

// True for the values that hold ';'-separated lists, by profile name or site key, compared
// without regard to ASCII case.
bool IsSemicolonList(std::string_view name);

// For a list value written with ',' and no ';' (a whole list taken as one item, which matches
// next to nothing): the one-line warning "NAME=VALUE: ...", naming the value and saying how lists
// are separated. Nothing for any other value. The value itself is used as written.
std::optional<std::string> ListSeparatorWarning(std::string_view name, std::string_view value);
