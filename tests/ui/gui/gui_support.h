// Helpers for the window tests: running the event loop until something holds, answering message
// boxes, screenshots, and a window manager on the test's X server.
#pragma once

#include <sys/types.h>
#include <wx/gdicmn.h>
#include <wx/modalhook.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class wxMenuBar;
class wxTopLevelWindow;

// True in the run whose LANG is Danish (the program takes its language from LANG).
bool DanishRun();
// The text of the run's language.
inline const char* InLanguage(const char* english, const char* danish) {
  return DanishRun() ? danish : english;
}

// One round of the event loop: native events, queued events and CallAfter, idle work (update
// events, pending deletions).
void Pump();
// Pumps until pred holds or the limit passes; returns pred's last value.
bool PumpUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

struct SeenBox {
  std::string message;
  std::string caption;
  long style = 0;
};

// Answers every message box with the given answer (wxID_YES, wxID_NO, wxID_OK) and records it.
// Other modal dialogs are shown; onDialog (when set) is called for them just before.
class BoxAnswerer : public wxModalDialogHook {
 public:
  explicit BoxAnswerer(int answer = wxID_NO);
  ~BoxAnswerer() override;

  void SetAnswer(int answer) { m_answer = answer; }
  const std::vector<SeenBox>& Boxes() const { return m_boxes; }
  std::function<void(wxDialog*)> onDialog;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  int m_answer;
  std::vector<SeenBox> m_boxes;
};

// Saves a picture of the whole screen as <NG_SCREENSHOT_DIR>/<name>.png (for review, not for
// assertions). Returns false, saying why, when it cannot.
bool SaveScreenshot(const std::string& name);

// openbox on the test's X server, for the cases that need decorations and iconising.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();  // ends it by its process id
  // False, with the reason, when openbox is not installed or did not come up.
  bool Running(std::string& why) const;

 private:
  pid_t m_pid = -1;
  bool m_bRunning = false;
  std::string m_why;
};

// The screen point at the middle of a menu title in the menu bar.
wxPoint MenuTitleCenter(wxMenuBar& bar, size_t index);

// The decoration widths the window manager announced for the window (_NET_FRAME_EXTENTS:
// left, right, top, bottom); empty until it has.
std::vector<long> FrameExtents(wxTopLevelWindow& window);
