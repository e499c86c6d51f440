#include "links/local_path.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>

#include "core/download_item.h"
#include "core/session.h"
#include "links/url_resolve.h"
#include "platform/ascii.h"
#include "platform/path_rules.h"
#include "platform/text_replace.h"
#include "settings/filters.h"
#include "settings/messages.h"

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
// Removed from the file name and, without the backslash, from the source folder.
constexpr std::string_view kRemovedFromName = "*?:+,<>\"'\\|";
constexpr std::string_view kReplacedNameChars = "~!&";
constexpr std::string_view kRemovedNameChars = "*?:+,<>\"'|";
constexpr std::string_view kNameTrailers = "-.~'";
constexpr std::string_view kFolderTrailers = "-.~'\\ ";
// Trimmed from a folder name that was cut: no blank or dot may end a name on every system.
constexpr std::string_view kCutSegmentTrailers = "-.~' \t\n\v\f\r";
constexpr std::string_view kDatedImageChars = "ghijkmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
constexpr std::string_view kDateFolderChars = "1234567890\\/.";
constexpr const char* kDefaultName = "index.html";

constexpr std::string_view kFolderWords[] = {
    "img\\",     "big\\",       "Big\\",       "img\\",       "Img\\",
    "pic\\",     "Pic\\",       "pics\\",      "Pics\\",      "full\\",
    "Full\\",    "image\\",     "Image\\",     "large\\",     "Large\\",
    "images\\",  "Images\\",    "content\\",   "Content\\",   "gallery\\",
    "Gallery\\", "galleries\\", "Galleries\\", "bigimages\\", "BigImages\\"};

