// The program's SVG images (res/icons), compiled into the program as text.
#pragma once

#include <vector>

struct EmbeddedIcon {
  const char* name;  // the file name without ".svg"
  const char* svg;
};

const std::vector<EmbeddedIcon>& EmbeddedIcons();
