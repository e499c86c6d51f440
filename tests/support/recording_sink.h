// A frame sink that records every message in order, safe to post from any thread. A close
// request is recorded as the WM_CLOSE the desktop frame turns it into.
#pragma once

#include <mutex>
#include <vector>

#include "core/frame_sink.h"

namespace support {

class RecordingSink final : public FrameSink {
 public:
  void Post(const FrameMessage& message) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(message);
  }
  void RequestClose() override { Post({WM_CLOSE, 0, 0}); }
  std::vector<FrameMessage> Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
  }
  size_t Count(uint32_t message) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const FrameMessage& m : m_messages) n += m.message == message ? 1 : 0;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<FrameMessage> m_messages;
};

}  // namespace support
