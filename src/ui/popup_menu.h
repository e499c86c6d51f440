// The views' context menus. The generic list sends two context-menu events for one right press,
// and a right click selects a row without moving the focus on GTK, so a view asks for its menu
// here: the view becomes the active one at once, and the menu is popped once, after the events
// of that press, by the frame (whose routing then carries its commands to the active view).
#pragma once

#include <wx/gdicmn.h>

#include <functional>

class wxMenu;
class wxWindow;

// Builds the menu to show; called once per popup, when it is popped. nullptr shows nothing.
using MenuBuilder = std::function<wxMenu*()>;

// Requests the context menu of view at a screen point (wxDefaultPosition: at the pointer).
// Further requests for the same view while one is pending are dropped.
void PopupMenuOnce(wxWindow& view, const wxPoint& screenPoint, MenuBuilder builder);
