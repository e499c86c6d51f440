#include "links/link_convert.h"

#include "core/download_item.h"
#include "core/session.h"
#include "links/local_path.h"
#include "links/page_scan.h"
#include "links/url_resolve.h"
#include "platform/ascii.h"
#include "platform/file_write.h"
#include "platform/paths.h"
#include "platform/url_combine.h"
#include "settings/filters.h"
#include "settings/messages.h"

namespace {

// Bytes a relative link keeps as they are: what no attribute, url(), entity or page encoding
// reads otherwise.
bool KeptInPath(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '!' || c == '$' || c == '*' || c == '+' ||
         c == ',' || c == ';' || c == '=' || c == '@';
}

// Bytes an absolute URL cannot carry as they are into an attribute value or a bare url().
bool EscapedInUrl(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '(' ||
         c == ')' || c == '\\' || c == '`';
}

std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> segments;
  size_t from = 0;
  for (;;) {
    const size_t sep = path.find_first_of("\\/", from);
    std::string segment = path.substr(from, sep == std::string::npos ? sep : sep - from);
    if (!segment.empty()) segments.push_back(std::move(segment));
    if (sep == std::string::npos) break;
    from = sep + 1;
  }
  return segments;
}

bool IsWebUrl(const std::string& url) {
  return StartsWithIgnoringAsciiCase(url, "http://") ||
         StartsWithIgnoringAsciiCase(url, "https://");
}

