#include "core/download_item.h"

#include "core/session.h"
#include "platform/transfer.h"
#include "settings/filters.h"
#include "settings/messages.h"

const std::string& SharedText::Empty() {
  static const std::string empty;
  return empty;
}

bool CDownloadItem::Init(CSession& session, std::string url, SharedText referer, bool bFile,
                         int16_t level) {
  if (url.empty()) return false;
  m_strUrl = std::move(url);
  m_strReferer = std::move(referer);
  m_nLevel = level;
  m_bHtml = false;
  m_bFile = bFile;
  if (session.m_settings.UsePriorityFilter &&
      MatchFilterList(m_strUrl, session.m_settings.PriorityFilter)) {
    m_nPriority = bFile ? PriorityFile : PriorityPage;
  }
  return true;
}

void CDownloadItem::SetOutcome(CSession& session, const Outcome& outcome) {
  const ItemState state = outcome.state;
  const int32_t messageId = outcome.messageId;
  std::string_view reason = outcome.reason;
  if (m_nState == state) return;
  m_nState = state;
  const bool skipped = state == ItemSkipped || state == ItemNameClash;
  int32_t kind = skipped ? LogWarning : LogError;
  if (messageId == IDS_USER_SKIPPED || messageId == IDS_DOWNLOAD_INTERRUPTED ||
      messageId == IDS_EMPTY) {
    kind = LogInfo;
  }
  session.Log(kind, messageId, m_strUrl);
  // The record's own text ends the sentence: a reason written as one loses its full stop.
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.remove_suffix(1);
  if (!reason.empty()) session.Log(kind, IDS_REASON, std::string(reason));
  (skipped ? session.m_nSkipped : session.m_nFailed).Add(1);
}

void CDownloadItem::Abort(bool& aborted) {
  if (!m_pFile) return;
  m_bAborted = true;
  // A failing abort must not take down the thread that asked for it (the user interface or the
  // scheduler): the worker's read then simply ends on its own time-out.
  try {
    if (m_pFile->Abort()) aborted = true;
  } catch (...) {
  }
}

const SharedText& CDownloadItem::UrlAsReferer() {
  if (m_urlAsReferer.empty()) m_urlAsReferer = SharedText(m_strUrl);
  return m_urlAsReferer;
}

bool CDownloadItem::IsActive() const {
  const ItemState state = m_nState;
  return state >= ItemConnecting && state <= ItemParsing;
}
