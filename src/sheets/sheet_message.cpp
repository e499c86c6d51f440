#include "sheets/sheet_message.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <utility>

#include "settings/messages.h"

namespace {

SheetMessageBox& Box() {
  static SheetMessageBox box;
  return box;
}

}  // namespace

void SetSheetMessageBox(SheetMessageBox box) { Box() = std::move(box); }

int ShowSheetMessage(const std::string& text, long style, wxWindow* parent) {
  wxString message = wxString::FromUTF8(text);
  message.Replace("\r\n", "\n");
  if (parent) parent = wxGetTopLevelParent(parent);
  if (Box()) return Box()(message, style, parent);
  if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
  return wxMessageBox(message, "Netgarner", style, parent);
}

int ShowSheetMessage(int32_t textId, long style, wxWindow* parent) {
  const char* text = MessageText(textId);
  return ShowSheetMessage(std::string(text ? text : ""), style, parent);
}
