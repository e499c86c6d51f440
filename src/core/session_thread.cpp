#include "core/session_thread.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "settings/global_settings.h"
#include "settings/messages.h"

namespace {

// Fetch ahead, commit in order.
//
// A session keeps up to Connections transfers in flight. Entries are taken from the queue in
// exactly the order TakeNextItem gives, and only the network transfer of an entry runs ahead of
// its turn (the pipeline's FetchAhead; it starts one only where, as things stand, the entry's
// turn would send that very request). Everything else of an entry is done by Process when its
// turn comes, one entry after the other in the order they were taken: the pre-fetch filters,
// the local name with its clash and Rename decisions, the file put in place, the outcome and its
// log records, the scan of a page and the admission of its links, the counters and the
// retries. An entry whose local name equals that of an entry taken before it and not yet
// processed starts nothing ahead: it waits for that one. With the default queue order this
// gives the same queue, levels, requests, files and log lines as one connection.
//
// Where it differs from one connection:
// - an entry taken ahead is not re-ordered by a Download now or a Move to Top that arrives
//   while it is in flight (it shows as active, and active entries are not moved);
// - where later takes depend on what an earlier page admits (UsePriorityFilter, or Randomize,
//   which also shuffles after the first entry), nothing is taken ahead of an uncommitted page,
//   nor, with Randomize, of the first entry.
// On a stop the oldest entry ends as it would with one connection; those taken behind it go
// back to waiting, their transfers dropped, with no log record. An entry taken ahead and then
// deleted from the queue (its transfer aborted) commits only its outcome, skipped by the user;
// one that an Ignore command made a banner (its transfer aborted) is refused at its turn.
class TakenEntries {
 public:
  TakenEntries(CSession& session, ItemPipeline& pipeline, WorkerContext& worker)
      : m_session(session), m_pipeline(pipeline), m_worker(worker) {}
  ~TakenEntries() {
    // Also when something was thrown: whatever was taken and not processed waits again.
    try {
      ReturnUnprocessed();
      if (!m_taken.empty()) {
        // The entry in hand keeps the state it reached; no transfer stays published in it.
        m_pipeline.DropAhead(*m_taken.front().item, m_session, m_worker);
        Remove();
      }
    } catch (...) {
    }
  }
  TakenEntries(const TakenEntries&) = delete;
  TakenEntries& operator=(const TakenEntries&) = delete;

  bool Empty() const { return m_taken.empty(); }

  // Takes the next entry when none is taken; false when nothing waits.
  bool TakeFirst() {
    CRefHolder<CDownloadItem> item = m_session.TakeNextItem();
    if (!item) return false;
    // Marked taken, and its transfer started here, only when others may be taken behind it, so
    // that its request goes out before theirs; one connection leaves the entry exactly as it
    // always did.
    bool started = false;
    if (Connections() > 1) {
      item->m_nState = ItemConnecting;
      started = m_pipeline.FetchAhead(*item, m_session, m_worker, {});
    }
    Add(std::move(item), started);
    return true;
  }

  // Takes entries behind the oldest while the session may have more in flight.
  void TakeAhead(int32_t processed) {
    const int32_t connections = Connections();
    if (connections <= 1) return;
    const SessionSettings& settings = m_session.m_settings;
    const bool orderFollowsPages = settings.UsePriorityFilter || settings.Randomize;
    if (settings.Randomize && processed == 0) return;
    const size_t most = static_cast<size_t>(connections) * 4;
    // An oldest entry with no transfer of its own opens one at its turn: one place stays free
    // for it, so that the session never has more than Connections open.
    const int32_t transfers = m_taken.front().started ? connections : connections - 1;
    while (!m_session.m_bStop && m_transfers < transfers && m_taken.size() < most) {
      if (orderFollowsPages && std::any_of(m_taken.begin(), m_taken.end(),
                                           [](const Taken& t) { return !t.item->m_bFile; })) {
        return;
      }
      CRefHolder<CDownloadItem> item = m_session.TakeNextItem();
      if (!item) return;
      item->m_nState = ItemConnecting;
      std::vector<CDownloadItem*> uncommitted;
      uncommitted.reserve(m_taken.size());
      for (const Taken& taken : m_taken) uncommitted.push_back(taken.item.Get());
      const bool started = m_pipeline.FetchAhead(*item, m_session, m_worker, uncommitted);
      Add(std::move(item), started);
    }
  }

  // Runs the oldest entry through the pipeline: its turn.
  void ProcessOldest(int32_t n) {
    Taken& oldest = m_taken.front();
    CDownloadItem& item = *oldest.item;
    m_bInHand = true;
    if (oldest.ahead && item.m_bRemoved) {
      m_pipeline.DropAhead(item, m_session, m_worker);
      item.SetOutcome(m_session, {ItemSkipped, IDS_USER_SKIPPED});
    } else {
      m_pipeline.Process(item, m_session, m_worker, n);
    }
    m_session.JournalOutcome(item);
    m_bInHand = false;
    Remove();
  }

