// Plain text replacement shared by every layer: URL and path rewriting, message arguments.
#pragma once

#include <string>
#include <string_view>

// Replaces every occurrence of from, left to right; replaced text is not looked at again, so
// ("aaa", "aa", "a") gives "aa". An empty from changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
