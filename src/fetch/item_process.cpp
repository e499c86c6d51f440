#include "fetch/item_process.h"

#include <string>
#include <string_view>

#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/session.h"
#include "fetch/fetch.h"
#include "fetch/save_file.h"
#include "links/link_convert.h"
#include "links/local_path.h"
#include "links/page_scan.h"
#include "links/prefetch_filter.h"
#include "platform/url_parts.h"
#include "settings/messages.h"

bool Process(CDownloadItem& item, CSession& session, HttpSession& http, int32_t n,
             const FetchLimits& limits) {
  // An unparsable URL goes on with an empty host and object, and fails at one of the next steps.
  UrlParts parts;
  (void)ParseUrl(item.m_strUrl, parts);
  std::string body;
  std::string folder;
  std::string path;
  // The local name stays claimed until the entry is done, so that no other entry of this run
  // takes it meanwhile.
  WrittenFileClaim claim;
  {
    CSession::Guard lock(session.m_csSession);
    if (StepResult gate = CheckBeforeFetch(item, session, parts.server, parts.object); !gate) {
      item.SetOutcome(session, gate.outcome());
      return false;
    }
    if (StepResult mapped = MakeLocalPath(item, session, folder, path, claim); !mapped) {
      item.SetOutcome(session, mapped.outcome());
      return false;
    }
  }

  // A long body goes to its temporary file in the target folder while it arrives; whatever is
  // not saved in the end is removed with it.
  OutputFile spill(DownloadFolder(session), path, false, limits.writeFaults);
  FetchLimits fetchLimits = limits;
  fetchLimits.spill = &spill;
  std::string finalUrl;
  fetchLimits.finalUrl = &finalUrl;
  const FetchResult fetched = Fetch(item, session, http, parts.server, parts.object, parts.port,
                                    parts.service, body, fetchLimits);
  if (fetched.HasOutcome()) item.SetOutcome(session, fetched.outcome());
  bool result = fetched.Fetched();
  if (result) {
    ScanPage(item, session, spill.Active() ? spill.Map() : std::string_view(body), finalUrl);
    const bool dropHtml = session.m_settings.DontKeepHTML && item.m_bHtml;
    if (!dropHtml && !item.m_bNoSave) {
      StepResult saved = NameSavedPage(item, session, folder, path, claim, spill);
      if (saved) saved = SaveFile(item, session, folder, path, body, &spill);
      if (!saved) item.SetOutcome(session, saved.outcome());
      result = saved.Passed();
      if (result && limits.saved && session.m_settings.ConvertLinks) {
        const SavedFiles::Kind kind = item.m_nRequisite == RequisiteKind::StyleSheet
                                          ? SavedFiles::Kind::StyleSheet
                                      : item.m_bHtml ? SavedFiles::Kind::Page
                                                     : SavedFiles::Kind::Other;
        limits.saved->Add(item.m_strUrl, finalUrl, path, kind);
      }
      if (result) {
        CSession::Guard queue(session.m_csQueue);
        item.m_strLocalFile = path;
      }
    }
    // Only a file that stands under its name is a download; one that is not kept counts once
    // received and checked.
    if (result) CountDownloaded(item, session);
  }
  spill.Discard();
  if (n == 1 && session.m_settings.Randomize) session.Randomize(kRandomizeBudgetMs);
  PostToFrame(WM_APP_SESSIONCHANGED, 0, 0);
  PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(session.m_nId), 0);
  return result;
}
