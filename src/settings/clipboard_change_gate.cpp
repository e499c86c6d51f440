#include "settings/clipboard_change_gate.h"

bool ClipboardChangeGate::ShouldExamine(uint64_t change, bool listenerOn) {
  // Numbers are compared for equality only: a platform's counter may wrap.
  if (change == m_lastSeen) return false;
  m_lastSeen = change;
  if (!listenerOn) return false;
  m_lastExamined = change;
  return true;
}
