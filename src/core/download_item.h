// One entry of a session's queue: its URL, state, priority, tries, bytes and kind, and the
// open transfer that another thread may abort. The pipeline's steps on an entry are free
// functions in links and fetch; this class keeps the operations of its own record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ref_counted.h"
#include "core/states.h"
#include "settings/shared_value.h"

class CSession;
class Transfer;

class CDownloadItem : public CRefCounted {
 public:
  CDownloadItem() = default;

  // Fills a constructed entry; false (and nothing changed) when the URL is empty. Called before
  // the entry is shared. Sets the priority from the session's PriorityFilter when it is in use.
  bool Init(CSession& session, std::string url, std::string referer, bool bFile, int16_t level);

  // Ends the entry with an outcome state and logs the message with the entry's URL. Nothing
  // happens when the entry already has that state. A reason that is not empty (the library's
  // error text, the status line, a path and the system's error) follows as its own record,
  // "Reason: %s.", of the outcome's kind. Runs on the session's worker.
  void SetOutcome(CSession& session, int32_t state, int32_t messageId,
                  std::string_view reason = {});

  // Aborts the open transfer, from any thread. The caller holds the session's m_csSession, under
  // which the worker publishes and withdraws m_pFile. aborted becomes true when it took effect.
  void Abort(bool& aborted);

  // True while a fetch is in progress (connecting, receiving or parsing).
  bool IsActive() const;

  // Fixed once Init has run (before the entry is queued): read by any thread without a lock.
  std::string m_strUrl;
  std::string m_strReferer;
  bool m_bFile = false;
  int16_t m_nLevel = 0;

  // Written by the worker, read by the views: atomics.
  AtomicField<int32_t> m_nState = ItemWaiting;
  AtomicField<int32_t> m_nPriority = PriorityNormal;  // changed under m_csQueue
  AtomicField<int16_t> m_nTries = 0;
  AtomicField<uint64_t> m_nBytes = 0;
  AtomicField<int32_t> m_nIconIndex = -1;  // the log view's own
  AtomicField<bool> m_bHtml = false;
  AtomicField<bool> m_bAborted = false;
  AtomicField<bool> m_bNoSave = false;

  // The open transfer; set and cleared by the fetch under m_csSession. Not owned here.
  Transfer* m_pFile = nullptr;
};
