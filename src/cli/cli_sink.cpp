#include "cli/cli_sink.h"

#include <algorithm>
#include <utility>

void CliFrameSink::Post(const FrameMessage& message) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_queue.begin(), m_queue.end(), message) != m_queue.end()) return;
    m_queue.push_back(message);
  }
  m_posted.notify_one();
}

std::vector<FrameMessage> CliFrameSink::WaitAndTake(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_posted.wait_until(lock, deadline, [this] { return !m_queue.empty(); });
  return std::exchange(m_queue, {});
}
