// A recursive mutex the thread-safety analysis can follow, and its scoped guard. The analysis
// knows no re-entrant lock: a function reached with the lock already held says so with REQUIRES
// instead of taking it again.
#pragma once

#include <mutex>

#include "platform/thread_annotations.h"

class CAPABILITY("mutex") RecursiveLock {
 public:
  void lock() ACQUIRE() { m_mutex.lock(); }
  void unlock() RELEASE() { m_mutex.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

 private:
  std::recursive_mutex m_mutex;
};

class SCOPED_CAPABILITY RecursiveGuard {
 public:
  explicit RecursiveGuard(RecursiveLock& lock) ACQUIRE(lock) : m_lock(lock) { m_lock.lock(); }
  ~RecursiveGuard() RELEASE() { m_lock.unlock(); }
  RecursiveGuard(const RecursiveGuard&) = delete;
  RecursiveGuard& operator=(const RecursiveGuard&) = delete;

 private:
  RecursiveLock& m_lock;
};
