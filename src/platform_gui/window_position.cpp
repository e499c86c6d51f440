#include "platform_gui/window_position.h"

#include <wx/toplevel.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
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