bool IsIn(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

void TrimRight(std::string& s, std::string_view set) {
  while (!s.empty() && IsIn(set, s.back())) s.pop_back();
}

void TrimLeft(std::string& s, std::string_view set) {
  size_t n = 0;
  while (n < s.size() && IsIn(set, s[n])) ++n;
  s.erase(0, n);
}

void CutAt(std::string& s, char c) {
  const size_t at = s.find(c);
  if (at != std::string::npos) s.resize(at);
}

void ReplaceChars(std::string& s, std::string_view set, char by) {
  for (char& c : s) {
    if (IsIn(set, c)) c = by;
  }
}

template <typename Pred>
void RemoveIf(std::string& s, Pred pred) {
  s.erase(std::remove_if(s.begin(), s.end(), pred), s.end());
}

bool OnlyDotsAndBlanks(std::string_view s) {
  return s.find_first_not_of(". ") == std::string_view::npos;
}

// UTF-8: the byte length of the character at i (1 for a stray or truncated byte).
size_t CharLength(const std::string& s, size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t len = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
  }
  if (i + len > s.size()) return 1;
  for (size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

// A cut position at or before at that does not split a UTF-8 character.
size_t CharBoundary(const std::string& s, size_t at) {
  while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Upper case of the two-byte letters of Latin-1, Latin Extended-A, Greek and Cyrillic: the
// alphabets of the code pages a folder name from the web commonly arrives in. Others stay as they
// are.
char32_t UpperCodePoint(char32_t cp) {
  if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) return cp - 0x20;
  if (cp == 0xFF) return 0x178;
  if (cp == 0x131) return cp;  // dotless i: its upper case is the one-byte 'I'
  if (cp >= 0x100 && cp <= 0x137) return (cp & 1) ? cp - 1 : cp;
  if (cp >= 0x139 && cp <= 0x148) return (cp & 1) ? cp : cp - 1;
  if (cp >= 0x14A && cp <= 0x177) return (cp & 1) ? cp - 1 : cp;
  if (cp == 0x17A || cp == 0x17C || cp == 0x17E) return cp - 1;
  if (cp == 0x3AC) return 0x386;
  if (cp >= 0x3AD && cp <= 0x3AF) return cp - 0x25;
  if (cp == 0x3C2) return 0x3A3;
  if (cp >= 0x3B1 && cp <= 0x3CB) return cp - 0x20;
  if (cp == 0x3CC) return 0x38C;
  if (cp == 0x3CD || cp == 0x3CE) return cp - 0x3F;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
  if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
  return cp;
}

// Upper-cases the character of len bytes at i in place where the upper case has the same length
// (a stray byte of 0x80 or above is no character and stays).
void UpperCharAt(std::string& s, size_t i, size_t len) {
  if (len == 1) {
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
    return;
  }
  if (len != 2) return;
  const auto b0 = static_cast<unsigned char>(s[i]);
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  const char32_t cp = (static_cast<char32_t>(b0 & 0x1F) << 6) | (b1 & 0x3F);
  const char32_t up = UpperCodePoint(cp);
  if (up == cp || up < 0x80 || up > 0x7FF) return;
  s[i] = static_cast<char>(0xC0 | (up >> 6));
  s[i + 1] = static_cast<char>(0x80 | (up & 0x3F));
}

bool IsWordSeparator(char c) { return c == '_' || c == '-' || c == ' ' || c == '\\' || c == '/'; }

void Capitalise(std::string& s) {
  bool capitaliseNext = true;
  for (size_t i = 0; i < s.size();) {
    const size_t len = CharLength(s, i);
    if (capitaliseNext) {
      UpperCharAt(s, i, len);
      capitaliseNext = false;  // a capitalised character never opens a word itself
    } else {
      capitaliseNext = len == 1 && IsWordSeparator(s[i]);
    }
    i += len;
  }
}

// Characters no file system of ours takes in a name, or that Windows reads as something else.
constexpr std::string_view kUnsafeNameChars = "/\\:*?\"<>|";

// A decoded URL segment as a name every file system keeps as it is: control characters, the
// unsafe ones, those of extra, and trailing dots and blanks (which Windows drops) become %XX
// escapes, so that no two segments that differ end as one name.
std::string EscapeNameText(const std::string& text, std::string_view extra) {
  size_t keepEnd = text.size();
  while (keepEnd > 0 && (text[keepEnd - 1] == '.' || text[keepEnd - 1] == ' ')) --keepEnd;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i >= keepEnd || IsControl(c) || IsIn(kUnsafeNameChars, c) || IsIn(extra, c)) {
      AppendEscape(out, static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

// The extensions a browser opens from disk as a page.
bool HasBrowserPageExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = AsciiLower(name.substr(dot + 1));
  return extension == "html" || extension == "htm" || extension == "shtml" || extension == "shtm";
}

// The name from the URL made fit for a file system.
std::string CleanName(std::string name) {
  name = UnescapeUrl(name);
  ReplaceChars(name, kReplacedNameChars, ' ');
  // '/' and control characters can only come from escapes; they go with the listed ones.
  RemoveIf(name, [](char c) { return IsIn(kRemovedFromName, c) || c == '/' || IsControl(c); });
  TrimRight(name, kWhiteSpace);
  TrimRight(name, kNameTrailers);
  return SafeFileName(std::move(name), kWindowsNames);
}

// The folder derived from the entry's URL (or its referer), relative, ending in '\' unless empty.
std::string SourceFolder(const CDownloadItem& item, const SessionSettings& settings) {
  std::string text = item.m_strUrl;
  if (settings.AppendParentPath && item.m_bFile && !item.m_strReferer.empty()) {
    text = item.m_strReferer;
  }
  const size_t scheme = text.find("//");
  if (scheme != std::string::npos) text.erase(0, scheme + 2);
  CutAt(text, '?');
  CutAt(text, '#');
  TrimLeft(text, "/ ");
  ReplaceChars(text, "/", '\\');
  ReplaceAll(text, "%5c", " ");
  ReplaceAll(text, "%5C", " ");
  text = UnescapeUrl(text);
  if (settings.PrettyPath) PrettifyFolder(text);
  ReplaceChars(text, kReplacedNameChars, ' ');
  RemoveIf(text, [](char c) { return IsIn(kRemovedNameChars, c); });
  TrimLeft(text, kWhiteSpace);
  TrimRight(text, kWhiteSpace);

  // The last segment is a file name only when a '.' or '\' lies within its last five characters.
  std::string appended = text;
  const std::string_view tail =
      std::string_view(text).substr(text.size() > 5 ? text.size() - 5 : 0);
  if (text.find('\\', 1) != std::string::npos && tail.find_first_of("\\.") != std::string::npos) {
    appended = text.substr(0, text.rfind('\\'));
  }
  appended = SafeRelativeFolder(appended, kWindowsNames);
  ReplaceAll(appended, "  ", " ");
  ReplaceAll(appended, "  ", " ");
  TrimRight(appended, kFolderTrailers);
  if (!appended.empty()) appended += '\\';
  return appended;
}

// Shortens a name to at most target bytes (target < name's length), keeping its extension when
// there is one that leaves room for part of the stem. A name without '.' is cut, not doubled.
std::string CutName(const std::string& name, size_t target) {
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot < target) {
    const size_t stem = CharBoundary(name, target - (name.size() - dot));
    return name.substr(0, stem) + name.substr(dot);
  }
  std::string cut = name.substr(0, CharBoundary(name, target));
  TrimRight(cut, kWhiteSpace);
  TrimRight(cut, kNameTrailers);
  return cut;
}

// The length of folder + name once the folder has its closing separator again.
size_t PathLength(const std::string& folder, const std::string& name) {
  const bool closed = !folder.empty() && folder.back() == '\\';
  return folder.size() + (closed ? 0 : 1) + name.size();
}

// Brings folder + name under the length limit. The folder never loses any of its first keep
// characters (the download folder and its separator). The length counts the separator that a
// cut folder gets back, so that a path brought under the limit stays under it.
void LimitLength(size_t keep, std::string& folder, std::string& name) {
  const auto tooLong = [&] { return PathLength(folder, name) >= kMaxLocalPathLength; };
  int counter = 0;
  while (tooLong() && ++counter < 10 && folder.size() > 100) {
    const size_t cut = CharBoundary(folder, folder.size() - 10);
    if (cut < keep) break;
    folder.resize(cut);
  }
  while (tooLong() && ++counter < 20) {
    const size_t first = folder.find('\\');
    if (first == std::string::npos || first <= 3) break;
    const size_t last = folder.rfind('\\');
    if (last < keep) break;
    folder.resize(last);
  }
  while (tooLong() && ++counter < 30 && name.size() > 30) {
    const size_t used = PathLength(folder, std::string());
    const size_t room = used < kMaxLocalPathLength - 1 ? kMaxLocalPathLength - 1 - used : 0;
    name = CutName(name, std::max<size_t>(room, 30));
  }
}

// A canonical path: one separator for both '\' and '/', no repeated or trailing separator.
// False when a control character makes the text unusable as a path.
bool Canonical(const std::string& text, std::string& out) {
  constexpr char kSep = '/';  // compared only with itself, so the native one need not be used
  out.clear();
  out.reserve(text.size());
  for (char c : text) {
    if (IsControl(c)) return false;
    if (c == '\\' || c == '/') {
      if (!out.empty() && out.back() == kSep) continue;
      out += kSep;
    } else {
      out += c;
    }
  }
  if (out.size() > 1 && out.back() == kSep) out.pop_back();
  return true;
}

}  // namespace

bool IsReservedDeviceName(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  TrimRight(base, " ");
  base = AsciiLower(std::move(base));
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

std::string SafeFileName(std::string name, bool windowsNames) {
  RemoveIf(name, [](char c) { return c == '/' || c == '\\' || IsControl(c); });
  if (OnlyDotsAndBlanks(name)) return kDefaultName;
  if (windowsNames && IsReservedDeviceName(name)) name.insert(0, "_");
  return name;
}

std::string SafeRelativeFolder(const std::string& folder, bool windowsNames) {
  std::string out;
  std::string segment;
  const auto flush = [&] {
    // Windows drops a name's trailing dots and blanks: the folder is named as it will stand.
    if (windowsNames) TrimRight(segment, ". ");
    if (!OnlyDotsAndBlanks(segment)) {
      if (windowsNames && IsReservedDeviceName(segment)) segment.insert(0, "_");
      if (segment.size() > kMaxNameBytes) {
        // Longer than a file system takes for one name: cut as a long name is.
        segment.resize(CharBoundary(segment, kMaxNameBytes));
        TrimRight(segment, kCutSegmentTrailers);
      }
    }
    if (!OnlyDotsAndBlanks(segment)) {
      if (!out.empty()) out += '\\';
      out += segment;
    }
    segment.clear();
  };
  for (char c : folder) {
    if (c == '\\' || c == '/') {
      flush();
    } else if (!IsControl(c) && c != ':') {
      segment += c;
    }
  }
  flush();
  return out;
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
  std::string canonicalPath;
  std::string canonicalFolder;
  if (!Canonical(path, canonicalPath) || !Canonical(folder, canonicalFolder)) return false;
  if (canonicalFolder.empty()) return false;
  if (canonicalFolder.back() != '/') canonicalFolder += '/';
  if (canonicalPath.size() <= canonicalFolder.size()) return false;
  // Compared as the file system compares names: without regard to letter case on Windows.
  const std::string_view prefix = std::string_view(canonicalPath).substr(0, canonicalFolder.size());
  if (NativePathRules().ignoreCase ? !EqualsIgnoringAsciiCase(prefix, canonicalFolder)
                                   : prefix != canonicalFolder) {
    return false;
  }
  std::string_view rest = std::string_view(canonicalPath).substr(canonicalFolder.size());
  while (!rest.empty()) {
    const size_t sep = rest.find('/');
    if (OnlyDotsAndBlanks(rest.substr(0, sep))) return false;
    rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
  }
  return true;
}

void PrettifyFolder(std::string& folder) {
  ReplaceAll(folder, "www.", "");
  for (std::string_view word : kFolderWords) ReplaceAll(folder, word, "\\");
  ReplaceAll(folder, "%20", " ");
  while (folder.compare(0, 3, "..\\") == 0 && folder.size() > 4) folder.erase(0, 4);
  Capitalise(folder);
  ReplaceChars(folder, "_", ' ');
  const size_t dot = folder.find('.');
  const size_t com = folder.find(".com");
  if (dot != std::string::npos && dot > 0 && com != std::string::npos && com > 0 && dot < com) {
    folder.erase(0, dot + 1);
  }
}

void NameDatedImage(const CDownloadItem& item, const CSession& session, std::string& folder,
                    std::string& name) {
  const std::string incomingFolder = folder;
  const std::string incomingName = name;
  const std::string base = DownloadFolder(session);
  const size_t keep = folder.compare(0, base.size(), base) == 0 ? base.size() : 0;
  size_t end = folder.size();
  while (end > keep && IsIn(kDateFolderChars, folder[end - 1])) --end;
  folder.resize(end);

  std::string stem = name;
  ReplaceAll(stem, ".jpg", "");
  ReplaceAll(stem, ".png", "");
  if (item.m_bFile && stem.find_first_of(kDatedImageChars) == std::string::npos) {
    std::string prefix = incomingFolder.substr(folder.size());
    ReplaceChars(prefix, "\\/", '-');
    TrimLeft(prefix, ".-");
    TrimRight(prefix, ".-");
    if (incomingName.size() < 8) {
      name = "Img-" + prefix + "-" + incomingName;
    } else {
      name = "Img-" + prefix + incomingName.substr(incomingName.size() - 4);
    }
  }
  TrimRight(folder, kWhiteSpace);
  if (folder.empty() || folder.back() != '\\') folder += '\\';
}

namespace {

// The query of a URL: what follows its first '?' up to the fragment; nothing when it has no '?'.
std::optional<std::string> QueryOf(const std::string& url) {
  const std::string_view noFragment = std::string_view(url).substr(0, url.find('#'));
  const size_t mark = noFragment.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  return std::string(noFragment.substr(mark + 1));
}

// With KeepQueryInName every name escapes '%' and '@', also without a query: "list@p=1" never
// meets the name of "list?p=1".
std::string_view QueryNameEscapes(const SessionSettings& settings) {
  return settings.KeepQueryInName ? "%@" : "";
}

// The name kept with its query: "list?page=1" becomes "list@page=1". With '%' and '@' escaped in
// both parts, the first '@' always marks the query, so distinct URLs keep distinct names; a name
// ending in '/' stands as "index" in front of the query, keeping ".html" behind it.
std::string NameWithQuery(const std::string& name, const std::string& query) {
  std::string stem = name;
  std::string extension;
  if (stem == kDefaultName) {
    stem = "index";
    extension = ".html";
  }
  std::string out = EscapeNameText(stem, "%@");
  out += '@';
  out += EscapeNameText(query, "%@");
  return out + extension;
}

// The host tree: "host[_port]\folder\..." for the URL's authority and path folders, each folder
// decoded and escaped where a file system would refuse it or change it; and the URL's last
// segment decoded the same way as the name ("index.html" for none). False when the URL has no
// '/'.
bool HostTreeFolderAndName(const std::string& url, std::string& folder, std::string& name) {
  std::string text = url;
  CutAt(text, '?');
  CutAt(text, '#');
  if (text.find('/') == std::string::npos) return false;
  const size_t scheme = text.find("//");
  std::string schemeName;
  if (scheme != std::string::npos) {
    schemeName = AsciiLower(text.substr(0, scheme));
    text.erase(0, scheme + 2);
  }
  const size_t pathAt = std::min(text.find('/'), text.size());
  std::string authority = text.substr(0, pathAt);
  const std::string path = text.substr(pathAt);
  const size_t login = authority.rfind('@');
  if (login != std::string::npos) authority.erase(0, login + 1);
  std::string host = authority;
  std::string port;
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  host = AsciiLower(std::move(host));
  if (host.empty()) host = "localhost";  // a file URL's host
  const bool defaultPort = port.empty() || (schemeName == "http:" && port == "80") ||
                           (schemeName == "https:" && port == "443") ||
                           (schemeName == "ftp:" && port == "21");
  if (!defaultPort) host += "_" + port;
  folder = EscapeNameText(UnescapeUrl(host), "");

  size_t from = path.empty() ? 0 : 1;
  for (;;) {
    const size_t slash = path.find('/', from);
    if (slash == std::string::npos) break;
    const std::string segment = path.substr(from, slash - from);
    if (!segment.empty()) folder += '\\' + EscapeNameText(UnescapeUrl(segment), "");
    from = slash + 1;
  }
  name = from < path.size() ? UnescapeUrl(path.substr(from)) : std::string(kDefaultName);
  return true;
}

// The length limit, then whatever the rules did to the tail: the folder is the download folder
// plus a clean relative folder, and the name is one segment.
void FinishFolderAndName(const std::string& base, std::string& folder, std::string& name) {
  LimitLength(base.size(), folder, name);
  std::string relative =
      folder.compare(0, base.size(), base) == 0 ? folder.substr(base.size()) : std::string();
  relative = SafeRelativeFolder(relative, kWindowsNames);
  TrimRight(relative, kWhiteSpace);
  folder = base + relative;
  if (!relative.empty()) folder += '\\';
  name = SafeFileName(std::move(name), kWindowsNames);
}

// Steps up to the clash test: the folder (ending in '\') and the name. False when the URL has no
// '/'. htmlBody: the body was taken for a page, and with AddHtmlExtension a name without a page
// extension gets ".html".
bool MapFolderAndName(const CDownloadItem& item, const CSession& session, std::string& folder,
                      std::string& name, bool htmlBody) {
  const SessionSettings& settings = session.m_settings;
  const std::string base = DownloadFolder(session);
  folder = base;
  const std::optional<std::string> query =
      settings.KeepQueryInName ? QueryOf(item.m_strUrl) : std::nullopt;

  if (settings.FolderLayout == FolderLayoutHostTree) {
    std::string relative;
    if (!HostTreeFolderAndName(item.m_strUrl, relative, name)) return false;
    folder += relative + '\\';
    name = query ? NameWithQuery(name, *query) : EscapeNameText(name, QueryNameEscapes(settings));
    if (!item.m_bFile && name.find('.') == std::string::npos) name += ".html";
  } else {
    std::string url = item.m_strUrl;
    CutAt(url, '?');
    CutAt(url, '#');
    const size_t slash = url.rfind('/');
    if (slash == std::string::npos) return false;
    name = url.substr(slash + 1);
    if (name.empty()) name = kDefaultName;
    name = CleanName(std::move(name));
    if (query) {
      name = NameWithQuery(name, *query);
    } else if (settings.KeepQueryInName) {
      name = EscapeNameText(name, QueryNameEscapes(settings));
    }

    if (settings.AppendSourcePath) folder += SourceFolder(item, settings);
    if (settings.SpecialTrick == 3) NameDatedImage(item, session, folder, name);
    if (settings.PrettyPath && item.m_bFile && name.size() > 2 && name[1] == '.' &&
        name[0] >= '1' && name[0] <= '9') {
      name.insert(0, "0");
    }
    if (!item.m_bFile && name.find('.') == std::string::npos) name += ".html";
  }
  FinishFolderAndName(base, folder, name);
  // Judged on the name as it stands, so that it agrees with NeedsHtmlExtension on the first one.
  if (htmlBody && settings.AddHtmlExtension && !HasBrowserPageExtension(name)) {
    name += ".html";
    FinishFolderAndName(base, folder, name);
  }
  // A browser reading from disk takes a file's type from its name, and applies no style sheet
  // of another type ("main.css@v=2", "style.php").
  if (settings.AddHtmlExtension && item.m_nRequisite == RequisiteKind::StyleSheet &&
      !(name.size() > 4 && AsciiLower(name.substr(name.size() - 4)) == ".css")) {
    name += ".css";
    FinishFolderAndName(base, folder, name);
  }
  return true;
}

using Standing = CWrittenFiles::Standing;
using StandingTest = std::function<Standing(const std::string& name)>;

// The Rename scheme's candidate with a letter: in front of the stem or behind it.
std::string LetterName(const std::string& stem, const std::string& extension, char letter,
                       bool prefix) {
  return SafeFileName(prefix ? std::string(1, letter) + stem + extension
                             : stem + std::string(1, letter) + extension,
                      kWindowsNames);
}

// The first of the 26 letter names that is free; false when none is.
bool FreeLetterName(const std::string& stem, const std::string& extension, bool prefix,
                    const StandingTest& standing, std::string& name) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::string candidate = LetterName(stem, extension, letter, prefix);
    if (standing(candidate) == Standing::Free) {
      name = std::move(candidate);
      return true;
    }
  }
  return false;
}

// The clash test on the mapped name. standing tells how a name of the folder stands; names it
// calls ThisRun are never replaced. scope, when given, numbers "name-N" names past the letters
// (by the folder's key).
bool ResolveClash(const CDownloadItem& item, const SessionSettings& settings,
                  const std::string& folderKey, std::string& name, const StandingTest& standing,
                  CWrittenFiles::Scope* scope) {
  const Standing first = standing(name);
  if (first == Standing::Free) return true;
  const int32_t action = settings.DuplicateAction;
  const size_t dot = name.rfind('.');
  if (action == DuplicateRename) {
    if (dot == std::string::npos) return false;
    return FreeLetterName(name.substr(0, dot), name.substr(dot), settings.PrefixRename, standing,
                          name);
  }
  if (action == DuplicateIgnore && HasListedExtension(item.m_strUrl, PageExtensions, 1) != 1)
    return false;
  if (first == Standing::Earlier)
    return true;  // replaced, as a re-run refreshes what an earlier run left

  // Another entry of this run stands for the file: this one gets a name of its own instead, and
  // is never refused for want of one, so that no page and none of its links are lost.
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  const std::string unnumbered = scope ? CWrittenFiles::FileKey(folderKey, name) : std::string();
  // Numbers are handed out in order, so a folder of many such names costs one test each.
  uint32_t next = scope ? scope->NextSuffix(unnumbered) : 1;
  if (next == 1 && FreeLetterName(stem, extension, settings.PrefixRename, standing, name))
    return true;
  for (;; ++next) {
    std::string candidate =
        SafeFileName(stem + "-" + std::to_string(next) + extension, kWindowsNames);
    if (standing(candidate) == Standing::Free) {
      name = std::move(candidate);
      break;
    }
  }
  if (scope) scope->SetNextSuffix(unnumbered, next + 1);
  return true;
}

// A URL that maps to no name, and a name that cannot be freed, end the entry alike.
StepResult NameClash() { return Outcome{ItemNameClash, IDS_NAME_CLASH, {}}; }

}  // namespace

