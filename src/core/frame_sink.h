// Messages from sessions, workers and commands to the main window. They are always posted,
// never sent: PostToFrame hands them to the installed FrameSink, which queues them for the
// frame (the desktop program's event loop, the command line's main loop, a test's recorder).
#pragma once

#include <cstdint>

// The system's own headers may define these two already, with the same values.
#ifndef WM_CLOSE
inline constexpr uint32_t WM_CLOSE = 0x0010;
#endif
#ifndef WM_APP
inline constexpr uint32_t WM_APP = 0x8000;
#endif
inline constexpr uint32_t WM_APP_REBUILDSESSIONS = WM_APP + 1;
inline constexpr uint32_t WM_APP_RELOADLOG = WM_APP + 2;
inline constexpr uint32_t WM_APP_UPDATELOG = WM_APP + 3;
inline constexpr uint32_t WM_APP_SESSIONCHANGED = WM_APP + 4;  // wParam: session id or 0
inline constexpr uint32_t WM_APP_QUEUECHANGED = WM_APP + 5;    // wParam: session id
inline constexpr uint32_t WM_APP_TICKNOW = WM_APP + 6;

struct FrameMessage {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  bool operator==(const FrameMessage&) const = default;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Called on any thread, often with session locks held: it must return at once, take no lock
  // but a leaf lock of its own, and never call back into a session, the scheduler or the
  // document. The frame drains what was posted on its own thread.
  virtual void Post(const FrameMessage& message) = 0;
  // The document asks the main window to close (QuitWhenDone). Same rules as Post. The desktop
  // frame closes later, from its own event loop; a front end without a window ignores it.
  virtual void RequestClose() {}
};

// Installs the main window's sink (nullptr: there is no main window, and posts are dropped).
// Change it only while no other thread can post.
void SetFrameSink(FrameSink* sink);
FrameSink* GetFrameSink();

// Posts through the installed sink, or drops the message when there is none. Never waits.
void PostToFrame(uint32_t message, uintptr_t wParam, intptr_t lParam);
// Passes a close request to the installed sink, or drops it when there is none.
void RequestFrameClose();
