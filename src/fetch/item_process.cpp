#include "fetch/item_process.h"

#include <string>

#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/messages.h"
#include "core/session.h"
#include "fetch/save_file.h"
#include "links/local_path.h"
#include "links/page_scan.h"
#include "links/prefetch_filter.h"
#include "platform/url_parts.h"

bool Process(CDownloadItem &item, CSession &session, HttpSession &http, int32_t n,
             const FetchLimits &limits) {
  // An unparsable URL goes on with an empty host and object, and fails at one of the next steps.
  UrlParts parts;
  (void)ParseUrl(item.m_strUrl, parts);
  std::string body;
  std::string folder;
  std::string path;
  {
    CSession::Guard lock(session.m_csSession);
    if (!CheckBeforeFetch(item, session, parts.server, parts.object))
      return false;
    if (!MakeLocalPath(item, session, folder, path)) {
      item.SetOutcome(session, ItemNameClash, IDS_NAME_CLASH);
      return false;
    }
  }

  bool result = Fetch(item, session, http, parts.server, parts.object, parts.port, parts.service,
                      body, limits);
  if (result) {
    ScanPage(item, session, body);
    const bool dropHtml = session.m_settings.DontKeepHTML && item.m_bHtml;
    if (!dropHtml && !item.m_bNoSave)
      result = SaveFile(item, session, folder, path, body);
    // Only a file that stands under its name is a download; one that is not kept counts once
    // received and checked.
    if (result)
      CountDownloaded(item, session);
  }
  if (n == 1 && session.m_settings.Randomize)
    session.Randomize(kRandomizeBudgetMs);
  PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
  PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(session.m_nId), 0);
  return result;
}
