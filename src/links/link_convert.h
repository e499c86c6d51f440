// Link conversion at a session's end: every page and style sheet the session saved is rewritten
// once so that its links to saved files are relative and its other links absolute.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "links/link_spans.h"

class CSession;

// The files one run of a session saved: URL (and the URL a redirection led to) and local path
// ('\'-separated, as the mapping gives it). Used by the session's worker alone.
class SavedFiles {
 public:
  enum class Kind { Other, Page, StyleSheet };

  void Add(const std::string& url, const std::string& finalUrl, const std::string& path, Kind kind);
  // The local path saved for a URL; nullptr when none was.
  const std::string* PathOf(const std::string& url) const;

  struct File {
    std::string url;  // where its links resolve against: the final URL where there was one
    std::string path;
    Kind kind;
  };
  // Each saved path once, with what was saved there last.
  std::vector<File> Files() const;

 private:
  std::vector<File> m_files;
  std::unordered_map<std::string, size_t> m_byUrl;
  std::unordered_map<std::string, size_t> m_byPath;
};

// The text with each span's bytes replaced by what replacement gives for it (nothing: the span
// stays). Every other byte stays as it was. The spans are in order and do not overlap.
std::string RewriteSpans(
    std::string_view text, const std::vector<LinkSpan>& spans,
    const std::function<std::optional<std::string>(const LinkSpan&)>& replacement);

// The relative URL from the file at fromPath to the one at toPath (both '\'-separated below one
// folder): "../" per folder up, the segments '/'-separated and escaped so that the link names
// exactly that file in any attribute or url() and in any page encoding.
std::string RelativeLink(const std::string& fromPath, const std::string& toPath);

// Rewrites the session's saved pages and style sheets: a link to a file saved by this run, or by
// an earlier run under its mapped name, becomes relative (its fragment kept); any other http(s)
// link becomes its absolute URL; a <base href> names the saved page itself. Each file is replaced
// atomically and only when it changes; a failure is logged (IDS_WRITE_FAILED with its reason) and
// the other files go on. Runs on the session's worker at its end.
void ConvertSavedLinks(CSession& session, const SavedFiles& saved);
