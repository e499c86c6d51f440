// A test that runs the desktop program against a profile of its own: it writes the profile,
// starts the program as the application object does, and closes and ends it again.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/frame.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/document.h"
#include "core/download_item.h"
#include "core/session.h"
#include "core/states.h"
#include "gui_support.h"
#include "platform/profile_store.h"
#include "support/sandbox.h"
#include "support/test_server.h"
#include "ui/app.h"
#include "ui/command_ids.h"
#include "ui/doc.h"
#include "ui/log_view.h"
#include "ui/main_frame.h"
#include "ui/session_view.h"

class FrameTest : public SandboxedTest {
 protected:
  void SetUp() override {
    m_config = m_sandbox.Path() / "config";
    std::filesystem::create_directories(m_config);
    std::filesystem::create_directories(m_sandbox.Path() / "home");
    setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    setenv("HOME", (m_sandbox.Path() / "home").c_str(), 1);
    // Tests that start nothing expect no session of another test's.
    ASSERT_EQ(App().GetMainFrame(), nullptr);
  }

  void TearDown() override {
    if (CMainFrame* frame = Frame()) {
      frame->Close(true);
      PumpUntil([] { return App().GetMainFrame() == nullptr; });
    }
    App().EndProgram();
  }

  static CMainApp& App() { return *GetMainApp(); }
  static CMainFrame* Frame() { return App().GetMainFrame(); }
  static CDoc& Doc() { return *App().GetDoc(); }

  std::string ProfilePath() const { return (m_config / "Netgarner" / "Netgarner.conf").string(); }

  // Values the profile holds when the program starts.
  void SetProfile(const std::string& section, const std::string& key, const std::string& value) {
    std::string error;
    auto store = OpenFileProfileStore(ProfilePath(), error);
    ASSERT_TRUE(store) << error;
    store->WriteString(section, key, value);
    ASSERT_TRUE(store->Flush());
  }

  // What the profile holds now ("<none>" for a missing value).
  std::string Stored(const std::string& section, const std::string& key) const {
    std::string error;
    auto store = OpenFileProfileStore(ProfilePath(), error);
    if (!store) return "<unreadable: " + error + ">";
    return store->GetString(section, key, "<none>");
  }

  // Starts the program and waits until the frame is on the screen.
  void Start() {
    ++s_nStarts;
    ASSERT_TRUE(App().StartProgram());
    ASSERT_NE(Frame(), nullptr);
    ASSERT_TRUE(PumpUntil([] { return Frame()->IsShownOnScreen(); }));
    // The clipboard listener is on by default; a test that copies (Ctrl+C on a queue row, or
    // xclip) would get a scan's sheet from it. Its own tests turn it on.
    Doc().m_globals.ClipboardListener = false;
  }

  // Closes the frame as the title bar's button does and waits until it has gone; then the
  // document goes as at the end of the run. False when the frame stayed.
  bool CloseAndEnd() {
    Frame()->Close();
    if (!PumpUntil([] { return Frame() == nullptr; })) return false;
    App().EndProgram();
    return true;
  }

  // A click at a screen point, through the pointer as a user's.
  static void Click(const wxPoint& at, int button = wxMOUSE_BTN_LEFT) {
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    Pump();
    sim.MouseClick(button);
  }

  // A reply that holds after its first bytes until the server lets it go.
  static Reply Stalled(const char* type, size_t size = 4096, size_t after = 16) {
    Reply r;
    r.headers = {{"Content-Type", type}};
    r.body = std::string(size, 'x');
    r.stallAfter = after;
    return r;
  }

  // Starts an HTML Scan of url through the document's core, downloading into the sandbox.
  CRefHolder<CSession> StartSession(const std::string& url) {
    NewSessionRequest request;
    request.url = url;
    const std::string folder = (m_sandbox.Path() / "download").string();
    // One transfer at a time: the tests hold entries at stalls and count what was asked for.
    request.userValues = [folder](CSession& s) {
      s.m_settings.DownloadPath = folder;
      s.m_settings.Connections = 1;
    };
    return Doc().NewSession(request);
  }

  // Starts an HTML Scan of server's "/stall.html", a page that holds after its first bytes, and
  // waits until its transfer hangs there: the session runs until the server lets it go.
  CRefHolder<CSession> StartStalledSession(TestServer& server) {
    server.Route("/stall.html", Stalled("text/html"));
    CRefHolder<CSession> session = StartSession(server.Url("/stall.html"));
    EXPECT_TRUE(PumpUntil([&] { return server.Stalled() == 1; })) << "the transfer never opened";
    return session;
  }

