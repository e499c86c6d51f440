/*
 * Turns a window rectangle into text and back, tests whether it touches a display area, and works
 * out start sizes for a window and a split pane. Stored text goes from ParseWindowPlacement
 * through ScanCommaInts to ReadNumber, which share one position that moves forward through the
 * text. FormatWindowPlacement writes text that this path reads back to the same rectangle. The
 * functions keep no state between calls, so their order does not matter.
 */
#include "ui/window_placement_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" at pos: blanks, a sign, at least one digit. Moves pos past what it read.
bool ReadNumber(std::string_view text, size_t& pos, int32_t& value) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const size_t first = pos;
  int64_t magnitude = 0;
  bool overflow = false;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    if (!overflow) {
      magnitude = magnitude * 10 + (text[pos] - '0');
      // The bound is one above INT32_MAX so that the magnitude of -2147483648 gets through; the
      // check on signedValue refuses the same digits without the minus. Adding stops once the
      // bound is passed, so a long run of digits cannot overflow magnitude.
      if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) overflow = true;
    }
    ++pos;
  }
  if (pos == first || overflow) return false;
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(signedValue);
  return true;
}

}  // namespace

bool ScanCommaInts(std::string_view text, int32_t* values, size_t count) {
  size_t pos = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != ',') return false;
      ++pos;
    }
    // On failure the numbers read so far stay in values, so the caller must go by the result.
    if (!ReadNumber(text, pos, values[i])) return false;
  }
  return true;
}

std::optional<WindowRect> ParseWindowPlacement(std::string_view text) {
  int32_t values[4] = {};
  if (!ScanCommaInts(text, values, 4)) return std::nullopt;
  return WindowRect{values[0], values[1], values[2], values[3]};
}

std::string FormatWindowPlacement(const WindowRect& rect) {
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", static_cast<int>(rect.x),
                static_cast<int>(rect.y), static_cast<int>(rect.width),
                static_cast<int>(rect.height));
  return text;
}

bool MeetsAnyArea(const WindowRect& rect, const std::vector<WindowRect>& areas) {
  if (rect.width <= 0 || rect.height <= 0) return false;
  // 64-bit sums: a stored rectangle may lie near the end of the 32-bit range.
  const int64_t left = rect.x, top = rect.y;
  const int64_t right = left + rect.width, bottom = top + rect.height;
  for (const WindowRect& a : areas) {
    if (a.width <= 0 || a.height <= 0) continue;
    const int64_t aLeft = a.x, aTop = a.y;
    const int64_t aRight = aLeft + a.width, aBottom = aTop + a.height;
    // Strict comparisons: a rectangle starting at x 1920 beside an area from 0 to 1920 touches it
    // but shares no pixel.
    if (left < aRight && aLeft < right && top < aBottom && aTop < bottom) return true;
  }
  return false;
}

WindowRect FirstStartPlacement(const WindowRect& area, int32_t minWidth, int32_t minHeight) {
  auto side = [](int32_t available, int32_t wanted, int32_t minimum) {
    // With 900 wanted and a small minimum, 1920 gives 1280, 1200 gives 800 raised to 900, and 800
    // gives 900 cut back to 800. A minimum above the available size wins over the cut.
    const int32_t size = std::max({available / 3 * 2, wanted, minimum});
    return std::min(size, std::max(available, minimum));
  };
  WindowRect r;
  r.width = side(area.width, 900, minWidth);
  r.height = side(area.height, 600, minHeight);
  // When the minimum makes the window larger than the area, the offset stays 0 and the window
  // starts at the area's own corner.
  r.x = area.x + std::max(0, (area.width - r.width) / 2);
  r.y = area.y + std::max(0, (area.height - r.height) / 2);
  return r;
}

int32_t SharedPaneHeight(double share, int32_t height, int32_t sash, int32_t minPane) {
  const int32_t wanted = static_cast<int32_t>(std::lround(share * height));
  const int32_t most = height - sash - minPane;
  // Both minimums do not fit, so the panes share the height evenly: height 100, sash 4 and minPane
  // 60 give 48. This also keeps std::clamp from getting a lower bound above its upper one, which
  // is undefined.
  if (most < minPane) return std::max(0, (height - sash) / 2);
  return std::clamp(wanted, minPane, most);
}
