// The command line's "main window": frame messages posted by sessions, workers and the document
// wait in a queue that the main loop drains on its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/frame_sink.h"

class CliFrameSink final : public FrameSink {
 public:
  using Clock = std::chrono::steady_clock;

  // Any thread, any locks held: queues the message unless the same one already waits (the
  // desktop frame drops such duplicates too). A tick or a close request wakes the main loop;
  // the other messages wait for its next wake-up.
  void Post(const FrameMessage& message) override;

  // Waits until a tick or a close request has been posted or the deadline has passed, then
  // takes everything queued, oldest first.
  std::vector<FrameMessage> WaitAndTake(Clock::time_point deadline);

 private:
  std::mutex m_mutex;  // a leaf lock
  std::condition_variable m_posted;
  std::vector<FrameMessage> m_queue;
  bool m_bWake = false;  // a message that wakes the loop waits in m_queue
};
