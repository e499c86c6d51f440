// The clipboard listener: a URL copied in any program (this one too) opens the sheet of a new
// HTML Scan or Image Scan over the main frame. The frame owns it for its whole life; it watches
// whether or not the ClipboardListener preference is on, and only its examination of a change
// asks the preference. Used on the user-interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform_gui/clipboard_watch.h"
#include "settings/clipboard_change_gate.h"

class CViewFrame;

class CClipboardListener {
 public:
  // Watches nothing until Start.
  explicit CClipboardListener(CViewFrame& frame);
  ~CClipboardListener();
  CClipboardListener(const CClipboardListener&) = delete;
  CClipboardListener& operator=(const CClipboardListener&) = delete;

  // The mode the frame starts with: the display's notification where it has one, else polling.
  static ClipboardWatchMode DefaultMode();

  // Starts watching in the mode given, ending any watch before; Notify falls back to polling
  // where the display cannot notify. The content on the clipboard at this moment is never
  // examined. Tests call it again to force the polling fallback or a shorter interval.
  void Start(ClipboardWatchMode mode,
             std::chrono::milliseconds pollInterval = kClipboardPollInterval);
  // The watch in use (null before Start).
  const ClipboardWatch* GetWatch() const { return m_watch.get(); }

  // The examination, run by the watch for every change it notices: with a document, the
  // preference on and a content not examined before, the clipboard's text is classified and a
  // scan's sheet opened. Returns when that sheet has closed; changes arriving meanwhile open
  // further sheets over it.
  void OnClipboardChanged();

  // For the tests: how many changes have reached the once-only rule, whatever it decided.
  uint64_t GetExaminationCount() const { return m_nExaminations; }

 private:
  CViewFrame& m_frame;
  std::unique_ptr<ClipboardWatch> m_watch;
  ClipboardChangeGate m_gate;
  // Reading the clipboard runs a nested event loop; a change reported inside it is left to the
  // examination that is reading, which reads again.
  bool m_bReading = false;
  bool m_bChangedWhileReading = false;
  uint64_t m_nExaminations = 0;
};
