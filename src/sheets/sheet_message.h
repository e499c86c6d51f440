// The message boxes of the property pages: the program's own box when the desktop program has
// handed one in (so that the frame counts it as an open modal window), else a plain one with the
// program's caption.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>

class wxWindow;

// Shows text with style (buttons and icon, as for wxMessageBox) over parent; returns wxOK,
// wxYES, wxNO or wxCANCEL.
using SheetMessageBox = std::function<int(const wxString& text, long style, wxWindow* parent)>;
void SetSheetMessageBox(SheetMessageBox box);

// parent: any window of the sheet (the box goes over its top-level window), or null.
int ShowSheetMessage(const std::string& text, long style, wxWindow* parent);
// The catalogue text of textId, its "\r\n" shown as one line break.
int ShowSheetMessage(int32_t textId, long style, wxWindow* parent);
