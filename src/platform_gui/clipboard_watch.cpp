#include "platform_gui/clipboard_watch.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <string>
#include <utility>

#include "platform_gui/shell.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif
#ifdef __WXMSW__
#include <windows.h>
#endif

namespace {

// What a watch shares with the calls it has queued: they may run after the watch has gone, and
// then do nothing.
struct WatchState {
  ClipboardWatch::Changed changed;
  uint64_t count = 0;
};

// Records the change as the count given now and runs the callback later from the event loop.
void NoteAndQueue(const std::shared_ptr<WatchState>& state, uint64_t count) {
  state->count = count;
  if (!wxTheApp) return;
  wxTheApp->CallAfter([weak = std::weak_ptr<WatchState>(state)] {
    // Held for the call: the callback may end the watch (a sheet it opens can close the frame).
    if (const std::shared_ptr<WatchState> s = weak.lock(); s && s->changed) s->changed();
  });
}

#ifdef __WXGTK__
class NotifyWatch : public ClipboardWatch {
 public:
  explicit NotifyWatch(Changed changed) : m_state(std::make_shared<WatchState>()) {
    m_state->changed = std::move(changed);
    m_clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    m_signal = g_signal_connect(m_clipboard, "owner-change",
                                G_CALLBACK(&NotifyWatch::OnOwnerChange), this);
  }
  ~NotifyWatch() override { g_signal_handler_disconnect(m_clipboard, m_signal); }
  NotifyWatch(const NotifyWatch&) = delete;
  NotifyWatch& operator=(const NotifyWatch&) = delete;

  ClipboardWatchMode GetMode() const override { return ClipboardWatchMode::Notify; }
  uint64_t GetChangeCount() const override { return m_state->count; }
  bool IsReady() const override { return true; }

 private:
  // GTK's handler: count and queue only. The clipboard is read later, outside it.
  static void OnOwnerChange(GtkClipboard*, GdkEvent*, gpointer self) {
    const std::shared_ptr<WatchState>& state = static_cast<NotifyWatch*>(self)->m_state;
    NoteAndQueue(state, state->count + 1);
  }

  std::shared_ptr<WatchState> m_state;
  GtkClipboard* m_clipboard = nullptr;  // the display's own object, never freed
  gulong m_signal = 0;
};
#elif defined(__WXMSW__)
// The system's clipboard format listener on a message-only window of the watch's own; the
// clipboard's sequence number is the change count. No viewer chain: a chain breaks for every
// member when one of them fails to pass a message on.
class NotifyWatch : public ClipboardWatch {
 public:
  explicit NotifyWatch(Changed changed) : m_state(std::make_shared<WatchState>()) {
    m_state->changed = std::move(changed);
    m_state->count = ::GetClipboardSequenceNumber();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &NotifyWatch::WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassW(&windowClass);  // fails harmlessly once the class is registered
    m_window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, nullptr);
    if (!m_window) return;
    ::SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_bListening = ::AddClipboardFormatListener(m_window) != FALSE;
  }
  ~NotifyWatch() override {
    if (!m_window) return;
    if (m_bListening) ::RemoveClipboardFormatListener(m_window);
    ::DestroyWindow(m_window);
  }
  NotifyWatch(const NotifyWatch&) = delete;
  NotifyWatch& operator=(const NotifyWatch&) = delete;

  bool IsListening() const { return m_bListening; }
  ClipboardWatchMode GetMode() const override { return ClipboardWatchMode::Notify; }
  uint64_t GetChangeCount() const override { return m_state->count; }
  bool IsReady() const override { return true; }

 private:
  static constexpr const wchar_t* kWindowClass = L"NetgarnerClipboardWatch";

  // Counts and queues only; the clipboard is read later, from the event loop.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLIPBOARDUPDATE) {
      auto* self = reinterpret_cast<NotifyWatch*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self) NoteAndQueue(self->m_state, ::GetClipboardSequenceNumber());
      return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  std::shared_ptr<WatchState> m_state;
  HWND m_window = nullptr;
  bool m_bListening = false;
};
#endif

struct PollState : WatchState {
  std::string lastText;
  bool ready = false;
  bool reading = false;
};

class PollWatch : public ClipboardWatch {
 public:
  PollWatch(Changed changed, std::chrono::milliseconds interval)
      : m_state(std::make_shared<PollState>()) {
    m_state->changed = std::move(changed);
    std::weak_ptr<PollState> weak = m_state;
    m_timer.Bind(wxEVT_TIMER, [weak](wxTimerEvent&) { Poll(weak); });
    m_timer.Start(static_cast<int>(interval.count()));
    // The first reading is the starting point; it comes as soon as the event loop runs, not
    // from within the caller.
    if (wxTheApp) wxTheApp->CallAfter([weak] { Poll(weak); });
  }
  ~PollWatch() override { m_timer.Stop(); }
  PollWatch(const PollWatch&) = delete;
  PollWatch& operator=(const PollWatch&) = delete;

  ClipboardWatchMode GetMode() const override { return ClipboardWatchMode::Poll; }
  uint64_t GetChangeCount() const override { return m_state->count; }
  bool IsReady() const override { return m_state->ready; }

 private:
  static void Poll(const std::weak_ptr<PollState>& weak) {
    const std::shared_ptr<PollState> state = weak.lock();
    // Reading runs a nested event loop, where the timer can fire again.
    if (!state || state->reading) return;
    state->reading = true;
    std::string text = ReadClipboardText();
    state->reading = false;
    if (!state->ready) {
      state->lastText = std::move(text);
      state->ready = true;
      return;
    }
    if (text == state->lastText) return;
    state->lastText = std::move(text);
    NoteAndQueue(state, state->count + 1);
  }

  std::shared_ptr<PollState> m_state;
  wxTimer m_timer;  // sends its events to itself
};

}  // namespace

bool ClipboardCanNotify() {
#ifdef __WXGTK__
  GdkDisplay* display = gdk_display_get_default();
  return display && gdk_display_supports_selection_notification(display);
#elif defined(__WXMSW__)
  return true;
#else
  return false;
#endif
}

std::unique_ptr<ClipboardWatch> StartClipboardWatch(ClipboardWatchMode mode,
                                                    ClipboardWatch::Changed changed,
                                                    std::chrono::milliseconds pollInterval) {
  if (mode == ClipboardWatchMode::Poll) {
    return std::make_unique<PollWatch>(std::move(changed), pollInterval);
  }
#ifdef __WXGTK__
  if (ClipboardCanNotify()) return std::make_unique<NotifyWatch>(std::move(changed));
#elif defined(__WXMSW__)
  auto watch = std::make_unique<NotifyWatch>(std::move(changed));
  if (watch->IsListening()) return watch;
#endif
  return nullptr;
}
