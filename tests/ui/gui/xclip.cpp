#include "xclip.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "gui_support.h"

// Last: the X headers define words such as None and Status as macros.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

extern char** environ;

namespace {

// The window that owns the CLIPBOARD selection now, or None.
Window ClipboardOwner() {
  Display* display = gdk_x11_get_default_xdisplay();
  return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
}

}  // namespace

XClip::XClip() = default;

XClip::~XClip() {
  for (pid_t pid : m_owners) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

bool XClip::Available(std::string& why) {
  if (std::system("command -v xclip >/dev/null 2>&1") == 0) return true;
  why = "xclip is not installed";
  return false;
}

pid_t XClip::Spawn(const std::vector<std::string>& args, const std::string& output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool XClip::Copy(const std::string& bytes, const std::string& target) {
  const std::string input = m_files.Write("copy" + std::to_string(m_next++), bytes).string();
  const Window before = ClipboardOwner();
  // -quiet keeps xclip in the foreground, so its process id is the one started here.
  const pid_t pid =
      Spawn({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", input}, "/dev/null");
  if (pid <= 0) return false;
  m_owners.push_back(pid);
  // Each xclip owns the selection through a window of its own: a new owner is this one.
  return PumpUntil([&] {
    const Window owner = ClipboardOwner();
    return owner != None && owner != before;
  });
}

bool XClip::Read(std::string& text) {
  const std::string output = (m_files.Path() / ("read" + std::to_string(m_next++))).string();
  const pid_t pid = Spawn({"xclip", "-o", "-selection", "clipboard"}, output);
  if (pid <= 0) return false;
  int status = 0;
  const bool ended =
      PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10));
  if (!ended) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    return false;
  }
  text = Sandbox::Read(output);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
