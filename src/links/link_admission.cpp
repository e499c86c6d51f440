#include "links/link_admission.h"

#include <cstdint>
#include <limits>

#include "core/download_item.h"
#include "core/session.h"
#include "settings/filters.h"

namespace {

// Queue and known-URL set change together for every other thread. A full queue refuses the
// link the way the level rule does: it is not remembered, and nothing is logged but the one
// notice that the limit was reached, after the locks are released.
// A URL past the length limit is refused here, where it would otherwise be queued, so that
// only links the other rules let through are logged.
bool QueueEntry(CDownloadItem& item, CSession& session, const std::string& url, bool bFile,
                int16_t level, RequisiteKind requisite) {
  if (url.size() > MaxUrlBytes) {
    session.NoteUrlTooLong(url);
    return false;
  }
  {
    CSession::Guard queue(session.m_csQueue);
    if (session.m_queue.size() < session.m_nQueueLimit) {
      CSession::Guard known(session.m_csKnown);
      auto* entry = new CDownloadItem();
      // All links of one page share one copy of its URL as their referer.
      entry->Init(session, url, item.UrlAsReferer(), bFile, level);
      entry->m_nRequisite = requisite;
      session.AppendItem(entry, &item);  // the queue takes the entry's first reference
      session.AddKnownUrl(url);
      return true;
    }
  }
  session.NoteQueueLimitReached();
  return false;
}

}  // namespace

bool AddLink(CDownloadItem& item, CSession& session, const std::string& url,
             const std::string& tagText) {
  if (url.empty()) return false;
  const SessionSettings& settings = session.m_settings;

  // Kind of target: a page to scan, or a file with a wanted extension. Anything else is refused.
  const bool pageCandidate = HasListedExtension(url, PageExtensions, 1) == 1;
  // Only needed when the URL is no page: a page candidate never keeps the file flag below.
  const bool wantedFile =
      !pageCandidate && HasListedExtension(url, settings.FileExtensions.Get(), 0) == 1;
  if (!pageCandidate && !wantedFile) return false;

  // Repeat rule: the lookup holds the known-URL lock alone.
  if (settings.PreventRepeating && session.IsKnownUrl(url)) return false;

  // Level rule. A level that would not fit the entry's 16-bit field is refused too, so that a
  // huge DownloadLevel from an ini file cannot wrap the depth round and crawl for ever.
  const int32_t level = item.m_nLevel;
  const int32_t downloadLevel = settings.DownloadLevel;
  if (level >= downloadLevel) return false;
  if (level >= std::numeric_limits<int16_t>::max()) return false;
  if (pageCandidate && settings.DontKeepHTML && level + 1 >= downloadLevel) return false;

  // File flag: script-served URLs (".cgi") and page candidates are fetched as pages and are
  // admitted without the tag test.
  bool bFile = wantedFile;
  if (url.find(".cgi") != std::string::npos) bFile = false;
  if (bFile && settings.UseImageTagFilter &&
      !MatchFilterList(tagText, settings.ImageTagFilter.Get())) {
    return false;
  }

  return QueueEntry(item, session, url, bFile, static_cast<int16_t>(level + 1),
                    RequisiteKind::None);
}

bool AddRequisite(CDownloadItem& item, CSession& session, const std::string& url,
                  RequisiteKind kind) {
  if (url.empty()) return false;
  // Requisites cost no level, so nothing else would stop a sheet that imports itself: a URL
  // already queued is never queued again as a requisite, whatever PreventRepeating says.
  if (session.IsKnownUrl(url)) return false;
  return QueueEntry(item, session, url, true, item.m_nLevel, kind);
}