std::string EscapeUrl(const std::string& url) {
  std::string out;
  out.reserve(url.size());
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (EscapedInUrl(byte)) {
      AppendEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

// An attribute value is read with its entities: a '&' of the link is written as one.
std::string ForContext(std::string link, const LinkSpan& span) {
  if (!span.inAttribute || link.find('&') == std::string::npos) return link;
  std::string out;
  out.reserve(link.size() + 8);
  for (const char c : link) {
    if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// Where the links of one session point: its saved files, else the mapped names that stand on
// disk from an earlier run (looked up once per URL).
class LinkTargets {
 public:
  LinkTargets(CSession& session, const SavedFiles& saved) : m_session(session), m_saved(saved) {}

  // The local path of the URL, or nullptr when nothing of it is on disk.
  const std::string* Find(const std::string& url, const std::string& referer, bool requisite,
                          RequisiteKind kind) {
    if (const std::string* path = m_saved.PathOf(url)) return path;
    const auto known = m_earlier.find(url);
    if (known != m_earlier.end()) return known->second ? &*known->second : nullptr;
    std::optional<std::string>& found = m_earlier[url];
    CDownloadItem item;
    const bool page = !requisite && (HasListedExtension(url, PageExtensions, 1) == 1 ||
                                     url.find(".cgi") != std::string::npos);
    if (!item.Init(m_session, url, referer, !page, 2)) return nullptr;
    if (requisite) item.m_nRequisite = RefineRequisiteKind(kind, url);  // a sheet's own name
    // A page of an earlier run may stand under its name with ".html" added.
    std::string path;
    std::string pagePath;
    bool mapped = false;
    bool pageMapped = false;
    {
      CSession::Guard lock(m_session.m_csSession);
      mapped = MappedLocalPath(item, m_session, path);
      pageMapped =
          !requisite && MappedLocalPath(item, m_session, pagePath, true) && pagePath != path;
    }
    if (mapped && FileExists(path)) {
      found = std::move(path);
    } else if (pageMapped && FileExists(pagePath)) {
      found = std::move(pagePath);
    }
    return found ? &*found : nullptr;
  }

 private:
  CSession& m_session;
  const SavedFiles& m_saved;
  std::unordered_map<std::string, std::optional<std::string>> m_earlier;
};

// The file's text with its links converted; false when nothing changed.
bool ConvertText(const SavedFiles::File& file, std::string& data, LinkTargets& targets) {
  const std::string_view text = PageText(data);
  const std::vector<LinkSpan> spans =
      file.kind == SavedFiles::Kind::StyleSheet ? FindCssLinkSpans(text) : FindHtmlLinkSpans(text);
  const auto replacement = [&](const LinkSpan& span) -> std::optional<std::string> {
    const std::string raw(text.substr(span.begin, span.end - span.begin));
    if (span.role == LinkRole::Base) {
      // The links were resolved against the page itself, and so are the converted ones: the
      // base names the saved page.
      std::string own = ForContext(RelativeLink(file.path, file.path), span);
      if (own == raw) return std::nullopt;
      return own;
    }
    const size_t hash = raw.find('#');
    if (hash == 0) return std::nullopt;  // a place in this very file
    const std::string resolved = ResolveRequisiteLink(file.url, raw);
    if (resolved.empty() || !IsWebUrl(resolved)) return std::nullopt;
    const std::string fragment = hash == std::string::npos ? std::string() : raw.substr(hash);
    std::string link;
    if (const std::string* target =
            targets.Find(resolved, file.url, span.role == LinkRole::Requisite, span.kind)) {
      link = RelativeLink(file.path, *target);
    } else if (span.role == LinkRole::Soft) {
      return std::nullopt;  // may be no URL at all: only ever pointed at a file
    } else {
      link = EscapeUrl(resolved);
    }
    link = ForContext(std::move(link), span) + fragment;
    if (link == raw) return std::nullopt;
    return link;
  };
  std::string converted = RewriteSpans(text, spans, replacement);
  if (converted.size() == text.size() && converted == text) return false;
  converted.append(data, text.size(), std::string::npos);  // whatever follows a NUL stays
  data = std::move(converted);
  return true;
}

}  // namespace

void SavedFiles::Add(const std::string& url, const std::string& finalUrl, const std::string& path,
                     Kind kind) {
  const std::string& base = finalUrl.empty() ? url : finalUrl;
  size_t index = 0;
  if (const auto found = m_byPath.find(path); found != m_byPath.end()) {
    index = found->second;
    m_files[index] = {base, path, kind};
  } else {
    index = m_files.size();
    m_files.push_back({base, path, kind});
    m_byPath.emplace(path, index);
  }
  m_byUrl[url] = index;
  if (!finalUrl.empty()) m_byUrl[finalUrl] = index;
}

const std::string* SavedFiles::PathOf(const std::string& url) const {
  const auto found = m_byUrl.find(url);
  return found == m_byUrl.end() ? nullptr : &m_files[found->second].path;
}

std::vector<SavedFiles::File> SavedFiles::Files() const { return m_files; }

std::string RewriteSpans(
    std::string_view text, const std::vector<LinkSpan>& spans,
    const std::function<std::optional<std::string>(const LinkSpan&)>& replacement) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t copied = 0;
  for (const LinkSpan& span : spans) {
    if (span.begin < copied || span.end > text.size()) continue;
    std::optional<std::string> with = replacement(span);
    if (!with) continue;
    out.append(text, copied, span.begin - copied);
    out += *with;
    copied = span.end;
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

std::string RelativeLink(const std::string& fromPath, const std::string& toPath) {
  const std::vector<std::string> from = Segments(fromPath);
  const std::vector<std::string> to = Segments(toPath);
  if (from.empty() || to.empty()) return std::string();
  // The folders both paths share; the target's own name always stays.
  size_t common = 0;
  while (common + 1 < from.size() && common + 1 < to.size() && from[common] == to[common]) {
    ++common;
  }
  std::string link;
  for (size_t up = common; up + 1 < from.size(); ++up) link += "../";
  for (size_t k = common; k < to.size(); ++k) {
    if (k > common) link += '/';
    for (const char c : to[k]) {
      const auto byte = static_cast<unsigned char>(c);
      if (KeptInPath(byte)) {
        link += c;
      } else {
        AppendEscape(link, byte);
      }
    }
  }
  return link;
}

void ConvertSavedLinks(CSession& session, const SavedFiles& saved) {
  LinkTargets targets(session, saved);
  const std::string base = DownloadFolder(session);
  for (const SavedFiles::File& file : saved.Files()) {
    if (file.kind == SavedFiles::Kind::Other) continue;
    std::string data;
    std::string reason;
    bool written = true;
    try {
      if (!ReadFileBytes(file.path, data)) {
        written = false;
        reason = file.path;
      } else if (ConvertText(file, data, targets)) {
        // Beside the page and renamed over it: a reader sees the old page or the new one whole.
        OutputFile output(base, file.path, false);
        written = output.Write(data.data(), data.size()) && output.Commit();
        reason = output.Reason();
      }
    } catch (...) {
      written = false;  // no memory for the page, or a path the file system library refuses
      if (reason.empty()) reason = file.path;
    }
    if (!written) {
      session.Log(LogError, IDS_WRITE_FAILED, file.path);
      if (!reason.empty()) session.Log(LogError, IDS_REASON, reason);
    }
  }
}
