// Keeps the computer from suspending while downloads run. On Linux it is a logind inhibitor
// ("sleep", mode "block") asked for over the system bus; on Windows the library's power blocker.
// Nothing here ever blocks the window: the bus is reached and asked asynchronously, and the
// answer is taken when it comes. Where the system offers no inhibitor, or refuses one, that is
// said once on stderr and the program goes on without it.
#pragma once

#include <functional>
#include <memory>
#include <string>

// Lives on the user-interface thread and is used only there: the bus's answers arrive through
// that thread's event loop.
class SleepInhibitor {
 public:
  enum class State {
    Released,     // not wanted (an answer still on its way is given back when it comes)
    Pending,      // wanted; the system has not answered yet
    Held,         // wanted and in effect: the system will not suspend
    Unavailable,  // wanted, but there is no inhibitor to be had; asked again after a release
  };

  // Where the one line about a missing or refused inhibitor goes; stderr by default.
  using Logger = std::function<void(const std::string& line)>;

  SleepInhibitor();
  explicit SleepInhibitor(Logger logger);
  // Gives the inhibitor back, also one whose answer is still on its way.
  ~SleepInhibitor();
  SleepInhibitor(const SleepInhibitor&) = delete;
  SleepInhibitor& operator=(const SleepInhibitor&) = delete;

  // Asks for the inhibitor or gives it back. Saying the same again changes nothing, so the
  // caller may say it on every tick.
  void SetHeld(bool held);
  void Acquire() { SetHeld(true); }
  void Release() { SetHeld(false); }

  State GetState() const;
  bool IsHeld() const { return GetState() == State::Held; }
  // True while a question to the system is unanswered, also after a release.
  bool IsRequestPending() const;
  // How many times the system was asked for an inhibitor (the Inhibit calls sent).
  int GetRequestCount() const;

  struct Core;

 private:
  std::shared_ptr<Core> m_core;  // shared with the answers still on their way
};
