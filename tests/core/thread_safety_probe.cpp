// Compiled by tools/check_thread_safety.sh with clang's -Wthread-safety, once as it stands (it
// must compile) and once per PROBE number (each must be refused with the diagnostic the script
// expects): the session's locks and what they guard, and the steps' results, stay checked by the
// compiler.
#include "core/session.h"
#include "links/prefetch_filter.h"

size_t LockedQueueLength(const CSession& session) {
  CSession::Guard queue(session.m_csQueue);
  return session.m_queue.size();
}

bool LockedAbort(CSession& session) {
  CSession::Guard lock(session.m_csSession);
  bool aborted = false;
  return session.AbortCurrentItem(aborted) && session.m_pCurrentItem == nullptr;
}

#if PROBE == 1  // the queue read without its lock
size_t QueueLength(const CSession& session) { return session.m_queue.size(); }
#elif PROBE == 2  // a function that needs m_csSession, called without it
bool Abort(CSession& session) {
  bool aborted = false;
  return session.AbortCurrentItem(aborted);
}
#elif PROBE == 3  // the entry in hand read under the wrong lock
bool HasItem(CSession& session) {
  CSession::Guard queue(session.m_csQueue);
  return session.m_pCurrentItem != nullptr;
}
#elif PROBE == 4  // a pipeline step that needs m_csSession, called without it
bool Gate(CDownloadItem& item, CSession& session) {
  return CheckBeforeFetch(item, session, "host", "/a.jpg").Passed();
}
#elif PROBE == 5  // a lock taken again in one function: re-entry is said with REQUIRES instead
void Twice(CSession& session) {
  CSession::Guard outer(session.m_csQueue);
  CSession::Guard inner(session.m_csQueue);
}
#elif PROBE == 6  // a step's result dropped: what happened to the entry would be lost
void Gate(CDownloadItem& item, CSession& session) {
  CSession::Guard lock(session.m_csSession);
  CheckBeforeFetch(item, session, "host", "/a.jpg");
}
#endif