  // Makes the frame the target of simulated input: raised, the pointer over it, the focus in
  // the pane.
  void FocusPane(wxWindow* pane) {
    Frame()->Raise();
    wxUIActionSimulator sim;
    const wxRect r = pane->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    pane->SetFocus();
    PumpUntil([pane] { return HasFocusIn(pane); });
  }

  // True when the focus is in the pane: the list itself or the window in it that draws the rows.
  static bool HasFocusIn(wxWindow* pane) {
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent()) {
      if (w == pane) return true;
    }
    return false;
  }

  // A session that waits for ever: the thread limit stays 0 from here on, so none is admitted.
  // Its row is there (and selected, as every new row is) when this returns.
  CRefHolder<CSession> StartWaitingSession(const std::string& url) {
    Doc().m_globals.Threads = 0;
    CRefHolder<CSession> session = StartSession(url);
    const int32_t id = session->m_nId;
    EXPECT_TRUE(PumpUntil([id] { return Frame()->GetSessionView()->FindSessionRow(id) >= 0; }));
    return session;
  }

  // Waits until everything posted so far has been handled: the frame's wake-up event was queued
  // by the first post, so a call queued now comes after it.
  static void Settle() {
    bool reached = false;
    Frame()->CallAfter([&reached] { reached = true; });
    PumpUntil([&] { return reached; });
  }

  // The state an update event gives a command: {enabled, checked}.
  static std::pair<bool, bool> UpdateState(int32_t id) {
    wxUpdateUIEvent update(WxId(id));
    update.SetEventObject(Frame());
    Frame()->ProcessWindowEvent(update);
    return {!update.GetSetEnabled() || update.GetEnabled(),
            update.GetSetChecked() && update.GetChecked()};
  }

  // Waits until the first idle round has run the tools' update handlers and the toolbar has
  // been drawn with them (for the screenshots).
  static void WaitForToolStates() {
    wxToolBar* toolbar = Frame()->GetToolBar();
    PumpUntil([toolbar] {
      return !toolbar->GetToolEnabled(WxId(ID_EDIT_DELETE)) &&
             toolbar->GetToolState(WxId(ID_VIEW_LOGS));
    });
    Frame()->Refresh();
    Frame()->Update();
    Pump();
  }

  // Under a window manager: starts the frame and waits until the manager has framed it and the
  // frame knows it (the library learns of the decorations through a property event), that is,
  // until the frame's rectangle has stayed put for a while.
  void StartManaged() {
    Start();
    ASSERT_TRUE(PumpUntil([] { return FrameExtents(*Frame()).size() == 4; }))
        << "the window manager did not frame the window";
    wxRect last;
    int same = 0;
    PumpUntil([&] {
      const wxRect now = Frame()->GetRect();
      same = now == last ? same + 1 : 0;
      last = now;
      return same >= 20;
    });
  }

  static void RunCommand(int32_t id) {
    wxCommandEvent command(wxEVT_MENU, WxId(id));
    command.SetEventObject(Frame());
    Frame()->ProcessWindowEvent(command);
  }

  // Appends entries named <prefix><i><suffix>, i from first to last, to a session without a
  // worker.
  static void AddEntries(CSession& session, const std::string& prefix, int first, int last,
                         ItemState state = ItemWaiting, const std::string& suffix = "") {
    CSession::Guard queue(session.m_csQueue);
    for (int i = first; i <= last; ++i) {
      auto* item = new CDownloadItem;
      item->m_strUrl = prefix + std::to_string(i) + suffix;
      item->m_bFile = true;
      item->m_nState = state;
      session.AppendItem(item);
    }
  }
  static void SetState(CSession& session, size_t position, ItemState state) {
    CSession::Guard queue(session.m_csQueue);
    session.m_queue.at(position)->m_nState = state;
  }
  // The queue's URLs, the part after the last '/' of each, space-separated.
  static std::string Names(CSession& session) {
    CSession::Guard queue(session.m_csQueue);
    std::string names;
    for (const CDownloadItem* item : session.m_queue) {
      if (!names.empty()) names += ' ';
      names += item->m_strUrl.substr(item->m_strUrl.rfind('/') + 1);
    }
    return names;
  }

  std::filesystem::path m_config;
  static inline int s_nStarts = 0;  // frames shown in this process so far
};
