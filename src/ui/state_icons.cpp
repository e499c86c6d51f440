/*
 * Maps icon positions to picture names and packs the pictures into one wxImageList.
 * BuildStateImageList walks the positions from 0 to kStateIconCount - 1 and asks StateIconName for
 * each. A position without a name gets a transparent picture, so a StateIcon value serves directly
 * as an index into the list.
 */
#include "ui/state_icons.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/window.h>

#include <algorithm>

#include "ui/icons.h"

const char* StateIconName(int32_t index) {
  switch (index) {
    case IconPageReceiving:
      return "state_00";
    case IconWaiting:
      return "state_01";
    case IconStarting:
      return "state_02";
    case IconRunning:
      return "state_03";
    case IconDone:
      return "state_04";
    case IconFileReceiving:
      return "state_09";
    case IconLogLine:
      return "state_12";
    case IconSomeFailed:
      return "state_15";
    case IconManyFailed:
      return "state_16";
    case IconConnecting:
      return "state_17";
    case IconFileConnecting:
      return "state_18";
    case IconPageConnecting:
      return "state_19";
    case IconNameClash:
      return "state_21";
    case IconParsing:
      return "state_22";
    default:
      return nullptr;
  }
}

wxImageList* BuildStateImageList(const wxWindow& window) {
  // Every picture at the size the window's scale asks for; the list takes that size.
  const wxSize size =
      LoadIcon(StateIconName(IconWaiting), kStateIconSize).GetPreferredBitmapSizeFor(&window);
  auto* list = new wxImageList(size.x, size.y, false, kStateIconCount);
  wxImage blank(size);
  blank.InitAlpha();
  // InitAlpha leaves the image fully opaque, so the alpha bytes must be zeroed to make it
  // invisible.
  std::fill_n(blank.GetAlpha(), size.x * size.y, static_cast<unsigned char>(0));
  const wxBitmap transparent(blank);
  for (int32_t i = 0; i < kStateIconCount; ++i) {
    const char* name = StateIconName(i);
    const wxBitmap bitmap = name ? LoadIcon(name, kStateIconSize).GetBitmap(size) : wxBitmap();
    // Add appends, so each position must add one picture: leaving out the unnamed 5 would shift
    // IconFileReceiving from 9 to 8.
    list->Add(bitmap.IsOk() ? bitmap : transparent);
  }
  return list;
}
