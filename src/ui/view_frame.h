// The main window as its views and its clipboard listener see it: what they may ask of the frame
// they sit in, without knowing the frame itself.
#pragma once

#include <wx/frame.h>

class CDoc;
class wxMenu;

class CViewFrame : public wxFrame {
 public:
  using wxFrame::wxFrame;

  // The document, or null while the frame is being built and once it has begun to close.
  virtual CDoc* GetDocument() const = 0;
  // Makes one of the views the target of the commands (a right click on GTK selects a row
  // without moving the focus there).
  virtual void SetActiveView(wxWindow* view) = 0;
  // Writes a status-bar pane.
  virtual void SetStatusPaneText(int pane, const wxString& text) = 0;
  // Shows a context menu whose commands take the frame's routing (the owner of the commands).
  virtual void ShowPopupMenu(wxMenu& menu, const wxPoint& screenPoint) = 0;
};

// The frame a view sits in, or null when its top-level window is no such frame.
inline CViewFrame* GetParentFrame(wxWindow& view) {
  return dynamic_cast<CViewFrame*>(wxGetTopLevelParent(&view));
}
