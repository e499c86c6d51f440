/*
 * Computes what a target page shows and stores the result, with no window code.
 * ConstructTargetValues copies a session's settings into a TargetValues through the kTargetCopies
 * table, possibly replacing the path with one derived from the recent paths; WriteTargetValues
 * sends the values back through the same table. The recent paths and the folder-name memory are
 * process-wide statics without a lock, whereas both of those functions hold m_csSession. Text
 * selected in a URL passes through FolderNameFromSelection and then the memory, which drops quick
 * repeats.
 */
#include "sheets/target_rules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/session.h"
#include "core/states.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/url_combine.h"
#include "settings/mirror_preset.h"
#include "settings/page_copies.h"
#include "sheets/page_merge.h"

namespace {

// Works on ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass unchanged.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::vector<std::string>& RecentPaths() {
  static std::vector<std::string> recent;
  return recent;
}

}  // namespace

std::vector<std::string> RecentDownloadPaths() { return RecentPaths(); }

void AddRecentDownloadPath(const std::string& path) {
  std::vector<std::string>& recent = RecentPaths();
  if (recent.size() >= kRecentDownloadPathCount) recent.erase(recent.begin());
  recent.push_back(path);
}

void ClearRecentDownloadPaths() { RecentPaths().clear(); }

std::optional<std::string> SuggestDownloadPath(const std::vector<std::string>& recent,
                                               const PathRules& rules) {
  if (recent.size() != kRecentDownloadPathCount) return std::nullopt;
  std::string suggestion;
  const std::string first = PathCommonPrefix(recent[0], recent[1], rules);
  if (!first.empty() && first == PathCommonPrefix(recent[1], recent[2], rules)) {
    suggestion = first;
  } else {
    suggestion = PathCommonPrefix(recent[0], recent[2], rules);
  }
  // This return must precede the next line, since back() on an empty string is undefined.
  if (suggestion.empty()) return std::nullopt;
  if (!IsPathSeparator(suggestion.back(), rules)) suggestion += rules.separator;
  return suggestion;
}

