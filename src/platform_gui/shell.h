// Desktop services for the desktop program: the clipboard's text and the shell's "open".
#pragma once

#include <string>

// The clipboard's text as UTF-8; empty when it holds no text or cannot be opened.
std::string ReadClipboardText();

// Opens a file or folder with the desktop's default program; false when that failed.
bool OpenWithShell(const std::string& path);
// Opens a URL in the default browser; false when that failed.
bool OpenInBrowser(const std::string& url);
