// The window tests' program: the desktop program's own application object, started as far as
// the process-wide steps go; each test then starts and ends the program itself. Failed
// assertions of the library fail the running test instead of opening a dialog.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/evtloop.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ui/app.h"

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE_AT(static_cast<const char*>(file.utf8_str()), line)
      << "library assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " "
      << msg.utf8_str();
}

class GuiTestApp : public CMainApp {
 public:
  bool OnInit() override {
    wxSetAssertHandler(FailOnAssert);
    // Each test closes its frame and looks at what is left; the run ends with the tests.
    SetExitOnFrameDelete(false);
    return InitPlatform();
  }
  int OnRun() override {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    return RUN_ALL_TESTS();
  }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(GuiTestApp);

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // GTK's own files go to a folder of the run's own; the tests set HOME and the profile's
  // folder per case.
  char pattern[] = "/tmp/ng-gui-XXXXXX";
  const char* root = mkdtemp(pattern);
  if (!root) {
    std::perror("mkdtemp");
    return 1;
  }
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "HOME"}) {
    const std::string folder = std::string(root) + "/" + name;
    std::filesystem::create_directories(folder);
    setenv(name, folder.c_str(), 1);
  }
  // The frame holds off suspend while sessions run: it must never reach the machine's own
  // system bus. Tests that want a bus start their own and point this at it.
  const std::string noBus = "unix:path=" + std::string(root) + "/no-system-bus";
  setenv("DBUS_SYSTEM_BUS_ADDRESS", noBus.c_str(), 1);
  const int status = wxEntry(argc, argv);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return status;
}
