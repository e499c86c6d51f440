// Desktop services for the desktop program: the clipboard's text, the shell's "open", the web
// browser and the bell. What the views call goes through DesktopServices, so tests record it.
#pragma once

#include <string>

// The clipboard's text as UTF-8; empty when it holds no text or cannot be opened.
std::string ReadClipboardText();

// Empties the clipboard; false when it could not be opened. On GTK the library's Clear() leaves
// a text that another program owns in place, so the clipboard is taken with an empty text.
bool ClearClipboard();

// Opens a file or folder with the desktop's default program; false when that failed.
bool OpenWithShell(const std::string& path);

// The services behind the functions below. The default members are the real ones; a test
// derives, overrides what it records and installs its object with SetDesktopServices. All of
// this is used on the user-interface thread only.
class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  // Puts the text on the clipboard (CLIPBOARD, not PRIMARY). False when the clipboard cannot be
  // opened, and for bytes that are not valid UTF-8: the toolkit would put an empty text there,
  // so the clipboard is left as it was.
  virtual bool SetClipboardText(const std::string& utf8);
  // Starts the default web browser on the URL; false when that failed.
  virtual bool LaunchBrowser(const std::string& url);
  // Opens the file or folder with the desktop's default program; false when none took it.
  virtual bool OpenPath(const std::string& path);
  // The standard beep.
  virtual void Bell();
  // A message of the desktop's notifications; false (and nothing shown) when the desktop has
  // none.
  virtual bool Notify(const std::string& title, const std::string& message);
};

// The services in use: the real ones unless a test has installed others.
DesktopServices& GetDesktopServices();
// Installs other services (nullptr: the real ones again); returns those installed before, or
// nullptr for the real ones. The caller keeps the object alive while it is installed.
DesktopServices* SetDesktopServices(DesktopServices* services);

bool SetClipboardText(const std::string& utf8);
// Opens the URL in the default web browser when IsBrowserUrl accepts it and it is valid UTF-8;
// any other text goes nowhere and gives false.
bool OpenUrlInBrowser(const std::string& url);
void RingBell();
