/*
 * Post merges a message into m_pending and asks for a wake-up only if none is outstanding. Take
 * hands over the whole batch and clears that mark. DispatchFrameMessages then works on the batch
 * without the queue's lock, so handlers may post again. Ticks and log updates are counted; the
 * other kinds collapse into flags or a set of ids.
 */
#include "core/frame_message_queue.h"

#include <utility>

bool FrameMessageBatch::Empty() const {
  return ticks == 0 && !rebuildSessions && !sessionChanged && !reloadLog && queueChanged.empty() &&
         updateLogs == 0 && !close;
}

void DispatchFrameMessages(const FrameMessageBatch& batch, FrameMessageHandler& handler) {
  for (int32_t i = 0; i < batch.ticks; ++i) handler.OnTickNow();
  if (batch.rebuildSessions) handler.OnRebuildSessions();
  if (batch.sessionChanged) handler.OnSessionChanged();
  if (batch.reloadLog) handler.OnReloadLog();
  if (!batch.queueChanged.empty()) {
    // Asked only now because the handlers called above may have changed the selection.
    const int32_t current = handler.CurrentSessionId();
    if (current >= 0 && batch.queueChanged.count(current) != 0) handler.OnQueueChanged();
  }
  for (int32_t i = 0; i < batch.updateLogs; ++i) handler.OnUpdateLog();
  if (batch.close) handler.OnCloseRequest();
}

void FrameMessageQueue::Attach(WakeUp wakeUp) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_wakeUp = std::move(wakeUp);
  m_bDetached = false;
  // The mark starts over, so a batch that is already waiting wakes the frame through the new
  // callable.
  m_bWakePending = false;
  if (!m_pending.Empty()) WakeLocked();
}

void FrameMessageQueue::Detach() {
  WakeUp gone;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDetached = true;
    m_pending = FrameMessageBatch{};
    gone = std::move(m_wakeUp);
    m_wakeUp = nullptr;
  }
  // The callable (and whatever it captured) is released outside the lock.
}

void FrameMessageQueue::Post(const FrameMessage& message) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_bDetached) return;
  switch (message.message) {
    case WM_APP_TICKNOW:
      ++m_pending.ticks;
      break;
    case WM_APP_REBUILDSESSIONS:
      m_pending.rebuildSessions = true;
      break;
    case WM_APP_SESSIONCHANGED:
      m_pending.sessionChanged = true;
      break;
    case WM_APP_RELOADLOG:
      m_pending.reloadLog = true;
      break;
    case WM_APP_QUEUECHANGED:
      m_pending.queueChanged.insert(static_cast<int32_t>(message.wParam));
      break;
    case WM_APP_UPDATELOG:
      ++m_pending.updateLogs;
      break;
    case WM_CLOSE:
      m_pending.close = true;
      break;
    default:
      return;  // not a frame message: nothing to wake the frame for
  }
  WakeLocked();
}

void FrameMessageQueue::RequestClose() { Post({WM_CLOSE, 0, 0}); }

FrameMessageBatch FrameMessageQueue::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Cleared under the same lock that empties the batch: a post either lands in this batch or
  // causes a new wake-up.
  m_bWakePending = false;
  return std::exchange(m_pending, FrameMessageBatch{});
}

void FrameMessageQueue::WakeLocked() {
  // Without a callable the mark stays false, and the batch waits for Attach.
  if (m_bWakePending || !m_wakeUp) return;
  m_bWakePending = true;
  m_wakeUp();
}
