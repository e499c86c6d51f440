// The scheduler: keeps every session in one of three lists (waiting, running, finished), admits
// waiting sessions while fewer than the thread limit run, one worker thread each, and removes
// stopped sessions and, when the preferences ask for it, finished ones.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "core/item_pipeline.h"
#include "settings/shared_value.h"

class CSession;

// Every operation runs on the user-interface thread (the frame's timer and WM_APP_TICKNOW, or the
// command line's main loop). Workers never call it; they change their session's state, which the
// next tick reads. Every worker started here is joined here: by the ticks once it has ended, by
// JoinAll, and at the latest by the destructor.
class CSessionManager {
 public:
  using Lock = std::recursive_mutex;
  using Guard = std::lock_guard<std::recursive_mutex>;
  using SessionList = std::vector<CSession*>;
  // Starts a thread that runs body. It either returns a joinable thread already running body, or
  // throws (as std::thread does with std::system_error) without having run it; a thread that is
  // not joinable counts as a failed start too.
  using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

  // The pipeline must outlive the manager. Without a starter, std::thread is used.
  explicit CSessionManager(ItemPipeline& pipeline, ThreadStarter starter = {});
  // Stops the sessions still starting or running, waits for every worker and joins it, then
  // releases the listed sessions.
  ~CSessionManager();
  CSessionManager(const CSessionManager&) = delete;
  CSessionManager& operator=(const CSessionManager&) = delete;

  // Takes over the caller's reference: the session waits from now on.
  void Add(CSession* session);
  // Takes over the caller's reference: a closed session listed as finished.
  void AddFinished(CSession* session);
  // A finished session back to the waiting list (its state SessionWaiting, its stop request
  // cleared); false when it is not in the finished list or its worker has not been joined.
  bool Requeue(CSession* session);
  // The four sweeps, always all of them and in this order; true when any changed something.
  // Workers that have ended are joined first.
  bool Tick();
  bool SweepClosed();
  bool AdmitNext();
  bool MarkForRemoval();
  bool RemoveMarked();

  bool IsAnyRunning() const;
  // Sets the stop request of every starting or running session, then sweeps, marks and removes
  // (admitting nothing); returns what the removal returned.
  bool StopAll();
  // StopAll, then waits while a session is starting or running, at most about 2 seconds. Joins
  // the workers that have ended; those still running stay accounted for.
  void StopAllAndWait();
  // Waits until every worker started here has ended and joins it. While waiting it keeps
  // aborting the open transfer of every stopped session, so a blocked read cannot hold it up.
  // It requests no stop itself.
  void JoinAll();
  // Workers started and not yet joined (running, or ended and waiting for the next tick).
  size_t WorkerCount() const;

  // The first listed session with that id (waiting, then running, then finished), or null. No
  // reference is added: use it at once, while holding m_cs.
  CSession* Find(int32_t id) const;
  // Replaces target by every session of m_waiting, m_running and m_finished in that order. No
  // references are added: use it only while holding m_cs.
  void Snapshot(SessionList& target) const;

  // Shown around a removal that may wait for a worker (the desktop program's wait cursor).
  void SetBusyHook(std::function<void(bool busy)> hook);

  // Written and read on the user-interface thread; atomic so that others may read them.
  AtomicField<int32_t> m_nMaxRunning = 0;  // copied from Threads before every tick
  AtomicField<int32_t> m_nStarted = 0;     // sessions admitted since construction; never falls
  AtomicField<int32_t> m_nRunning = 0;     // admitted sessions not yet swept or removed

  // Guards the three lists and the counters. Taken before any session lock.
  mutable Lock m_cs;
  SessionList m_running;   // admitted, in admission order, until swept
  SessionList m_waiting;   // in the order added
  SessionList m_finished;  // most recently swept first

 private:
  struct Worker {
    int32_t sessionId = 0;
    std::thread thread;
    bool running = true;  // under m_workerMutex; cleared by the worker as it leaves
  };

  bool StartWorker(CSession* session);
  void ReapWorkers();
  bool HasLiveWorker(int32_t sessionId) const;
  void AbortStopped();
  void Busy(bool busy);

  ItemPipeline& m_pipeline;
  ThreadStarter m_starter;
  std::function<void(bool)> m_busy;

  // A leaf lock: nothing else is taken while it is held.
  mutable std::mutex m_workerMutex;
  std::condition_variable m_workerEnded;
  std::list<Worker> m_workers;  // nodes stay put while their worker runs
};
