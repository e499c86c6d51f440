#include "core/session_manager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "core/frame_sink.h"
#include "core/ref_counted.h"
#include "core/session.h"
#include "core/session_thread.h"
#include "platform/clock.h"
#include "settings/global_settings.h"

namespace {

bool EraseFrom(CSessionManager::SessionList& list, CSession* session) {
  auto it = std::find(list.begin(), list.end(), session);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

bool IsStartedState(SessionState state) {
  return state == SessionStarting || state == SessionRunning;
}

std::thread StartStdThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace

CSessionManager::CSessionManager(ItemPipeline& pipeline, ThreadStarter starter)
    : m_pipeline(pipeline),
      m_starter(starter ? std::move(starter) : ThreadStarter(StartStdThread)) {}

CSessionManager::~CSessionManager() {
  // A worker must not outlive the manager: it reads the pipeline and the application's
  // settings, which go with the document. So the sessions still at work are stopped here and
  // their workers joined before anything is released.
  {
    Guard lock(m_cs);
    for (CSession* session : m_running) {
      if (IsStartedState(session->m_nState)) session->m_bStop = true;
    }
  }
  JoinAll();
  Guard lock(m_cs);
  for (SessionList* list : {&m_waiting, &m_finished, &m_running}) {
    SessionList sessions = std::exchange(*list, {});
    for (CSession* session : sessions) session->Release();
  }
}

void CSessionManager::Add(CSession* session) {
  if (!session) return;
  Guard lock(m_cs);
  session->SetState(SessionWaiting);
  m_waiting.push_back(session);
  PostToFrame(WM_APP_TICKNOW, 0, 0);
}

bool CSessionManager::Tick() {
  ReapWorkers();
  bool changed = SweepClosed();
  changed = AdmitNext() || changed;
  changed = MarkForRemoval() || changed;
  changed = RemoveMarked() || changed;
  return changed;
}

bool CSessionManager::SweepClosed() {
  Guard lock(m_cs);
  bool changed = false;
  for (size_t i = 0; i < m_running.size();) {
    CSession* session = m_running[i];
    if (session->m_nState != SessionClosed) {
      ++i;
      continue;
    }
    CSession::Guard sessionLock(session->m_csSession);
    m_running.erase(m_running.begin() + static_cast<std::ptrdiff_t>(i));
    m_finished.insert(m_finished.begin(), session);
    m_nRunning.Add(-1);
    changed = true;
    i = 0;
  }
  return changed;
}

bool CSessionManager::AdmitNext() {
  Guard lock(m_cs);
  if (static_cast<int64_t>(m_running.size()) >= m_nMaxRunning.Get()) return false;
  // A session whose stop was requested while it waited is left for MarkForRemoval, so that it
  // is removed without ever starting a worker.
  auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
                         [](const CSession* s) { return !s->m_bStop; });
  if (it == m_waiting.end()) return false;
  CSession* session = *it;
  m_waiting.erase(it);

  CSession::Guard sessionLock(session->m_csSession);
  session->m_nState = SessionStarting;  // the worker's OnThreadStart posts the messages
  m_nStarted.Add(1);
  if (StartWorker(session)) {
    m_running.push_back(session);
    m_nRunning.Add(1);
    return true;
  }
  // No worker: the session must not hold a place it cannot use. It ends at once, as a worker
  // that did nothing would have ended it.
  try {
    session->OnThreadStart();
    session->OnThreadEnd();
  } catch (...) {
  }
  session->m_nState = SessionClosed;
  m_finished.insert(m_finished.begin(), session);
  return true;
}

bool CSessionManager::MarkForRemoval() {
  Guard lock(m_cs);
  SessionList sessions;
  Snapshot(sessions);
  bool changed = false;
  for (CSession* session : sessions) {
    const SessionState state = session->m_nState;
    bool mark = false;
    switch (state) {
      case SessionWaiting:
        mark = session->m_bStop;
        break;
      case SessionStarting:
      case SessionRunning:
        // Never marked while its worker runs: the abort makes the fetch end the entry in hand,
        // the worker then closes the session and a later sweep finds it closed.
        if (session->m_bStop) {
          GetClock().Sleep(200);
          CSession::Guard sessionLock(session->m_csSession);
          bool aborted = false;
          if (session->AbortCurrentItem(aborted)) changed = true;
        }
        break;
      case SessionClosed:
        // One offered to be continued stays listed until the user resumes or deletes it.
        mark =
            session->m_bStop || (session->m_pGlobal && session->m_pGlobal->DeleteThreadWhenDone &&
                                 !session->m_bResumable);
        break;
      default:
        break;
    }
    if (mark) {
      CSession::Guard sessionLock(session->m_csSession);
      session->m_nState = SessionRemoving;
      changed = true;
    }
  }
  return changed;
}

bool CSessionManager::RemoveMarked() {
  Guard lock(m_cs);
  SessionList sessions;
  Snapshot(sessions);
  bool changed = false;
  for (size_t i = 0; i < sessions.size();) {
    CSession* session = sessions[i];
    if (session->m_nState != SessionRemoving) {
      ++i;
      continue;
    }
    Busy(true);
    const int32_t id = session->m_nId;
    CRefHolder<CSession> holder(session);
    {
      Guard inner(m_cs);
      EraseFrom(m_finished, session);
      EraseFrom(m_waiting, session);
      // Closed after this tick's sweep and marked at once: it never reached m_finished, so the
      // running count still includes it.
      if (EraseFrom(m_running, session)) m_nRunning.Add(-1);
      sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (HasLiveWorker(id)) GetClock().Sleep(300);
    session->Release();  // the list's reference
    holder.Reset();      // destroys the session unless its worker still holds it
    Busy(false);
    changed = true;
    i = 0;
  }
  return changed;
}

bool CSessionManager::IsAnyRunning() const {
  Guard lock(m_cs);
  SessionList sessions;
  Snapshot(sessions);
  return std::any_of(sessions.begin(), sessions.end(),
                     [](const CSession* s) { return IsStartedState(s->m_nState); });
}

bool CSessionManager::StopAll() {
  {
    Guard lock(m_cs);
    SessionList sessions;
    Snapshot(sessions);
    for (CSession* session : sessions) {
      if (IsStartedState(session->m_nState)) session->m_bStop = true;
    }
  }
  SweepClosed();
  MarkForRemoval();
  return RemoveMarked();
}

void CSessionManager::StopAllAndWait() {
  StopAll();
  const uint32_t t0 = GetClock().TickCount();
  while (IsAnyRunning()) {
    GetClock().Sleep(200);
    if (GetClock().TickCount() - t0 > 2000) break;
  }
  ReapWorkers();
}

void CSessionManager::JoinAll() {
  for (;;) {
    ReapWorkers();
    if (WorkerCount() == 0) return;
    AbortStopped();
    std::unique_lock<std::mutex> lock(m_workerMutex);
    m_workerEnded.wait_for(lock, std::chrono::milliseconds(200), [this] {
      return std::any_of(m_workers.begin(), m_workers.end(),
                         [](const Worker& w) { return !w.running; });
    });
  }
}

size_t CSessionManager::WorkerCount() const {
  std::lock_guard<std::mutex> lock(m_workerMutex);
  return m_workers.size();
}

CSession* CSessionManager::Find(int32_t id) const {
  Guard lock(m_cs);
  for (const SessionList* list : {&m_waiting, &m_running, &m_finished}) {
    for (CSession* session : *list) {
      if (session->m_nId == id) return session;
    }
  }
  return nullptr;
}

void CSessionManager::Snapshot(SessionList& target) const {
  Guard lock(m_cs);
  target.clear();
  target.reserve(m_waiting.size() + m_running.size() + m_finished.size());
  target.insert(target.end(), m_waiting.begin(), m_waiting.end());
  target.insert(target.end(), m_running.begin(), m_running.end());
  target.insert(target.end(), m_finished.begin(), m_finished.end());
}

void CSessionManager::SetBusyHook(std::function<void(bool)> hook) { m_busy = std::move(hook); }

bool CSessionManager::StartWorker(CSession* session) {
  Worker* worker = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_workerMutex);
    worker = &m_workers.emplace_back();
    worker->sessionId = session->m_nId;
  }
  // The worker's own reference, taken here so that the session cannot go before the new thread
  // has taken the one it holds for its run.
  session->AddRef();
  auto body = [this, session, worker] {
    try {
      SessionThreadProc(session, m_pipeline);
    } catch (...) {
    }
    session->Release();
    {
      std::lock_guard<std::mutex> lock(m_workerMutex);
      worker->running = false;
    }
    m_workerEnded.notify_all();
  };
  std::thread thread;
  try {
    thread = m_starter(std::move(body));
  } catch (...) {
  }
  if (thread.joinable()) {
    worker->thread = std::move(thread);
    return true;
  }
  session->Release();
  std::lock_guard<std::mutex> lock(m_workerMutex);
  m_workers.remove_if([worker](const Worker& w) { return &w == worker; });
  return false;
}

