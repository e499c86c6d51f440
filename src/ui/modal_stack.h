// The program's open modal windows (sheets, the About box, message boxes), innermost last. The
// frame holds back a close while one is open and, when a close cannot wait, ends them first.
#pragma once

#include <functional>
#include <vector>

class wxDialog;

class CModalStack {
 public:
  // Marks one modal window open for as long as it lives. A dialog given here can be ended from
  // outside (EndAll); a message box cannot, and is waited for.
  class Entry {
   public:
    explicit Entry(wxDialog* dialog = nullptr);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
  };

  static int Depth();
  // Ends every open dialog with the code, innermost first. Their modal loops return once the
  // current handler has returned.
  static void EndAll(int code);
  // Runs action once, on the user-interface thread, as soon as no modal window is open (at once
  // when none is). A later call replaces an action still waiting.
  static void WhenNoneOpen(std::function<void()> action);

 private:
  static std::vector<wxDialog*>& Open();
  static std::function<void()>& Waiting();
};
