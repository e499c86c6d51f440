// The item pipeline the workers run on: each worker's internet session is an HttpSession on
// libcurl, and every entry goes through Process.
#pragma once

#include <memory>

#include "core/item_pipeline.h"
#include "fetch/fetch.h"
#include "fetch/fetch_ahead.h"
#include "fetch/host_pacer.h"
#include "links/link_convert.h"
#include "platform/http_session.h"

// A worker's internet session: one HttpSession, reused for every entry of that worker, and the
// transfers it started ahead of their entries' turn.
class HttpWorkerContext final : public WorkerContext {
 public:
  explicit HttpWorkerContext(HttpSessionOptions options) : m_http(std::move(options)) {}
  HttpSession& Http() { return m_http; }
  // The session's politeness towards each server: every transfer of the worker asks it.
  HostPacer& Pacer() { return m_pacer; }
  // What this worker's entries saved, for the link conversion at the end.
  SavedFiles& Saved() { return m_saved; }
  AheadTransfers& Ahead() { return m_ahead; }

 private:
  HttpSession m_http;
  HostPacer m_pacer;
  SavedFiles m_saved;
  AheadTransfers m_ahead;  // closed before the session
};

// The session options of a worker: its agent name and, when the worker's proxy text
// ("http://host:port") is not empty, that named proxy; the time-outs as given.
HttpSessionOptions MakeHttpSessionOptions(const WorkerOptions& options,
                                          const HttpTimeouts& timeouts = {});

class HttpItemPipeline final : public ItemPipeline {
 public:
  // The fixed time-outs and in-memory limit unless a test lowers them.
  explicit HttpItemPipeline(HttpTimeouts timeouts = {}, FetchLimits limits = {})
      : m_timeouts(timeouts), m_limits(limits) {}

  // Null when libcurl cannot give the session its handles.
  std::unique_ptr<WorkerContext> OpenWorker(CSession& session,
                                            const WorkerOptions& options) override;
  void Process(CDownloadItem& item, CSession& session, WorkerContext& worker, int32_t n) override;
  // With ConvertLinks, rewrites the links of the pages and style sheets the worker saved.
  void EndWorker(CSession& session, WorkerContext& worker) override;
  bool FetchAhead(CDownloadItem& item, CSession& session, WorkerContext& worker,
                  const std::vector<CDownloadItem*>& uncommitted) override;
  void DropAhead(CDownloadItem& item, CSession& session, WorkerContext& worker) override;

 private:
  const HttpTimeouts m_timeouts;
  const FetchLimits m_limits;
};