void CSessionManager::ReapWorkers() {
  std::list<Worker> ended;
  {
    std::lock_guard<std::mutex> lock(m_workerMutex);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
      auto next = std::next(it);
      if (!it->running) ended.splice(ended.end(), m_workers, it);
      it = next;
    }
  }
  for (Worker& worker : ended) {
    if (worker.thread.joinable()) worker.thread.join();
  }
}

bool CSessionManager::HasLiveWorker(int32_t sessionId) const {
  std::lock_guard<std::mutex> lock(m_workerMutex);
  return std::any_of(m_workers.begin(), m_workers.end(), [sessionId](const Worker& w) {
    return w.sessionId == sessionId && w.running;
  });
}

void CSessionManager::AbortStopped() {
  Guard lock(m_cs);
  for (CSession* session : m_running) {
    if (!session->m_bStop || !IsStartedState(session->m_nState)) continue;
    CSession::Guard sessionLock(session->m_csSession);
    bool aborted = false;
    session->AbortCurrentItem(aborted);
  }
}

void CSessionManager::Busy(bool busy) {
  if (m_busy) m_busy(busy);
}

void CSessionManager::AddFinished(CSession* session) {
  if (!session) return;
  Guard lock(m_cs);
  m_finished.insert(m_finished.begin(), session);
  PostToFrame(WM_APP_TICKNOW, 0, 0);
}

bool CSessionManager::Requeue(CSession* session) {
  Guard lock(m_cs);
  const auto at = std::find(m_finished.begin(), m_finished.end(), session);
  if (at == m_finished.end() || HasLiveWorker(session->m_nId)) return false;
  m_finished.erase(at);
  session->m_bStop = false;
  session->m_bResumable = false;
  session->SetState(SessionWaiting);
  m_waiting.push_back(session);
  PostToFrame(WM_APP_TICKNOW, 0, 0);
  return true;
}
