/*
 * Finds a compiled-in SVG by exact, case-sensitive name and renders it at the sizes asked for.
 */
#include "ui/icons.h"

#include <cstring>

#include "ui/icon_data.h"

wxBitmapBundle LoadIcon(const char* name, int size) {
  for (const EmbeddedIcon& icon : EmbeddedIcons()) {
    if (std::strcmp(icon.name, name) == 0) {
      return wxBitmapBundle::FromSVG(icon.svg, wxSize(size, size));
    }
  }
  return wxBitmapBundle();
}

wxIconBundle LoadAppIcons() {
  const wxBitmapBundle bundle = LoadIcon("netgarner");
  wxIconBundle icons;
  // Without a usable image there is nothing to render, so the caller gets an empty bundle.
  if (!bundle.IsOk()) return icons;
  for (int size : {16, 24, 32, 48, 64, 128}) {
    wxIcon icon;
    icon.CopyFromBitmap(bundle.GetBitmap(wxSize(size, size)));
    icons.AddIcon(icon);
  }
  return icons;
}