StepResult MakeLocalPath(const CDownloadItem& item, const CSession& session, std::string& folderOut,
                         std::string& pathOut) {
  std::string folder;
  std::string name;
  if (!MapFolderAndName(item, session, folder, name, false)) return NameClash();
  const StandingTest onDisk = [&folder](const std::string& candidate) {
    return FileExists(folder + candidate) ? Standing::Earlier : Standing::Free;
  };
  if (!ResolveClash(item, session.m_settings, std::string(), name, onDisk, nullptr))
    return NameClash();
  folderOut = folder;
  pathOut = folder + name;
  return StepResult::Pass();
}

namespace {

StepResult MapAndClaim(const CDownloadItem& item, const CSession& session, bool htmlBody,
                       std::string& folderOut, std::string& pathOut, WrittenFileClaim& claim,
                       CWrittenFiles& files) {
  claim.Settle();  // before the registry's lock, which settling takes
  std::string folder;
  std::string name;
  if (!MapFolderAndName(item, session, folder, name, htmlBody)) return NameClash();
  const CWrittenFiles::Owner owner = CWrittenFiles::OwnerOf(session.m_nId, item.m_strUrl);
  const std::string folderKey = CWrittenFiles::FolderKey(folder);
  CWrittenFiles::Scope scope(files);
  const StandingTest standing = [&](const std::string& candidate) {
    return scope.Test(CWrittenFiles::FileKey(folderKey, candidate), folder + candidate, owner);
  };
  if (!ResolveClash(item, session.m_settings, folderKey, name, standing, &scope))
    return NameClash();
  std::string key = CWrittenFiles::FileKey(folderKey, name);
  scope.Claim(key, owner);
  claim.Hold(files, std::move(key), owner);
  folderOut = folder;
  pathOut = folder + name;
  return StepResult::Pass();
}

}  // namespace

