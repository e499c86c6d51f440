// Window placement services the GUI library leaves out.
#pragma once

class wxTopLevelWindow;

// Moves a top-level window that has just been shown to (x, y) again, outer frame's top-left
// corner. wxGTK shows a new window only after the window manager has told it the size of the
// decorations, and some window managers then place it where they like instead of where it was
// asked to go; asking again once it is shown puts it there. Elsewhere a plain move.
void ReapplyWindowPosition(wxTopLevelWindow& window, int x, int y);

// Lays a top-level window out at the size it opens with; called just before its first show.
// wxGTK realises a new window for that show with a placeholder allocation of 2 x 1 pixels, and
// GTK, showing it, lays its children out once at that size: a toolbar or a list's scroll bars
// then print warnings about negative widths. Laid out at its real size first, the window is
// realised at that size. Nothing once it is realised, and nothing elsewhere.
void PrepareFirstShow(wxTopLevelWindow& window);

// Brings a top-level window to the front for the user: restored when iconised, raised and made
// the active window where the system lets a program do that. Where the window manager refuses
// (focus-stealing prevention; Wayland without an activation token) the window asks for the
// user's attention instead. On Windows the system's foreground rules are met as far as a
// program may: the input of the foreground window's thread is attached for the switch, else
// the foreground lock time-out is set to 0 for it and put back at once (never stored in the
// user's profile). True when the window is the active one at once; the window manager may still
// make it active a moment later.
bool BringToForeground(wxTopLevelWindow& window);
