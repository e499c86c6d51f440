// A FrameMessageHandler that records the order of its calls.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/frame_message_queue.h"

// Each callback appends a short name to calls, so a test compares one list of strings.
struct RecordingFrameHandler final : FrameMessageHandler {
  std::vector<std::string> calls;
  // -1 means that no session is selected.
  int32_t current = -1;
  std::function<void()> onTick;
  std::function<void()> onSessions;

  int Count(const std::string& name) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
  }

  void OnTickNow() override {
    calls.push_back("tick");
    // An unset hook is skipped, since calling an empty std::function throws. The name is already
    // recorded when a hook posts again.
    if (onTick) onTick();
  }
  void OnRebuildSessions() override { calls.push_back("rebuild"); }
  void OnSessionChanged() override {
    calls.push_back("sessions");
    if (onSessions) onSessions();
  }
  void OnReloadLog() override { calls.push_back("reload"); }
  // Leaves no entry in calls: it answers a question and handles no message.
  int32_t CurrentSessionId() override { return current; }
  void OnQueueChanged() override { calls.push_back("queue"); }
  void OnUpdateLog() override { calls.push_back("updatelog"); }
  void OnCloseRequest() override { calls.push_back("close"); }
};
