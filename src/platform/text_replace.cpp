/*
 * Builds the result in a second string, so a text without a hit is left alone and costs no copy.
 */
#include "platform/text_replace.h"

#include <utility>

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t hit = text.find(from);
  if (hit == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (; hit != std::string::npos; hit = text.find(from, pos)) {
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  // Assigned last, so from and to may point into text.
  text = std::move(out);
}
