// The state icons of both list views: the 23 positions of the strip by the numbers the rows
// keep, their pictures (res/icons/state_NN.svg), and the image list a window shows them from.
#pragma once

#include <cstdint>

class wxImageList;
class wxWindow;

enum StateIcon : int32_t {
  IconPageReceiving = 0,    // white page with text lines (Status mode, a page)
  IconWaiting = 1,          // grey stopwatch
  IconStarting = 2,         // page with text and a yellow arrow
  IconRunning = 3,          // globe behind a page with text (also a receiving entry)
  IconDone = 4,             // green page with text
  IconFileReceiving = 9,    // landscape picture in a yellow frame (Status mode, a file)
  IconLogLine = 12,         // blank white page
  IconSomeFailed = 15,      // yellow page with text (also skipped and broken entries)
  IconManyFailed = 16,      // red page with text (also failed entries)
  IconConnecting = 17,      // globe behind a blank white page (Files mode)
  IconFileConnecting = 18,  // empty cyan picture in a yellow frame (Status mode, a file)
  IconPageConnecting = 19,  // blank white page without shadow (Status mode, a page)
  IconNameClash = 21,       // grey page with text
  IconParsing = 22,         // globe behind a page with text lines, second drawing
};

inline constexpr int32_t kStateIconCount = 23;
inline constexpr int kStateIconSize = 16;  // before the display's scaling

// The picture's name in res/icons for a position, or nullptr for the nine positions the program
// never shows (5 to 8, 10, 11, 13, 14, 20), which stay transparent.
const char* StateIconName(int32_t index);

// A new image list of all 23 positions at the window's scale; the caller owns it.
wxImageList* BuildStateImageList(const wxWindow& window);
