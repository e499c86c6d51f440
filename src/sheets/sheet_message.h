// The message boxes of the property pages: the program's own box when the desktop program has
// handed one in (so that the frame counts it as an open modal window), else a plain one with the
// program's caption.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class wxWindow;

// Shows text with style (buttons and icon, as for wxMessageBox) over parent; returns wxOK,
// wxYES, wxNO or wxCANCEL.
using SheetMessageBox = std::function<int(const wxString& text, long style, wxWindow* parent)>;
void SetSheetMessageBox(SheetMessageBox box);

// The catalogue text of textId in the user's language (UTF-8), for the screen only: the log
// records and the command line keep the English texts. Empty for an unknown id.
std::string ScreenMessageText(int32_t textId);
// The same with its one "%s" filled in.
std::string ScreenMessage(int32_t textId, std::string_view argument);

// parent: any window of the sheet (the box goes over its top-level window), or null.
int ShowSheetMessage(const std::string& text, long style, wxWindow* parent);
// The catalogue text of textId, its "\r\n" shown as one line break.
int ShowSheetMessage(int32_t textId, long style, wxWindow* parent);
