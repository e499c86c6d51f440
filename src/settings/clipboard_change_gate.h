// The clipboard listener's once-only rule: which clipboard changes it examines. Each change has
// a number from the watch that noticed it; window-free, used on the user-interface thread only.
#pragma once

#include <cstdint>

class ClipboardChangeGate {
 public:
  // `current` is the change number of the content present when the listener starts: that
  // content is never examined.
  explicit ClipboardChangeGate(uint64_t current = 0)
      : m_lastSeen(current), m_lastExamined(current) {}

  // Asked at every examination with the change number of the clipboard's content then. True
  // exactly once per number, and only while the listener is on; the number then becomes the one
  // last examined. While the listener is off nothing is examined or recorded as examined, yet
  // the number is spent: a copy made while the listener was off never counts, not even when an
  // examination reaches it after the listener has been turned on.
  bool ShouldExamine(uint64_t change, bool listenerOn);

  // The number of the content examined last (the starting number until one is).
  uint64_t LastExamined() const { return m_lastExamined; }

 private:
  uint64_t m_lastSeen;
  uint64_t m_lastExamined;
};
