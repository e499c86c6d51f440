// The program's message boxes: a text of the message catalogue, the caption "Netgarner".
#pragma once

#include <wx/defs.h>

#include <cstdint>

// Shows the catalogue text of textId ("\r\n" shown as a line break) with the buttons (wxOK,
// wxYES_NO, ...) and icon (wxICON_QUESTION, ...); returns wxOK, wxYES, wxNO or wxCANCEL.
int AskUser(int32_t textId, long buttons = wxOK, long icon = 0);

class wxString;
class wxWindow;
// The same for a text of its own (the property pages' warnings), over parent (a sheet) when one
// is given, else over the main window.
int AskUserText(const wxString& message, long buttons = wxOK, long icon = 0,
                wxWindow* parent = nullptr);
