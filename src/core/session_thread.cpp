#include "core/session_thread.h"

#include <memory>
#include <string>

#include "core/download_item.h"
#include "core/frame_sink.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "settings/global_settings.h"
#include "settings/messages.h"

namespace {

// The entry loop. A stop request is honoured after the entry in hand; when nothing waits, one
// reschedule pass puts broken entries back and the loop goes on only if that found work. Anything
// thrown ends the loop quietly: the session then closes as after a normal end, the entries still
// waiting stay waiting and the entry in hand keeps the state it had reached.
void RunEntries(CSession& session, ItemPipeline& pipeline, WorkerContext& worker) {
  try {
    session.SetState(SessionRunning);
    int32_t n = 0;
    for (;;) {
      if (CRefHolder<CDownloadItem> item = session.TakeNextItem()) {
        ++n;
        pipeline.Process(*item, session, worker, n);
        if (!session.m_bStop) continue;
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
