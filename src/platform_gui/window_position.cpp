#include "platform_gui/window_position.h"

#include <wx/toplevel.h>

#include <algorithm>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif
#ifdef __WXMSW__
#include <windows.h>

#include <cstdint>
#endif

void ReapplyWindowPosition(wxTopLevelWindow& window, int x, int y) {
#ifdef __WXGTK__
  // The library believes the window is there already and would not move it.
  if (GtkWidget* widget = static_cast<GtkWidget*>(window.GetHandle())) {
    gtk_window_move(GTK_WINDOW(widget), x, y);
    return;
  }
#endif
  window.Move(x, y);
}

void PrepareFirstShow(wxTopLevelWindow& window) {
#ifdef __WXGTK__
  GtkWidget* widget = static_cast<GtkWidget*>(window.GetHandle());
  if (!widget || gtk_widget_get_realized(widget)) return;
  // The size the window is to open with, never below what its children need.
  GtkRequisition least;
  gtk_widget_get_preferred_size(widget, &least, nullptr);
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  GtkAllocation allocation = {0, 0, std::max(width, least.width), std::max(height, least.height)};
  gtk_widget_size_allocate(widget, &allocation);
#else
  (void)window;
#endif
}

#ifdef __WXMSW__
namespace {

// This setting takes its value in the pointer argument itself, not through an address.
void SetForegroundLockTimeout(DWORD milliseconds) {
  ::SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                          reinterpret_cast<PVOID>(static_cast<uintptr_t>(milliseconds)),
                          SPIF_SENDCHANGE);
}

void RaiseAndActivate(HWND window) {
  ::BringWindowToTop(window);
  ::SetForegroundWindow(window);
}

}  // namespace
#endif

bool BringToForeground(wxTopLevelWindow& window) {
#ifdef __WXMSW__
  const HWND hwnd = static_cast<HWND>(window.GetHWND());
  if (::IsIconic(hwnd)) ::ShowWindow(hwnd, SW_RESTORE);
  // Asked after the restore, which may itself have activated the window.
  const HWND foreground = ::GetForegroundWindow();
  if (foreground == hwnd) return true;
  const DWORD own = ::GetWindowThreadProcessId(hwnd, nullptr);
  // Zero stands for no foreground window; attaching is then skipped, as it is when both windows
  // share a thread.
  const DWORD other = foreground ? ::GetWindowThreadProcessId(foreground, nullptr) : 0;
  if (other != 0 && other != own && ::AttachThreadInput(own, other, TRUE)) {
    RaiseAndActivate(hwnd);
    ::AttachThreadInput(own, other, FALSE);
    if (::GetForegroundWindow() == hwnd) return true;
  }
  DWORD timeout = 0;
  // The old time-out must be known before it is changed; if it cannot be read, the setting stays
  // alone and a plain raise is tried.
  if (::SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0)) {
    SetForegroundLockTimeout(0);
    RaiseAndActivate(hwnd);
    SetForegroundLockTimeout(timeout);
  } else {
    RaiseAndActivate(hwnd);
  }
  return ::GetForegroundWindow() == hwnd;
#else
  // On GTK the raise alone restores an iconised window; the restore comes first for the
  // toolkits where it does not.
  if (window.IsIconized()) window.Iconize(false);
  window.Raise();
  if (window.IsActive()) return true;
  window.RequestUserAttention();
  return false;
#endif
}
