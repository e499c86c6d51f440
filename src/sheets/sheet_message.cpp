#include "sheets/sheet_message.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/translation.h>

#include <utility>

#include "settings/messages.h"

namespace {

SheetMessageBox& Box() {
  // Built on first use, so installing a box does not depend on the order of static initialisation.
  static SheetMessageBox box;
  return box;
}

}  // namespace

// An empty function brings back the plain box.
void SetSheetMessageBox(SheetMessageBox box) { Box() = std::move(box); }

int ShowSheetMessage(const std::string& text, long style, wxWindow* parent) {
  wxString message = wxString::FromUTF8(text);
  message.Replace("\r\n", "\n");
  if (parent) parent = wxGetTopLevelParent(parent);
  if (Box()) return Box()(message, style, parent);
  // Only the plain box falls back to the top window; an installed one receives the null parent.
  if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
  return wxMessageBox(message, "Netgarner", style, parent);
}

std::string ScreenMessageText(int32_t textId) {
  const char* text = MessageText(textId);
  if (!text) return {};
  const wxScopedCharBuffer utf8 = wxGetTranslation(wxString::FromUTF8(text)).utf8_str();
  return std::string(utf8.data(), utf8.length());
}

std::string ScreenMessage(int32_t textId, std::string_view argument) {
  std::string out = ScreenMessageText(textId);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, argument);
  return out;
}

int ShowSheetMessage(int32_t textId, long style, wxWindow* parent) {
  return ShowSheetMessage(ScreenMessageText(textId), style, parent);
}
