// The small fixed-value enums of the session core: session, item and log states, session
// types and entry priorities. They are shown, compared and stored as these numbers.
#pragma once

#include <cstdint>

enum SessionState : int32_t {
  SessionNew = 0,
  SessionWaiting = 1,
  SessionStarting = 2,
  SessionRunning = 3,
  SessionClosed = 5,
  SessionRemoving = 6,
};

enum ItemState : int32_t {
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

enum LogKind : int32_t { LogInfo = 0, LogWarning = 1, LogError = 2 };

enum SessionType : int32_t { SessionTemporary = 0, SessionHtmlScan = 1, SessionImageScan = 2 };

enum ItemPriority : int32_t {
  PriorityNormal = 0,
  PriorityPage = 10,
  PriorityFile = 12,
  PriorityDownloadNow = 20,
};
