#include "sheets/target_rules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/page_rules.h"
#include "core/session.h"
#include "core/states.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/url_combine.h"
#include "settings/page_copies.h"
#include "settings/site_overrides.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsSeparator(char c, const PathRules& rules) {
  return c == '/' || (rules.backslashSeparates && c == '\\');
}

bool SameChar(char a, char b, const PathRules& rules) {
  if (IsSeparator(a, rules) && IsSeparator(b, rules)) return true;
  return rules.ignoreCase ? LowerAscii(a) == LowerAscii(b) : a == b;
}

// A separator at i that ends a root: the first character of the path, or the one after a drive
// letter's colon.
bool IsRootSeparator(const std::string& path, size_t i) {
  return i == 0 || (i == 2 && path[1] == ':');
}

std::vector<std::string>& RecentPaths() {
  static std::vector<std::string> recent;
  return recent;
}

}  // namespace

PathRules WindowsPathRules() { return {true, true, '\\'}; }
PathRules PosixPathRules() { return {false, false, '/'}; }
PathRules NativePathRules() {
#ifdef _WIN32
  return WindowsPathRules();
#else
  return PosixPathRules();
#endif
}

std::string PathCommonPrefix(const std::string& a, const std::string& b, const PathRules& rules) {
  size_t common = 0;  // length of the shared prefix that ends on a component boundary
  size_t i = 0;
  for (; i < a.size() && i < b.size() && SameChar(a[i], b[i], rules); ++i) {
    if (IsSeparator(a[i], rules)) common = IsRootSeparator(a, i) ? i + 1 : i;
  }
  // Both components end here: one path ends, the other ends too or goes on with a separator.
  const bool aEnds = i == a.size() || IsSeparator(a[i], rules);
  const bool bEnds = i == b.size() || IsSeparator(b[i], rules);
  if (i > 0 && aEnds && bEnds && !IsSeparator(a[i - 1], rules)) common = i;
  return a.substr(0, common);
}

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
  if (suggestion.empty()) return std::nullopt;
  if (!IsSeparator(suggestion.back(), rules)) suggestion += rules.separator;
  return suggestion;
}

std::vector<std::string> SubfolderCompletions(const std::string& typed, size_t limit,
                                              const PathRules& rules) {
  std::vector<std::string> out;
  size_t cut = typed.size();
  while (cut > 0 && !IsSeparator(typed[cut - 1], rules)) --cut;
  if (cut == 0) return out;  // no folder named yet
  const std::string folder = typed.substr(0, cut);
  const std::string start = typed.substr(cut);
  const bool hidden = !start.empty() && start[0] == '.';

  std::error_code ec;
  std::filesystem::directory_iterator it(Utf8ToPath(folder), ec), end;
  // A folder with very many entries is not read to its end: the box would not show them all.
  constexpr size_t kMaxEntriesRead = 20000;
  for (size_t read = 0; !ec && it != end && read < kMaxEntriesRead; it.increment(ec), ++read) {
    std::error_code dirError;
    if (!it->is_directory(dirError) || dirError) continue;
    const std::string name = PathToUtf8(it->path().filename());
    if (name.empty() || (name[0] == '.' && !hidden)) continue;
    if (name.size() < start.size()) continue;
    bool matches = true;
    for (size_t k = 0; k < start.size() && matches; ++k) {
      matches = SameChar(name[k], start[k], rules);
    }
    if (matches) out.push_back(folder + name);
  }
  std::sort(out.begin(), out.end());
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::string FolderNameFromSelection(const std::string& selection) {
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

  constexpr std::string_view kRemoved = "\\/ _+|=()'\"";
  text.erase(std::remove_if(text.begin(), text.end(),
                            [&](char c) { return kRemoved.find(c) != std::string_view::npos; }),
             text.end());

  for (const char* stop : {".htm", ".php", "www.", "http:", "https:", "file:"}) {
    if (text.find(stop) != std::string::npos) return std::string();
  }
  return text;
}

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
};

}  // namespace

TargetValues ConstructTargetValues(CSession& session, const std::vector<std::string>& recent,
                                   const PathRules& rules) {
  CSession::Guard lock(session.m_csSession);
  const bool typedNew = session.m_nState.Get() == SessionNew &&
                        (session.m_nType == SessionHtmlScan || session.m_nType == SessionImageScan);

  // The site and the kind of source are those of the URL as the Html Path page's OK will store
  // it (a URL handed in may still hold blanks or escapes), so the command line, which cleans
  // first, finds the same section.
  const std::string startUrl = CleanHtmlUrl(session.m_strUrl.Get());
  int flag = 1;
  if (typedNew && session.m_pGlobal) {
    ApplySiteOverrides(session.m_settings, *session.m_pGlobal, startUrl, flag);
  }

  // The page's own copy; suggestions and local defaults change only the copy.
  SessionSettings page = session.m_settings;
  TargetValues values;
  values.urlText = TargetUrlText(session);
  if (flag == 1 && typedNew) {
    if (auto suggestion = SuggestDownloadPath(recent, rules)) page.DownloadPath = *suggestion;
    const std::string source = startUrl.empty() ? session.m_strImageUrl.Get() : startUrl;
    if (IsLocalSourceUrl(source)) ApplyLocalSourceDefaults(page);
  }

  ReadPageValues<SessionSettings, TargetValues>(page, values, kTargetCopies);
  return values;
}

void WriteTargetValues(CSession& session, const TargetValues& values) {
  CSession::Guard lock(session.m_csSession);
  WritePageValues<SessionSettings, TargetValues>(session.m_settings, values, kTargetCopies);
}
