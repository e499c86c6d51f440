#include "fetch/http_pipeline.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "core/download_item.h"
#include "core/session.h"
#include "core/session_journal.h"
#include "fetch/item_process.h"
#include "links/link_convert.h"
#include "links/written_files.h"
#include "settings/messages.h"

namespace {

// The files a session saved before it was stopped (in an earlier run, or before a resume): they
// stand for their entries in the registry of this run's names, and the link conversion at the
// session's end counts them as saved.
void AdoptEarlierFiles(CSession& session, SavedFiles& saved) {
  CWrittenFiles& files = CWrittenFiles::Process();
  const bool convert = session.m_settings.ConvertLinks;
  CSession::Guard queue(session.m_csQueue);
  for (const CDownloadItem* item : session.m_queue) {
    if (item->m_nState != ItemDone || item->m_strLocalFile.empty()) continue;
    const std::string& path = item->m_strLocalFile;
    const size_t slash = path.find_last_of('\\');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string key =
        CWrittenFiles::FileKey(CWrittenFiles::FolderKey(folder), path.substr(folder.size()));
    const CWrittenFiles::Owner owner = CWrittenFiles::OwnerOf(session.m_nId, item->m_strUrl);
    {
      CWrittenFiles::Scope scope(files);
      if (scope.Test(key, path, owner) != CWrittenFiles::Standing::ThisRun) scope.Claim(key, owner);
    }
    files.Settle(key, owner);
  }
  if (!convert) return;
  for (const EarlierSavedFile& file : session.m_earlierSaved)
    saved.Add(file.url, file.finalUrl, file.path, static_cast<SavedFiles::Kind>(file.kind));
}

}  // namespace

HttpSessionOptions MakeHttpSessionOptions(const WorkerOptions& options,
                                          const HttpTimeouts& timeouts) {
  HttpSessionOptions http;
  http.agentName = options.agentName;
  http.timeouts = timeouts;
  if (!options.proxy.empty()) {
    // Taken apart exactly as it was put together, so the session sends the same proxy text.
    std::string_view text = options.proxy;
    if (text.starts_with("http://")) text.remove_prefix(7);
    const size_t colon = text.rfind(':');
    long port = 0;
    if (colon != std::string_view::npos) {
      const std::string_view digits = text.substr(colon + 1);
      std::from_chars(digits.data(), digits.data() + digits.size(), port);
      text = text.substr(0, colon);
    }
    http.useProxy = true;
    http.proxyHost = std::string(text);
    http.proxyPort = port;
  }
  return http;
}

std::unique_ptr<WorkerContext> HttpItemPipeline::OpenWorker(CSession& session,
                                                            const WorkerOptions& options) {
  HttpSessionOptions http = MakeHttpSessionOptions(options, m_timeouts);
  http.maxTransfers = std::clamp<long>(session.m_settings.Connections, 1, kMaxConnections);
  auto worker = std::make_unique<HttpWorkerContext>(std::move(http));
  if (!worker->Http().IsValid()) return nullptr;
  AdoptEarlierFiles(session, worker->Saved());
  return worker;
}

void HttpItemPipeline::Process(CDownloadItem& item, CSession& session, WorkerContext& worker,
                               int32_t n) {
  auto* http = dynamic_cast<HttpWorkerContext*>(&worker);
  if (!http) {
    // Not a session this pipeline opened: nothing can be fetched through it.
    item.SetOutcome(session, {ItemFailed, IDS_CONNECTION_FAILED});
    return;
  }
  FetchLimits limits = m_limits;
  limits.pacer = &http->Pacer();
  limits.saved = &http->Saved();
  limits.ahead = &http->Ahead();
  (void)::Process(item, session, http->Http(), n, limits);
  http->Ahead().Drop(item, session);
}

void HttpItemPipeline::EndWorker(CSession& session, WorkerContext& worker) {
  auto* http = dynamic_cast<HttpWorkerContext*>(&worker);
  if (!http || !session.m_settings.ConvertLinks) return;
  ConvertSavedLinks(session, http->Saved());
  // A resume of the session in this run converts them again with what it saves then: their
  // links, relative now, still resolve to the files they name.
  std::vector<EarlierSavedFile> saved;
  for (const SavedFiles::File& file : http->Saved().Files())
    saved.push_back({file.url, file.url, file.path, static_cast<uint8_t>(file.kind)});
  CSession::Guard queue(session.m_csQueue);
  session.m_earlierSaved = std::move(saved);
}

bool HttpItemPipeline::FetchAhead(CDownloadItem& item, CSession& session, WorkerContext& worker,
                                  const std::vector<CDownloadItem*>& uncommitted) {
  auto* http = dynamic_cast<HttpWorkerContext*>(&worker);
  return http && http->Ahead().Start(item, session, http->Http(), &http->Pacer(), uncommitted);
}

void HttpItemPipeline::DropAhead(CDownloadItem& item, CSession& session, WorkerContext& worker) {
  if (auto* http = dynamic_cast<HttpWorkerContext*>(&worker)) http->Ahead().Drop(item, session);
}
