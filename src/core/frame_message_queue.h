// The desktop frame's side of the frame messages: posts from any thread are folded into one
// pending batch with a single wake-up, and the frame takes the batch on its own thread and
// handles it in a fixed order. Duplicates are dropped here, before anything reaches the event
// queue, because the event queue cannot remove pending events of one kind.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "core/frame_sink.h"

// Everything posted since the last Take.
struct FrameMessageBatch {
  int32_t ticks = 0;  // WM_APP_TICKNOW: every post runs once
  bool rebuildSessions = false;
  bool sessionChanged = false;
  bool reloadLog = false;
  std::set<int32_t> queueChanged;  // WM_APP_QUEUECHANGED: the session ids named
  int32_t updateLogs = 0;          // WM_APP_UPDATELOG: every post runs once
  bool close = false;              // RequestClose (or a posted WM_CLOSE)

  bool Empty() const;
};

// What the frame does for each message. DispatchFrameMessages calls these in its fixed order.
class FrameMessageHandler {
 public:
  virtual ~FrameMessageHandler() = default;
  virtual void OnTickNow() = 0;
  virtual void OnRebuildSessions() = 0;
  virtual void OnSessionChanged() = 0;
  virtual void OnReloadLog() = 0;
  // The current session's id (the session list's selection), or -1 when there is none.
  virtual int32_t CurrentSessionId() = 0;
  // Refreshes the log view; called when a WM_APP_QUEUECHANGED named the current session.
  virtual void OnQueueChanged() = 0;
  virtual void OnUpdateLog() = 0;
  virtual void OnCloseRequest() = 0;
};

// Handles a batch: each tick, the session-list rebuild, the session-list refresh, the log
// reload, the queue change (when any named id is the current session's, read at that moment),
// each log update, and last the close request. The order keeps the posters' rule (a tick before
// a session change before a queue change) and lets the ticks' own posts wait for the next batch.
void DispatchFrameMessages(const FrameMessageBatch& batch, FrameMessageHandler& handler);

class FrameMessageQueue final : public FrameSink {
 public:
  // Asks the frame's thread to call Take soon. It is called with the queue's lock held (so that
  // Detach cannot race with it) and therefore must only queue an event and return: it may not
  // wait, and may not call back into this queue, a session, the scheduler or the document.
  using WakeUp = std::function<void()>;

  // User-interface thread. Posts made before Attach are kept and wake the frame now.
  void Attach(WakeUp wakeUp);
  // User-interface thread, before the frame goes: from now on every post is dropped.
  void Detach();

  // Any thread, any locks held.
  void Post(const FrameMessage& message) override;
  void RequestClose() override;

  // The frame's thread: takes everything pending and clears the wake-up, so that the next
  // post (also one made while the batch is handled) wakes the frame again.
  FrameMessageBatch Take();

 private:
  void WakeLocked();

  std::mutex m_mutex;  // a leaf lock; WakeUp only queues an event under it
  FrameMessageBatch m_pending;
  WakeUp m_wakeUp;
  bool m_bWakePending = false;
  bool m_bDetached = false;
};
