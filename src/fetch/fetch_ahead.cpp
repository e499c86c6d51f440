#include "fetch/fetch_ahead.h"

#include <utility>

#include "core/download_item.h"
#include "core/session.h"
#include "fetch/fetch.h"
#include "fetch/host_pacer.h"
#include "links/local_path.h"
#include "links/prefetch_filter.h"
#include "platform/http_session.h"
#include "platform/url_parts.h"

namespace {

// The one place where a transfer is started ahead of its entry's turn; the request goes out from
// here on. A hold on the host would keep the entry for its turn instead.
bool StartAheadTransfer(Transfer& transfer) { return transfer.Start(); }

}  // namespace

AheadTransfers::~AheadTransfers() {
  // The worker drops every entry before it ends; whatever is left closes with its transfer.
}

bool AheadTransfers::Start(CDownloadItem& item, CSession& session, HttpSession& http,
                           HostPacer* pacer, const std::vector<CDownloadItem*>& uncommitted) {
  UrlParts parts;
  if (!ParseUrl(item.m_strUrl, parts) || parts.server.empty()) return false;
  if (parts.service != ServiceHttp && parts.service != ServiceHttps) return false;
  // What the entry's turn will make its request depend on: the same file, or the same kept
  // partial body, so the two agree.
  std::string condition;
  {
    CSession::Guard lock(session.m_csSession);
    if (!CheckBeforeFetch(item, session, parts.server, parts.object)) return false;
    std::string name;
    const bool free = PreviewLocalPath(item, session, name);
    for (const CDownloadItem* other : uncommitted) {
      auto known = m_names.find(other);
      if (known == m_names.end()) {
        std::string otherName;
        (void)PreviewLocalPath(*other, session, otherName);
        known = m_names.emplace(other, std::move(otherName)).first;
      }
      // The earlier entry's own outcome decides what this one meets: it waits for it.
      if (!name.empty() && known->second == name) return false;
    }
    m_names[&item] = name;
    if (!free) return false;
    std::string folder;
    std::string path;
    if (UpdatesFiles(session)) (void)MakeLocalPath(item, session, folder, path);
    uint64_t resumeFrom = 0;
    condition = EntryCondition(item, session, path, resumeFrom);
  }
  // A server that asked to wait, or whose pause has not passed, gets no request ahead: the
  // entry's turn waits for it.
  if (pacer && !TakeHostTurnNow(*pacer, session, parts.server)) return false;
  const EntryRequest request =
      RequestOf(session, parts.server, parts.object, parts.port, parts.service, condition);
  auto hop = std::make_shared<HopCheck>();
  std::unique_ptr<Transfer> transfer = http.OpenRequest(
      request.url, request.user, request.password,
      [hop](const std::string& target) { return *hop ? (*hop)(target) : HopDecision{}; });
  if (!transfer) return false;
  if (!request.headers.empty()) transfer->AddRequestHeaders(request.headers);
  if (!StartAheadTransfer(*transfer)) return false;
  {
    CSession::Guard lock(session.m_csSession);
    item.m_pFile = transfer.get();
  }
  m_entries[&item] = Started{request, std::move(hop), std::move(transfer)};
  return true;
}

std::unique_ptr<Transfer> AheadTransfers::Adopt(CDownloadItem& item, CSession& session,
                                                const EntryRequest& request, HopCheck hopCheck) {
  const auto found = m_entries.find(&item);
  if (found == m_entries.end()) return nullptr;
  Started started = std::move(found->second);
  m_entries.erase(found);
  if (started.request != request) {
    // The settings changed since it started: the turn sends its own request.
    Close(item, session, started);
    return nullptr;
  }
  *started.hop = std::move(hopCheck);
  return std::move(started.transfer);
}

void AheadTransfers::Drop(CDownloadItem& item, CSession& session) {
  m_names.erase(&item);
  const auto found = m_entries.find(&item);
  if (found == m_entries.end()) return;
  Started started = std::move(found->second);
  m_entries.erase(found);
  Close(item, session, started);
}

void AheadTransfers::Close(CDownloadItem& item, CSession& session, Started& started) {
  {
    // Withdrawn before it is closed: an Abort from another thread meets a live transfer or none.
    CSession::Guard lock(session.m_csSession);
    if (item.m_pFile == started.transfer.get()) item.m_pFile = nullptr;
  }
  started.transfer->Close();
  started.transfer.reset();
}
