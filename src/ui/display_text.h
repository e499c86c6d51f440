// Text for the screen from the program's UTF-8 bytes. URLs are raw bytes and need not be valid
// UTF-8 (a Latin-1 page links "caf\xe9.jpg"); the library's conversion gives an empty string for
// such input, so every text the views show is made here.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

// The bytes with every byte of an invalid UTF-8 sequence written as "%XX" (upper-case hex);
// valid UTF-8 stays as it is.
std::string EscapeInvalidUtf8(std::string_view bytes);

// The displayable string of the bytes, through EscapeInvalidUtf8.
wxString DisplayText(std::string_view bytes);
