#include "links/queue_ignore.h"

#include <algorithm>
#include <string>

#include "core/download_item.h"
#include "core/queue_commands.h"
#include "core/session.h"
#include "links/prefetch_filter.h"
#include "platform/url_parts.h"
#include "settings/filters.h"
#include "settings/global_settings.h"

namespace {

enum class IgnorePart { Object, Server };

// The entries taken ahead of their turn that the filters now refuse: their transfers end here,
// and their turn logs the refusal as it would have without them. The entry in hand goes on, as
// it does with one connection.
void AbortRefusedInFlight(CSession& session) REQUIRES(session.m_csSession) {
  for (size_t i = 1; i < session.m_inFlight.size(); ++i) {
    CDownloadItem& item = *session.m_inFlight[i];
    UrlParts parts;
    (void)ParseUrl(item.m_strUrl, parts);
    if (CheckBeforeFetch(item, session, parts.server, parts.object)) continue;
    bool aborted = false;
    item.Abort(aborted);
  }
}

size_t Ignore(CSession& session, const std::vector<size_t>& rows, IgnorePart part) {
  GlobalSettings* global = session.m_pGlobal;
  if (!global) return 0;
  // Before the session's locks: loading may read the ini file, and it must come first, or the
  // new keyword would make the lists look loaded and the built-in tables would never be read.
  LoadKeywordLists(*global);

  std::vector<std::string> added;
  CSession::Guard lock(session.m_csSession);
  CSession::Guard queue(session.m_csQueue);
  const SharedStringList::Snapshot known = global->BannerKeywords.Get();
  for (size_t at : SelectedPositions(session, rows, QueueRows::Files)) {
    UrlParts parts;
    if (!ParseUrl(session.m_queue[at]->m_strUrl, parts)) continue;
    std::string keyword = AsciiLower(part == IgnorePart::Object ? parts.object : parts.server);
    // An empty keyword would be found in every path; a repeated one changes nothing but the
    // length of the list every fetch of every session walks.
    if (keyword.empty()) continue;
    if (std::find(known->begin(), known->end(), keyword) != known->end()) continue;
    if (std::find(added.begin(), added.end(), keyword) != added.end()) continue;
    added.push_back(std::move(keyword));
  }
  // One swap of the shared list: workers of other sessions keep reading their snapshot.
  if (!added.empty()) {
    global->BannerKeywords.Append(added);
    AbortRefusedInFlight(session);
  }
  return added.size();
}

}  // namespace

size_t IgnoreFileNames(CSession& session, const std::vector<size_t>& rows) {
  return Ignore(session, rows, IgnorePart::Object);
}

size_t IgnoreServers(CSession& session, const std::vector<size_t>& rows) {
  return Ignore(session, rows, IgnorePart::Server);
}
