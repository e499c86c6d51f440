// The main window's stored placement ("Window" in the profile): reading and writing its text,
// and the check that a stored rectangle can still be reached on the displays there are now.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct WindowRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const WindowRect&) const = default;
};

// Reads count integers as sscanf("%d,%d,...") does: blanks before each number, an optional sign,
// digits, each comma right after its number; what follows the last number is ignored. False
// unless all were read; a number outside the 32-bit range counts as not read.
bool ScanCommaInts(std::string_view text, int32_t* values, size_t count);

// Reads "x,y,width,height" as sscanf("%d,%d,%d,%d") does: blanks before each number, an
// optional sign, digits, the commas right after the numbers; anything after the fourth number
// is ignored. Empty unless four numbers were read; a number outside the 32-bit range counts as
// not read.
std::optional<WindowRect> ParseWindowPlacement(std::string_view text);

// "%d,%d,%d,%d" of the rectangle.
std::string FormatWindowPlacement(const WindowRect& rect);

// True when the rectangle shares at least one pixel with one of the areas.
bool MeetsAnyArea(const WindowRect& rect, const std::vector<WindowRect>& areas);

// The first start's rectangle on a work area: two thirds of it, but at least 900 by 600 where
// the area holds that, never less than the frame's minimum and never more than the area; centred.
WindowRect FirstStartPlacement(const WindowRect& area, int32_t minWidth, int32_t minHeight);

// The upper pane's height for a splitter of the given height when it keeps share of it, held
// between minPane and the height that leaves the lower pane minPane (sash included).
int32_t SharedPaneHeight(double share, int32_t height, int32_t sash, int32_t minPane);