  // Every entry taken and not yet in hand goes back to waiting, its transfer dropped.
  void ReturnUnprocessed() {
    while (m_taken.size() > (m_bInHand ? 1u : 0u)) {
      Taken& last = m_taken.back();
      m_pipeline.DropAhead(*last.item, m_session, m_worker);
      m_session.ReturnToWaiting(*last.item);
      if (last.started) --m_transfers;
      CSession::Guard lock(m_session.m_csSession);
      m_session.m_inFlight.pop_back();
      m_taken.pop_back();
    }
  }

 private:
  struct Taken {
    CRefHolder<CDownloadItem> item;
    bool ahead = false;    // taken behind another entry
    bool started = false;  // its transfer was started ahead
  };

  int32_t Connections() const {
    return std::clamp<int32_t>(m_session.m_settings.Connections, 1, kMaxConnections);
  }

  void Add(CRefHolder<CDownloadItem> item, bool started) {
    if (started) ++m_transfers;
    const bool ahead = !m_taken.empty();
    {
      CSession::Guard lock(m_session.m_csSession);
      m_session.m_inFlight.push_back(item.Get());
    }
    m_taken.push_back(Taken{std::move(item), ahead, started});
  }

  void Remove() {
    if (m_taken.front().started) --m_transfers;
    {
      CSession::Guard lock(m_session.m_csSession);
      m_session.m_inFlight.erase(m_session.m_inFlight.begin());
    }
    m_taken.pop_front();
  }

  CSession& m_session;
  ItemPipeline& m_pipeline;
  WorkerContext& m_worker;
  std::deque<Taken> m_taken;  // oldest first; the oldest is the one whose turn it is
  int32_t m_transfers = 0;    // of m_taken, those with a transfer started ahead
  bool m_bInHand = false;     // the oldest is being processed
};

// The entry loop. A stop request is honoured after the entry in hand; when nothing waits, one
// reschedule pass puts broken entries back and the loop goes on only if that found work. Anything
// thrown ends the loop quietly: the session then closes as after a normal end, the entries still
// waiting stay waiting and the entry in hand keeps the state it had reached.
void RunEntries(CSession& session, ItemPipeline& pipeline, WorkerContext& worker) {
  try {
    TakenEntries taken(session, pipeline, worker);
    session.SetState(SessionRunning);
    int32_t n = 0;
    for (;;) {
      if (!taken.Empty() || taken.TakeFirst()) {
        taken.TakeAhead(n);
        ++n;
        taken.ProcessOldest(n);
        if (!session.m_bStop) continue;
        taken.ReturnUnprocessed();
        session.Log(LogWarning, IDS_SESSION_INTERRUPTED, std::string());
      }
      if (session.RescheduleBroken(session.m_settings.DownloadRetries)) {
        session.Log(LogInfo, IDS_BROKEN_RESCHEDULED, std::string());
      }
      // The entry found here is not kept: the next pass takes it again.
      if (session.TakeNextItem() && !session.m_bStop) continue;
      break;
    }
  } catch (...) {
  }
}

std::unique_ptr<WorkerContext> OpenWorker(CSession& session, ItemPipeline& pipeline) {
  try {
    return pipeline.OpenWorker(session, MakeWorkerOptions(session.m_pGlobal, session.m_nId));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

std::string FormatProxyText(const std::string& host, int32_t port) {
  return "http://" + host + ":" + std::to_string(port);
}

WorkerOptions MakeWorkerOptions(const GlobalSettings* global, int32_t sessionId) {
  WorkerOptions options;
  options.contextId = sessionId;
  if (global) {
    options.agentName = global->AgentName.Get();
    if (global->UseProxy) options.proxy = FormatProxyText(global->Proxy.Get(), global->Port);
  }
  return options;
}

int SessionThreadProc(CSession* session, ItemPipeline& pipeline) {
  if (!IsValidSession(session)) return 1;
  CRefHolder<CSession> holder(session);
  try {
    session->OnThreadStart();
    std::unique_ptr<WorkerContext> worker = OpenWorker(*session, pipeline);
    if (worker) {
      RunEntries(*session, pipeline, *worker);
      try {
        pipeline.EndWorker(*session, *worker);
      } catch (...) {
        // The entries are done whatever the last step met; the session still closes.
      }
    } else {
      // Without an internet session no entry can be fetched; say so once, leave the entries
      // waiting and close, so that the scheduler frees the place.
      session->Log(LogError, IDS_CONNECTION_FAILED, session->m_strUrl.Get());
    }
    worker.reset();  // closed before the session is seen closed
  } catch (...) {
  }
  try {
    session->OnThreadEnd();
  } catch (...) {
    // Whatever failed on the way, the session must end closed or it keeps its place for ever.
    session->m_nState = SessionClosed;
    try {
      PostToFrame(WM_APP_TICKNOW, 0, 0);
    } catch (...) {
    }
  }
  return 0;
}