std::vector<std::string> SubfolderCompletions(const std::string& typed, size_t limit,
                                              const PathRules& rules) {
  std::vector<std::string> out;
  // Splits after the last separator: with '/' as one, "/data/pi" gives folder "/data/" and start
  // "pi".
  size_t cut = typed.size();
  while (cut > 0 && !IsPathSeparator(typed[cut - 1], rules)) --cut;
  if (cut == 0) return out;  // no folder named yet
  const std::string folder = typed.substr(0, cut);
  const std::string start = typed.substr(cut);
  const bool hidden = !start.empty() && start[0] == '.';

  std::error_code ec;
  std::filesystem::directory_iterator it(Utf8ToPath(folder), ec), end;
  // A folder with very many entries is not read to its end: the box would not show them all.
  constexpr size_t kMaxEntriesRead = 20000;
  // A failed open leaves the iterator at its end and a failed increment sets ec, so either ends
  // the loop and keeps the names found so far.
  for (size_t read = 0; !ec && it != end && read < kMaxEntriesRead; it.increment(ec), ++read) {
    std::error_code dirError;
    if (!it->is_directory(dirError) || dirError) continue;
    const std::string name = PathToUtf8(it->path().filename());
    if (name.empty() || (name[0] == '.' && !hidden)) continue;
    // Shorter names cannot match, and skipping them keeps name[k] in range below.
    if (name.size() < start.size()) continue;
    bool matches = true;
    for (size_t k = 0; k < start.size() && matches; ++k) {
      matches = SamePathChar(name[k], start[k], rules);
    }
    if (matches) out.push_back(folder + name);
  }
  // Sorting comes before the cut so that the first names in byte order survive, not the first ones
  // read.
  std::sort(out.begin(), out.end());
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::string FolderNameFromSelection(const std::string& selection) {
  // Decoding comes first so that an escaped separator counts too: "my%20cat" becomes "my cat" and
  // ends as "MyCat".
  std::string text = UnescapeUrl(selection);

  bool capitalise = true;
  for (char& c : text) {
    if (capitalise) {
      c = UpperAscii(c);
      capitalise = false;
    } else if (c == '_' || c == '-' || c == ' ' || c == '\\' || c == '/' || c == '&' || c == '+') {
      capitalise = true;
    }
  }

  // Removal waits until the separators have marked the word starts. '-' and '&' are not in the
  // list and stay: "my-cat_pics" gives "My-CatPics".
  constexpr std::string_view kRemoved = "\\/ _+|=()'\"";
  text.erase(std::remove_if(text.begin(), text.end(),
                            [&](char c) { return kRemoved.find(c) != std::string_view::npos; }),
             text.end());

  for (const char* stop : {".htm", ".php", "www.", "http:", "https:", "file:"}) {
    if (text.find(stop) != std::string::npos) return std::string();
  }
  return text;
}

// A refused offer also renews the tick, so the same name offered every 200 ms stays refused; an
// empty name replaces the remembered one, so the name before it is accepted again at once.
bool FolderNameMemory::Offer(const std::string& name, uint32_t tickCount) {
  // Unsigned arithmetic keeps the difference right across the tick count's wrap.
  const bool insert =
      !name.empty() && (tickCount - m_nLastTick > kRepeatMilliseconds || name != m_strLast);
  m_strLast = name;
  m_nLastTick = tickCount;
  return insert;
}

void FolderNameMemory::Reset() {
  m_strLast.clear();
  m_nLastTick = 0;
}

FolderNameMemory& TheFolderNameMemory() {
  static FolderNameMemory memory;
  return memory;
}

// Each call changes the shared memory, even when it returns nothing, so it cannot serve as a mere
// query.
std::optional<std::string> FolderNameToInsert(const std::string& selection) {
  std::string name = FolderNameFromSelection(selection);
  if (!TheFolderNameMemory().Offer(name, GetClock().TickCount())) return std::nullopt;
  return name;
}

std::string TargetUrlText(const CSession& session) {
  std::string url = session.m_strUrl.Get();
  if (url.empty()) url = session.m_strImageUrl.Get();
  return url;
}

namespace {

using TS = SessionSettings;
using TV = TargetValues;

// The page's settings, in the order its OK writes them (the URL text is shown only).
constexpr PageCopy<TS, TV> kTargetCopies[] = {
    PageValue<&TS::AppendSourcePath, &TV::appendSourcePath>(),
    PageValue<&TS::AppendParentPath, &TV::appendParentPath>(),
    PageValue<&TS::PreventOutsideURL, &TV::preventOutsideURL>(),
    PageValue<&TS::PreventOutsideDomain, &TV::preventOutsideDomain>(),
    PageValue<&TS::DontKeepHTML, &TV::dontKeepHTML>(),
    PageValue<&TS::PrettyPath, &TV::prettyPath>(),
    PageValue<&TS::DownloadPath, &TV::downloadPath>(),
    PageValue<&TS::DownloadTime, &TV::downloadTime>(),
    PageValue<&TS::DownloadLevel, &TV::downloadLevel>(),
    PageValue<&TS::DownloadRetries, &TV::downloadRetries>(),
    PageValue<&TS::FolderLayout, &TV::folderLayout>(),
    PageValue<&TS::KeepQueryInName, &TV::keepQueryInName>(),
    PageValue<&TS::AddHtmlExtension, &TV::addHtmlExtension>(),
    PageValue<&TS::OutsideRule, &TV::outsideRule>(),
};

}  // namespace

TargetValues ConstructTargetValues(CSession& session, bool siteGavePath,
                                   const std::vector<std::string>& recent, const PathRules& rules) {
  CSession::Guard lock(session.m_csSession);
  const bool typedNew = session.m_nState.Get() == SessionNew &&
                        (session.m_nType == SessionHtmlScan || session.m_nType == SessionImageScan);
  const SessionSettings& s = session.m_settings;
  TargetValues values;
  values.urlText = TargetUrlText(session);
  ReadPageValues<SessionSettings, TargetValues>(s, values, kTargetCopies);
  // A path from the site or an existing session's own path is not overwritten; without a
  // suggestion the path read above stays.
  if (typedNew && !siteGavePath) {
    if (auto suggestion = SuggestDownloadPath(recent, rules)) values.downloadPath = *suggestion;
  }
  return values;
}

// Names the same fields as kTargetCopies. A setting added to that table alone would keep its old
// value here when the set-up is made again.
void MergeUneditedTargetValues(TargetValues& shown, const TargetValues& before,
                               const TargetValues& after) {
  using V = TargetValues;
  shown.urlText = after.urlText;
  MergeUnedited(shown, before, after, &V::downloadPath, &V::appendSourcePath, &V::appendParentPath,
                &V::downloadLevel, &V::downloadTime, &V::downloadRetries, &V::preventOutsideURL,
                &V::preventOutsideDomain, &V::dontKeepHTML, &V::prettyPath, &V::folderLayout,
                &V::keepQueryInName, &V::addHtmlExtension, &V::outsideRule);
}

void TakePresetValues(TargetValues& values, const SessionSettings& preset) {
  ReadPageValuesOf<SessionSettings, TargetValues>(preset, values, kTargetCopies, &MirrorPresetSets);
}

// Writes the whole table, edited or not, so a setting changed in the session since the values were
// read is overwritten.
void WriteTargetValues(CSession& session, const TargetValues& values) {
  CSession::Guard lock(session.m_csSession);
  WritePageValues<SessionSettings, TargetValues>(session.m_settings, values, kTargetCopies);
}
