// Loads the program's images by name from the SVG texts compiled into it.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

// The image at the given size in pixels before the display's scaling (the images are drawn at
// 16 by 16); an empty bundle when there is no image of that name.
wxBitmapBundle LoadIcon(const char* name, int size = 16);

// The application icon at the sizes a window manager asks for.
wxIconBundle LoadAppIcons();
