// Noticing that the clipboard's content changed, in any program: the desktop's own notification
// where the display gives one, else a poll of the clipboard's text. Only the CLIPBOARD selection
// is watched, never PRIMARY (every text selected with the mouse). Used on the user-interface
// thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

enum class ClipboardWatchMode {
  Notify,  // the desktop says when the clipboard gets a new owner: every copy, also of the same
           // text twice and of content without text
  Poll,    // the text is read at an interval and a changed text counts as a new content: the
           // same text copied twice is not seen
};

inline constexpr std::chrono::milliseconds kClipboardPollInterval{1000};

// A running watch; it stops when destroyed. Tests replace it with a watch of their own.
class ClipboardWatch {
 public:
  // Runs once for each change noticed, from the event loop, after the change has been counted
  // and never inside the toolkit's own handler (reading the clipboard there would run a nested
  // event loop inside it). Reading the clipboard from here is safe.
  using Changed = std::function<void()>;

  virtual ~ClipboardWatch() = default;
  virtual ClipboardWatchMode GetMode() const = 0;
  // The change counter the once-only rule compares: a new value for every change noticed (the
  // number of changes since the watch started; on Windows the system's clipboard sequence
  // number).
  virtual uint64_t GetChangeCount() const = 0;
  // True once the watch sees changes: at once for Notify, after the first reading for Poll
  // (the text present at the start is not a change).
  virtual bool IsReady() const = 0;
};

// Whether the display reports changes of the clipboard's owner (on X11 through the XFixes
// extension, on Windows through the clipboard format listener); false where it does not, and on
// systems this watch has no notification for: the caller then polls.
[[nodiscard]] bool ClipboardCanNotify();

// Starts a watch in the mode the caller chose (Notify needs ClipboardCanNotify()); null when
// Notify is not available. pollInterval is used by Poll only.
std::unique_ptr<ClipboardWatch> StartClipboardWatch(
    ClipboardWatchMode mode, ClipboardWatch::Changed changed,
    std::chrono::milliseconds pollInterval = kClipboardPollInterval);
