/*
 * Runs the window tests against the live event loop and the real X display. Waiting rests on Pump,
 * which PumpUntil repeats before each look at a predicate, so the program keeps drawing while a
 * screenshot is taken or a window manager starts. The X queries go through GDK's own display
 * connection, so GTK has to be up before they are used. BoxAnswerer hooks the library's modal
 * dialogs for as long as it lives, and WindowManager owns a child process from its constructor to
 * its destructor.
 */
#include "gui_support.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "support/sandbox.h"

// Last: the X headers define words such as None and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

extern char** environ;

void Pump() {
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  // Inside a yield already under way, or with no active loop, only the queued events are handled,
  // so yields do not nest.
  if (loop && !loop->IsYielding()) {
    loop->YieldFor(wxEVT_CATEGORY_ALL);
  } else if (wxTheApp) {
    wxTheApp->ProcessPendingEvents();
  }
}

bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  return WaitFor(
      [&] {
        // Pumping comes before the check, so events already waiting count at the first look.
        Pump();
        return pred();
      },
      limit);
}

BoxAnswerer::BoxAnswerer(int answer) : m_answer(answer) { Register(); }
BoxAnswerer::~BoxAnswerer() { Unregister(); }

int BoxAnswerer::Enter(wxDialog* dialog) {
  // An answer other than wxID_NONE makes ShowModal return it at once, so the box is recorded but
  // not shown.
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
    m_boxes.push_back({std::string(box->GetMessage().utf8_str()),
                       std::string(box->GetTitle().utf8_str()), box->GetMessageDialogStyle()});
    return m_answer;
  }
  // The dialog's modal loop does not run yet: a handler that wants to end the dialog has to queue
  // that with CallAfter.
  if (onDialog) onDialog(dialog);
  return wxID_NONE;
}

void BoxAnswerer::Exit(wxDialog*) {}

bool SaveScreenshot(const std::string& name) {
  const char* dir = std::getenv("NG_SCREENSHOT_DIR");
  if (!dir || !*dir) {
    std::cout << "[ screenshot ] " << name << " not saved: NG_SCREENSHOT_DIR is not set\n";
    return false;
  }
  if (std::system("command -v import >/dev/null 2>&1") != 0) {
    std::cout << "[ screenshot ] " << name << " not saved: imagemagick's import is missing\n";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string path = std::string(dir) + "/" + name + ".png";
  const std::string command = "import -window root '" + path + "'";
  // The program keeps drawing (an open menu, for one) while the picture is taken.
  std::atomic<bool> done{false};
  // Written by the thread and read here only after join; the atomic flag merely ends the pumping.
  int status = -1;
  std::thread taker([&] {
    status = std::system(command.c_str());
    done = true;
  });
  PumpUntil([&] { return done.load(); }, std::chrono::seconds(30));
  taker.join();
  if (status != 0) {
    std::cout << "[ screenshot ] " << command << " failed\n";
    return false;
  }
  std::cout << "[ screenshot ] " << path << "\n";
  return true;
}

namespace {

Display* XDisplayOfApp() { return gdk_x11_get_default_xdisplay(); }

bool HasWindowManager() {
  Display* display = XDisplayOfApp();
  if (!display) return false;
  // A window manager that follows the EWMH convention puts the id of a window of its own in this
  // root property.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int rc = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                    XA_WINDOW, &type, &format, &count, &after, &data);
  const bool present = rc == Success && type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return present;
}

}  // namespace

WindowManager::WindowManager() {
  if (std::system("command -v openbox >/dev/null 2>&1") != 0) {
    m_why = "openbox is not installed";
    return;
  }
  // Asked before the start, because the wait below could not tell a foreign window manager from
  // this one.
  if (HasWindowManager()) {
    m_why = "another window manager already runs on this display";
    return;
  }
  const char* argv[] = {"openbox", "--sm-disable", nullptr};
  if (posix_spawnp(&m_pid, "openbox", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
      0) {
    // Keeps the destructor from signalling: kill with -1 would reach every process the user may
    // signal.
    m_pid = -1;
    m_why = "openbox could not be started";
    return;
  }
  m_bRunning = PumpUntil(HasWindowManager, std::chrono::seconds(10));
  if (!m_bRunning) m_why = "openbox did not take over the display";
}

WindowManager::~WindowManager() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  int status = 0;
  // Collects the ended child, so no zombie stays and openbox is gone when the destructor returns.
  waitpid(m_pid, &status, 0);
}

bool WindowManager::Running(std::string& why) const {
  why = m_why;
  return m_bRunning;
}

std::vector<long> FrameExtents(wxTopLevelWindow& window) {
  std::vector<long> extents;
  GtkWidget* widget = static_cast<GtkWidget*>(window.GetHandle());
  GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!gdk) return extents;
  Display* display = XDisplayOfApp();
  const Atom atom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, gdk_x11_window_get_xid(gdk), atom, 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      type == XA_CARDINAL && count == 4) {
    // Xlib hands out 32-bit properties as an array of long, also where long has 64 bits.
    const long* values = reinterpret_cast<const long*>(data);
    extents.assign(values, values + 4);
  }
  if (data) XFree(data);
  return extents;
}

wxPoint MenuTitleCenter(wxMenuBar& bar, size_t index) {
  GtkWidget* item = bar.GetMenu(index)->m_owner;  // the title's item in the bar
  GtkAllocation a;
  gtk_widget_get_allocation(item, &a);
  int x = 0, y = 0;
  // The allocation counts from the GDK window's origin. With an origin at x 100, a.x 40 and width
  // 50 the middle is 100 + 40 + 25 = 165.
  gdk_window_get_origin(gtk_widget_get_window(item), &x, &y);
  return wxPoint(x + a.x + a.width / 2, y + a.y + a.height / 2);
}

bool DanishRun() {
  const char* lang = std::getenv("LANG");
  return lang && std::string(lang).rfind("da", 0) == 0;
}
