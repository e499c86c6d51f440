// What a session's worker runs its entries through: it opens the worker's own internet session,
// then hands every entry to the pipeline. The core declares it; the fetching code implements it
// and the front end hands that implementation to the scheduler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDownloadItem;
class CSession;

// The internet session of one worker: it belongs to that worker's thread alone and is closed
// when destroyed. The pipeline derives its own from it.
class WorkerContext {
 public:
  virtual ~WorkerContext() = default;
};

// How a worker's internet session is opened, taken from the application's settings.
struct WorkerOptions {
  std::string agentName;
  // "http://host:port" for a named proxy; empty means the system's own configuration.
  std::string proxy;
  // The session's id, handed to the internet library as the transfers' context.
  int32_t contextId = 0;
};

class ItemPipeline {
 public:
  virtual ~ItemPipeline() = default;
  // Opens the worker's internet session. Null when it cannot be opened; the worker then closes
  // the session without processing an entry. Runs on the worker's thread.
  virtual std::unique_ptr<WorkerContext> OpenWorker(CSession& session,
                                                    const WorkerOptions& options) = 0;
  // Runs one entry through every step and ends it with its outcome. n is the running number of
  // the entry on this worker (1 for the first). Runs on the worker's thread; the caller holds a
  // reference to the entry and to the session.
  virtual void Process(CDownloadItem& item, CSession& session, WorkerContext& worker,
                       int32_t n) = 0;
  // Once the worker has no entry left or was stopped, before its internet session closes: the
  // session's last work on what it saved. Runs on the worker's thread.
  virtual void EndWorker(CSession& session, WorkerContext& worker) {
    (void)session;
    (void)worker;
  }
  // Starts the entry's transfer ahead of its turn, where the pipeline can and the entry would be
  // fetched as things stand; nothing else of the entry happens and nothing is logged until its
  // Process. uncommitted are the entries taken before it and not processed yet, oldest first.
  // True when a transfer was started. Runs on the worker's thread.
  virtual bool FetchAhead(CDownloadItem& item, CSession& session, WorkerContext& worker,
                          const std::vector<CDownloadItem*>& uncommitted) {
    (void)item, (void)session, (void)worker, (void)uncommitted;
    return false;
  }
  // Drops what FetchAhead started for an entry that goes back to waiting unprocessed.
  virtual void DropAhead(CDownloadItem& item, CSession& session, WorkerContext& worker) {
    (void)item, (void)session, (void)worker;
  }
};
