/*
 * Strips accelerators from a native GTK menu item: each closure is disconnected from its group,
 * then the label is made to forget the key.
 */
#include "platform_gui/menu_accelerators.h"

#include <wx/menuitem.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void DropStockAccelerator(wxMenuItem& item) {
#ifdef __WXGTK__
  GtkWidget* widget = item.GetMenuItem();
  if (!widget) return;
  // The list is a fresh copy, so disconnecting closures during the walk is fine; only its nodes
  // are freed afterwards.
  GList* closures = gtk_widget_list_accel_closures(widget);
  for (GList* node = closures; node; node = node->next) {
    auto* closure = static_cast<GClosure*>(node->data);
    if (GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure)) {
      gtk_accel_group_disconnect(group, closure);
    }
  }
  g_list_free(closures);
  // The item's label still shows the old key until it looks again.
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
  if (label && GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel_closure(GTK_ACCEL_LABEL(label), nullptr);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), widget);
  }
#else
  (void)item;
#endif
}
