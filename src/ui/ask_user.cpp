/*
 * Shows modal message boxes under one caption: AskUser fetches a catalogue text and passes it to
 * AskUserText, which opens the box.
 */
#include "ui/ask_user.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "sheets/sheet_message.h"
#include "ui/modal_stack.h"

int AskUser(int32_t textId, long buttons, long icon) {
  wxString message = wxString::FromUTF8(ScreenMessageText(textId));
  // GTK draws a carriage return as a character of its own.
  message.Replace("\r\n", "\n");
  return AskUserText(message, buttons, icon);
}

int AskUserText(const wxString& message, long buttons, long icon, wxWindow* parent) {
  CModalStack::Entry open;
  // Without an application object, a null parent stays null.
  if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
  return wxMessageBox(message, "Netgarner", buttons | icon, parent);
}
