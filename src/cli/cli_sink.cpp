#include "cli/cli_sink.h"

#include <algorithm>
#include <utility>

namespace {

// The messages the main loop acts on at once: a tick runs the scheduler (a session that ended
// frees its place), a close request ends the loop. The others only say that something is new
// to show, which the loop prints on its next wake-up; waking it for each of them would cost the
// workers a thread switch for every entry.
bool WakesTheLoop(const FrameMessage& message) {
  return message.message == WM_APP_TICKNOW || message.message == WM_CLOSE;
}

}  // namespace

void CliFrameSink::Post(const FrameMessage& message) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_queue.begin(), m_queue.end(), message) != m_queue.end()) return;
    m_queue.push_back(message);
    if (!WakesTheLoop(message)) return;
    m_bWake = true;
  }
  m_posted.notify_one();
}

std::vector<FrameMessage> CliFrameSink::WaitAndTake(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_posted.wait_until(lock, deadline, [this] { return m_bWake; });
  m_bWake = false;
  return std::exchange(m_queue, {});
}
