// The user guide: the README's sections for the program's users, shipped beside the program
// (share/netgarner/help/guide.<language>.md) in English and Danish, shown in a window of its own.
#pragma once

#include <string>

class wxWindow;

// The guide's file for the catalogue's language (Danish or English), from the installed folder
// or the build tree's; empty when there is none, and then the program offers no help.
std::string UserGuideFile();

// Opens the guide's window over parent, or brings it to the front when it is open. False when
// there is no guide.
bool ShowUserGuide(wxWindow* parent);

// The folder looked in instead of the installed and the build tree's ones ("" again: those).
void SetUserGuideFolder(const std::string& folder);
