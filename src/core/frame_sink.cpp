/*
 * Keeps one process-wide sink pointer; the release store pairs with the acquire load, so a poster
 * that sees a sink also sees it fully constructed.
 */
#include "core/frame_sink.h"

#include <atomic>

namespace {
std::atomic<FrameSink*> g_sink{nullptr};
}

void SetFrameSink(FrameSink* sink) { g_sink.store(sink, std::memory_order_release); }
FrameSink* GetFrameSink() { return g_sink.load(std::memory_order_acquire); }

void PostToFrame(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (FrameSink* sink = GetFrameSink()) sink->Post({message, wParam, lParam});
}

void RequestFrameClose() {
  if (FrameSink* sink = GetFrameSink()) sink->RequestClose();
}
