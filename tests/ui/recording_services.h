// Desktop services that record every call for the tests. The browser is never started and the
// bell never rings; the clipboard is left alone unless the test asks for the real one, to read
// it back as another program does.
#pragma once

#include <string>
#include <vector>

#include "platform_gui/shell.h"

class RecordingServices : public DesktopServices {
 public:
  explicit RecordingServices(bool realClipboard = false) : m_bRealClipboard(realClipboard) {}

  bool SetClipboardText(const std::string& utf8) override {
    clipboard.push_back(utf8);
    return m_bRealClipboard ? DesktopServices::SetClipboardText(utf8) : true;
  }
  bool LaunchBrowser(const std::string& url) override {
    launched.push_back(url);
    return true;
  }
  void Bell() override { ++bells; }
  bool Notify(const std::string& title, const std::string& message) override {
    notes.push_back(title + ": " + message);
    return true;
  }
  bool OpenPath(const std::string& path) override {
    opened.push_back(path);
    return openSucceeds;
  }

  std::vector<std::string> clipboard;
  std::vector<std::string> launched;
  std::vector<std::string> opened;
  std::vector<std::string> notes;
  int bells = 0;
  bool openSucceeds = true;  // false: a desktop without a file manager

 private:
  bool m_bRealClipboard;
};

// Puts services in place of the desktop's own while it lives, and what was there before back
// when it goes.
class ServicesInPlace {
 public:
  explicit ServicesInPlace(DesktopServices& services) : m_before(SetDesktopServices(&services)) {}
  ~ServicesInPlace() { SetDesktopServices(m_before); }
  ServicesInPlace(const ServicesInPlace&) = delete;
  ServicesInPlace& operator=(const ServicesInPlace&) = delete;

 private:
  DesktopServices* m_before;
};
