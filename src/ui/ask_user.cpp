#include "ui/ask_user.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "core/messages.h"
#include "ui/modal_stack.h"

int AskUser(int32_t textId, long buttons, long icon) {
  const char* text = MessageText(textId);
  wxString message = wxString::FromUTF8(text ? text : "");
  // GTK draws a carriage return as a character of its own.
  message.Replace("\r\n", "\n");
  CModalStack::Entry open;
  return wxMessageBox(message, "Netgarner", buttons | icon,
                      wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}
