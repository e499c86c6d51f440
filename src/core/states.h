// The small fixed-value enums of the session core: session, item and log states, session
// types and entry priorities. They are shown, compared and stored as these numbers; the session
// and item states are scoped, so a number becomes a state only where the edges convert it.
#pragma once

#include <cstdint>
#include <ostream>

enum class SessionState : int32_t {
  SessionNew = 0,
  SessionWaiting = 1,
  SessionStarting = 2,
  SessionRunning = 3,
  SessionClosed = 5,
  SessionRemoving = 6,
};
using enum SessionState;

enum class ItemState : int32_t {
  ItemWaiting = 0,
  ItemConnecting = 1,
  ItemReceiving = 2,
  ItemParsing = 3,
  ItemDone = 4,
  ItemFailed = 5,
  ItemSkipped = 6,
  ItemNameClash = 7,
  ItemBroken = 8,
};
using enum ItemState;

// The stored and shown number of a state, for the log, the views and the profile.
constexpr int32_t ToInt(SessionState state) { return static_cast<int32_t>(state); }
constexpr int32_t ToInt(ItemState state) { return static_cast<int32_t>(state); }
// Written as their numbers, as test failures and diagnostics have always shown them.
inline std::ostream& operator<<(std::ostream& os, SessionState state) { return os << ToInt(state); }
inline std::ostream& operator<<(std::ostream& os, ItemState state) { return os << ToInt(state); }

enum LogKind : int32_t { LogInfo = 0, LogWarning = 1, LogError = 2 };

enum SessionType : int32_t { SessionTemporary = 0, SessionHtmlScan = 1, SessionImageScan = 2 };

enum ItemPriority : int32_t {
  PriorityNormal = 0,
  PriorityPage = 10,
  PriorityFile = 12,
  PriorityDownloadNow = 20,
};
