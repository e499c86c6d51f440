#include "ui/popup_menu.h"

#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <memory>
#include <set>

#include "ui/view_frame.h"

namespace {

// The views with a popup pending (user-interface thread only).
std::set<const wxWindow*>& Pending() {
  static std::set<const wxWindow*> pending;
  return pending;
}

}  // namespace

void PopupMenuOnce(wxWindow& view, const wxPoint& screenPoint, MenuBuilder builder) {
  if (!Pending().insert(&view).second) return;
  // The pending mark goes with the call: also when the view goes first and the call is dropped.
  std::shared_ptr<void> mark(nullptr, [key = &view](void*) { Pending().erase(key); });
  // The focus goes there too, so that it comes back there when the menu closes.
  view.SetFocus();
  if (CViewFrame* frame = GetParentFrame(view)) frame->SetActiveView(&view);
  const wxPoint at = screenPoint == wxDefaultPosition ? wxGetMousePosition() : screenPoint;
  view.CallAfter([&view, at, builder = std::move(builder), mark] {
    CViewFrame* frame = GetParentFrame(view);
    if (!frame) return;
    std::unique_ptr<wxMenu> menu(builder());
    if (menu) frame->ShowPopupMenu(*menu, at);
    // Requests that came while the menu was open were of the same press: the mark is dropped
    // only now, when the lambda and its copy of it go.
  });
}