StepResult MakeLocalPath(const CDownloadItem& item, const CSession& session, std::string& folderOut,
                         std::string& pathOut, WrittenFileClaim& claim, CWrittenFiles& files) {
  return MapAndClaim(item, session, false, folderOut, pathOut, claim, files);
}

bool NeedsHtmlExtension(const CDownloadItem& item, const CSession& session,
                        const std::string& path) {
  if (!session.m_settings.AddHtmlExtension || !item.m_bHtml) return false;
  const size_t slash = path.rfind('\\');
  return !HasBrowserPageExtension(slash == std::string::npos ? path : path.substr(slash + 1));
}

StepResult MakeHtmlPagePath(const CDownloadItem& item, const CSession& session,
                            std::string& folderOut, std::string& pathOut, WrittenFileClaim& claim,
                            CWrittenFiles& files) {
  return MapAndClaim(item, session, true, folderOut, pathOut, claim, files);
}

bool MappedLocalPath(const CDownloadItem& item, const CSession& session, std::string& path,
                     bool htmlBody) {
  std::string folder;
  std::string name;
  if (!MapFolderAndName(item, session, folder, name, htmlBody)) return false;
  path = folder + name;
  return true;
}

bool PreviewLocalPath(const CDownloadItem& item, const CSession& session, std::string& key,
                      CWrittenFiles& files) {
  std::string folder;
  std::string name;
  key.clear();
  if (!MapFolderAndName(item, session, folder, name, false)) return false;
  const CWrittenFiles::Owner owner = CWrittenFiles::OwnerOf(session.m_nId, item.m_strUrl);
  const std::string folderKey = CWrittenFiles::FolderKey(folder);
  key = CWrittenFiles::FileKey(folderKey, name);
  const CWrittenFiles::Scope scope(files);
  const StandingTest standing = [&](const std::string& candidate) {
    return scope.Test(CWrittenFiles::FileKey(folderKey, candidate), folder + candidate, owner);
  };
  return ResolveClash(item, session.m_settings, folderKey, name, standing, nullptr);
}
