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
