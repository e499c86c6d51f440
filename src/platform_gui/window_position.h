// Window placement services the GUI library leaves out.
#pragma once

class wxTopLevelWindow;

// Moves a top-level window that has just been shown to (x, y) again, outer frame's top-left
// corner. wxGTK shows a new window only after the window manager has told it the size of the
// decorations, and some window managers then place it where they like instead of where it was
// asked to go; asking again once it is shown puts it there. Elsewhere a plain move.
void ReapplyWindowPosition(wxTopLevelWindow& window, int x, int y);
