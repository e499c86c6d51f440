// Commands reach the active view first; accelerators ask the update handlers before they run;
// the frame messages reach the views coalesced; the view modes, bars and help commands.
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <atomic>
#include <thread>

#include "../recording_services.h"
#include "frame_fixture.h"
#include "settings/messages.h"
#include "sheets/sheet_message.h"
#include "ui/pressforge.h"

namespace {

class RoutingTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    Start();
    m_session = Frame()->GetSessionView();
    m_log = Frame()->GetLogView();
  }
  // Sends a key as the keyboard would, then F5 as a marker: once the marker's refresh has
  // arrived in the pane that should get it, the key before it has been handled too.
  void PressThenMark(int key, int modifiers, wxWindow* markerPane) {
    wxUIActionSimulator sim;
    sim.Char(key, modifiers);
    sim.Char(WXK_F5);
    auto refreshes = [&] {
      return markerPane == m_session ? m_session->GetCalls().rebuilds : m_log->GetCalls().reloads;
    };
    const int before = refreshes();
    ASSERT_TRUE(PumpUntil([&] { return refreshes() > before; })) << "the keys never arrived";
  }

  // A session whose start page stalls after a few bytes: it runs, with one entry receiving and
  // a log record or more.
  CRefHolder<CSession> StartStalledSession() {
    CRefHolder<CSession> session = FrameTest::StartStalledSession(m_server);
    const int32_t id = session->m_nId;
    EXPECT_TRUE(PumpUntil([&] { return m_session->GetSelectedSessionId() == id; }));
    return session;
  }

  TestServer m_server;
  CSessionView* m_session = nullptr;
  CLogView* m_log = nullptr;
};

TEST_F(RoutingTest, DeleteGoesToTheActiveView) {
  BoxAnswerer boxes(wxID_NO);
  CRefHolder<CSession> session = StartStalledSession();
  // The transfers view with the stalled entry's row selected.
  RunCommand(ID_VIEW_STATUS);
  ASSERT_EQ(m_log->SelectRowsForTest(1), 1);
  FocusPane(m_log);
  EXPECT_EQ(Frame()->GetActiveView(), m_log);
  PressThenMark(WXK_DELETE, wxMOD_NONE, m_log);
  EXPECT_EQ(m_log->GetCalls().deletes, 1);
  EXPECT_EQ(m_session->GetCalls().deletes, 0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].message, ScreenMessageText(IDS_CONFIRM_REMOVE));
  EXPECT_FALSE(session->m_bStop.Get());

  FocusPane(m_session);
  EXPECT_EQ(Frame()->GetActiveView(), m_session);
  PressThenMark(WXK_DELETE, wxMOD_NONE, m_session);
  EXPECT_EQ(m_session->GetCalls().deletes, 1);
  EXPECT_EQ(m_log->GetCalls().deletes, 1);
  EXPECT_TRUE(session->m_bStop.Get());
  EXPECT_EQ(boxes.Boxes().size(), 1u);  // the session list asks nothing
}

TEST_F(RoutingTest, AcceleratorsDoNothingWhileTheUpdateHandlerDisablesThem) {
  BoxAnswerer boxes(wxID_NO);
  CRefHolder<CSession> session = StartStalledSession();
  // Logs mode: Delete is disabled in the log view, so no question is asked.
  ASSERT_TRUE(PumpUntil([&] { return m_log->GetItemCount() > 0; }));
  ASSERT_EQ(m_log->SelectRowsForTest(1), 1);
  FocusPane(m_log);
  PressThenMark(WXK_DELETE, wxMOD_NONE, m_log);
  EXPECT_EQ(m_log->GetCalls().deletes, 0);
  EXPECT_TRUE(boxes.Boxes().empty());

  // Status mode (the row of the stalled transfer selected): Copy URL only works in Files mode.
  RunCommand(ID_VIEW_STATUS);
  ASSERT_EQ(m_log->SelectRowsForTest(1), 1);
  FocusPane(m_log);
  PressThenMark('C', wxMOD_CONTROL, m_log);
  PressThenMark(WXK_INSERT, wxMOD_CONTROL, m_log);
  EXPECT_EQ(m_log->GetCalls().copies, 0);
  RunCommand(ID_VIEW_FILES);
  ASSERT_EQ(m_log->SelectRowsForTest(1), 1);
  FocusPane(m_log);
  PressThenMark('C', wxMOD_CONTROL, m_log);
  PressThenMark(WXK_INSERT, wxMOD_CONTROL, m_log);
  EXPECT_EQ(m_log->GetCalls().copies, 2);

  // The session list without a selection: Delete is disabled there.
  m_session->SelectSessionForTest(-1);
  FocusPane(m_session);
  PressThenMark(WXK_DELETE, wxMOD_NONE, m_session);
  EXPECT_EQ(m_session->GetCalls().deletes, 0);
  EXPECT_FALSE(session->m_bStop.Get());
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(RoutingTest, OnlyTheProgramsOwnAcceleratorsAreBound) {
  // GTK would give the Exit item its stock Ctrl+Q; the program's table has no such key.
  BoxAnswerer boxes(wxID_NO);
  FocusPane(m_session);
  PressThenMark('Q', wxMOD_CONTROL, m_session);
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Frame()->GetMenuBar()->FindItem(wxID_EXIT)->GetAccel(), nullptr);
}

TEST_F(RoutingTest, F6AndShiftF6MoveToTheOtherPane) {
  FocusPane(m_session);
  wxUIActionSimulator sim;
  sim.Char(WXK_F6);
  ASSERT_TRUE(PumpUntil([&] { return Frame()->GetActiveView() == m_log; }));
  EXPECT_TRUE(HasFocusIn(m_log));
  sim.Char(WXK_F6, wxMOD_SHIFT);
  ASSERT_TRUE(PumpUntil([&] { return Frame()->GetActiveView() == m_session; }));
  EXPECT_TRUE(HasFocusIn(m_session));
}

TEST_F(RoutingTest, ViewModesLiveInTheLogViewAndFollowTheirCommands) {
  FocusPane(m_log);
  const int reloads = m_log->GetCalls().reloads;
  EXPECT_EQ(UpdateState(ID_VIEW_LOGS), std::make_pair(true, true));
  EXPECT_EQ(UpdateState(ID_VIEW_FILES), std::make_pair(true, false));
  RunCommand(ID_VIEW_FILES);
  EXPECT_EQ(m_log->GetViewMode(), ID_VIEW_FILES);
  EXPECT_EQ(m_log->GetCalls().reloads, reloads + 1);
  EXPECT_EQ(Frame()->GetActiveView(), m_session);  // the mode change makes the list active
  EXPECT_EQ(UpdateState(ID_VIEW_FILES), std::make_pair(true, true));
  EXPECT_EQ(UpdateState(ID_VIEW_LOGS), std::make_pair(true, false));
  // The toolbar's check tools follow at the next idle round.
  wxToolBar* toolbar = Frame()->GetToolBar();
  ASSERT_TRUE(PumpUntil([&] { return toolbar->GetToolState(WxId(ID_VIEW_FILES)); }));
  EXPECT_FALSE(toolbar->GetToolState(WxId(ID_VIEW_LOGS)));

  // In Status mode every tick refreshes the transfers.
  RunCommand(ID_VIEW_STATUS);
  const int refreshes = m_log->GetCalls().refreshes;
  Frame()->Tick();
  EXPECT_EQ(m_log->GetCalls().refreshes, refreshes + 1);
  RunCommand(ID_VIEW_LOGS);
  const int logRefreshes = m_log->GetCalls().refreshes;
  Frame()->Tick();
  EXPECT_EQ(m_log->GetCalls().refreshes, logRefreshes);
}

TEST_F(RoutingTest, CommandsWithoutContextHelpOrASelectionStayDisabled) {
  for (int32_t id : {ID_CONTEXT_HELP, ID_EDIT_PROPERTIES, ID_EDIT_RESUME}) {
    EXPECT_FALSE(UpdateState(id).first) << id;
  }
  for (int32_t id :
       {ID_APP_EXIT, ID_APP_ABOUT, ID_NEXT_PANE, ID_PREV_PANE, ID_EDIT_REFRESH, ID_FILE_NEWHTMLSCAN,
        ID_FILE_NEWIMAGESCAN, ID_VIEW_PREFERENCES, ID_HELP, ID_HELP_FINDER}) {
    EXPECT_TRUE(UpdateState(id).first) << id;
  }
  EXPECT_EQ(UpdateState(ID_VIEW_TOOLBAR), std::make_pair(true, true));
  EXPECT_EQ(UpdateState(ID_VIEW_STATUS_BAR), std::make_pair(true, true));
}

TEST_F(RoutingTest, BrowseFollowsTheSelectedSession) {
  TestServer server;
  server.Route("/a.html", Reply::Text("<html></html>"));
  EXPECT_FALSE(UpdateState(ID_EDIT_BROWSE).first);
  CRefHolder<CSession> session = StartWaitingSession(server.Url("/a.html"));
  ASSERT_TRUE(m_session->SelectSessionForTest(session->m_nId));
  EXPECT_EQ(Doc().GetCurrentSession(), session.Get());
  EXPECT_TRUE(UpdateState(ID_EDIT_BROWSE).first);
  m_session->SelectSessionForTest(-1);
  EXPECT_EQ(Doc().GetCurrentSession(), nullptr);
  EXPECT_FALSE(UpdateState(ID_EDIT_BROWSE).first);
}

TEST_F(RoutingTest, BrowseWithNothingToOpenTheFolderSaysSo) {
  RecordingServices services;
  ServicesInPlace inPlace(services);
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  ASSERT_TRUE(m_session->SelectSessionForTest(session->m_nId));
  const std::string folder = session->m_settings.DownloadPath.Get();
  BoxAnswerer boxes(wxID_OK);
  RunCommand(ID_EDIT_BROWSE);  // a desktop that opens it: nothing to say
  EXPECT_TRUE(boxes.Boxes().empty());
  services.openSucceeds = false;
  RunCommand(ID_EDIT_BROWSE);
  EXPECT_EQ(services.opened, std::vector<std::string>({folder, folder}));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].message.find(folder), std::string::npos) << boxes.Boxes()[0].message;
}

TEST_F(RoutingTest, BarsShowAndHide) {
  RunCommand(ID_VIEW_TOOLBAR);
  EXPECT_FALSE(Frame()->GetToolBar()->IsShown());
  EXPECT_EQ(UpdateState(ID_VIEW_TOOLBAR), std::make_pair(true, false));
  RunCommand(ID_VIEW_TOOLBAR);
  EXPECT_TRUE(Frame()->GetToolBar()->IsShown());
  RunCommand(ID_VIEW_STATUS_BAR);
  EXPECT_FALSE(Frame()->GetStatusBar()->IsShown());
  EXPECT_EQ(UpdateState(ID_VIEW_STATUS_BAR), std::make_pair(true, false));
  RunCommand(ID_VIEW_STATUS_BAR);
  EXPECT_TRUE(Frame()->GetStatusBar()->IsShown());
}

TEST_F(RoutingTest, ABurstOfSessionChangesFromAWorkerGivesOneRefresh) {
  Settle();
  const int before = m_session->GetCalls().refreshes;
  std::thread worker([] {
    for (int i = 0; i < 100; ++i) PostToFrame(WM_APP_SESSIONCHANGED, static_cast<uintptr_t>(i), 0);
  });
  worker.join();
  Settle();
  EXPECT_EQ(m_session->GetCalls().refreshes, before + 1);

  // A queue change refreshes the log view only for the selected session (two that never run).
  const int32_t current = StartWaitingSession("http://127.0.0.1:9/a.html")->m_nId;
  const int32_t other = StartWaitingSession("http://127.0.0.1:9/b.html")->m_nId;
  ASSERT_TRUE(m_session->SelectSessionForTest(current));
  Settle();
  const int logRefreshes = m_log->GetCalls().refreshes;
  PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(other), 0);
  Settle();
  EXPECT_EQ(m_log->GetCalls().refreshes, logRefreshes);
  std::thread again([=] {
    PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(other), 0);
    PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(current), 0);
    PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(current), 0);
  });
  again.join();
  Settle();
  EXPECT_EQ(m_log->GetCalls().refreshes, logRefreshes + 1);

  // A rebuild and a reload each run once however often they were posted. (The rebuild selects
  // each row it puts back, and every selection reloads the log view for its session.)
  const int rebuilds = m_session->GetCalls().rebuilds;
  int reloads = m_log->GetCalls().reloads;
  for (int i = 0; i < 5; ++i) PostToFrame(WM_APP_REBUILDSESSIONS, 0, 0);
  Settle();
  EXPECT_EQ(m_session->GetCalls().rebuilds, rebuilds + 1);
  EXPECT_EQ(m_log->GetCalls().reloads, reloads + 2);
  reloads = m_log->GetCalls().reloads;
  for (int i = 0; i < 5; ++i) PostToFrame(WM_APP_RELOADLOG, 0, 0);
  Settle();
  EXPECT_EQ(m_log->GetCalls().reloads, reloads + 1);

  // Ticks and log updates are not coalesced: every post runs once.
  const int ticks = Frame()->GetTickCount();
  const int updates = m_log->GetCalls().updates;
  std::thread more([] {
    for (int i = 0; i < 3; ++i) {
      PostToFrame(WM_APP_TICKNOW, 0, 0);
      PostToFrame(WM_APP_UPDATELOG, 0, 0);
    }
  });
  more.join();
  Settle();
  // (The 5-second timer may add one tick of its own meanwhile.)
  EXPECT_GE(Frame()->GetTickCount(), ticks + 3);
  EXPECT_LE(Frame()->GetTickCount(), ticks + 4);
  EXPECT_EQ(m_log->GetCalls().updates, updates + 3);
}

TEST_F(RoutingTest, StatusBarHasFourPanesAndRoomForTheTotals) {
  wxStatusBar* status = Frame()->GetStatusBar();
  ASSERT_EQ(status->GetFieldsCount(), 4);
  EXPECT_EQ(status->GetStatusText(0),
            wxString::FromUTF8(InLanguage("For Help, press F1", "Tryk på F1 for at få hjælp")));
  EXPECT_EQ(status->GetStatusStyle(1), wxSB_FLAT);
  EXPECT_EQ(status->GetStatusStyle(2), wxSB_SUNKEN);
  EXPECT_EQ(status->GetStatusStyle(3), wxSB_FLAT);
  const std::string totals =
      InLanguage("Downloaded files: 12,345,678,  987 MB", "Hentede filer: 12,345,678,  987 MB");
  Frame()->SetStatusPaneText(2, wxString::FromUTF8("\t" + totals));
  EXPECT_EQ(status->GetStatusText(2), wxString::FromUTF8(totals));
  wxRect pane;
  ASSERT_TRUE(status->GetFieldRect(2, pane));
  wxClientDC dc(status);
  dc.SetFont(status->GetFont());
  EXPECT_GE(pane.width, dc.GetTextExtent(status->GetStatusText(2)).x + 4);
  EXPECT_GE(pane.width, Frame()->FromDIP(218));
}

TEST_F(RoutingTest, ToolbarHoldsTheButtonsInOrderWithImages) {
  wxToolBar* toolbar = Frame()->GetToolBar();
  const std::vector<int32_t> expected = {ID_FILE_NEWHTMLSCAN,
                                         ID_FILE_NEWIMAGESCAN,
                                         0,
                                         ID_EDIT_DELETE,
                                         ID_EDIT_RESUME,
                                         ID_EDIT_REFRESH,
                                         0,
                                         ID_VIEW_LOGS,
                                         ID_VIEW_STATUS,
                                         ID_VIEW_FILES,
                                         0,
                                         ID_VIEW_PREFERENCES,
                                         0,
                                         ID_HELP,
                                         ID_APP_ABOUT};
  ASSERT_EQ(toolbar->GetToolsCount(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const wxToolBarToolBase* tool = toolbar->GetToolByPos(static_cast<int>(i));
    if (expected[i] == 0) {
      EXPECT_TRUE(tool->IsSeparator()) << i;
      continue;
    }
    EXPECT_EQ(tool->GetId(), WxId(expected[i])) << i;
    EXPECT_TRUE(tool->GetNormalBitmap().IsOk()) << i;
    const bool check = expected[i] == ID_VIEW_LOGS || expected[i] == ID_VIEW_STATUS ||
                       expected[i] == ID_VIEW_FILES;
    EXPECT_EQ(tool->CanBeToggled(), check) << i;
  }
  // The update handlers reach the tools at idle time: no selection to delete, and the log view
  // in its Logs mode.
  EXPECT_TRUE(PumpUntil([&] { return !toolbar->GetToolEnabled(WxId(ID_EDIT_DELETE)); }));
  for (int32_t id : {ID_HELP, ID_EDIT_REFRESH, ID_VIEW_LOGS, ID_APP_ABOUT, ID_FILE_NEWHTMLSCAN,
                     ID_FILE_NEWIMAGESCAN, ID_VIEW_PREFERENCES}) {
    EXPECT_TRUE(toolbar->GetToolEnabled(WxId(id))) << id;
  }
  EXPECT_TRUE(toolbar->GetToolState(WxId(ID_VIEW_LOGS)));
  // A new session's row is selected: there is something to delete, but nothing to resume in a
  // session that waits.
  StartWaitingSession("http://127.0.0.1:9/a.html");
  EXPECT_TRUE(PumpUntil([&] { return toolbar->GetToolEnabled(WxId(ID_EDIT_DELETE)); }));
  EXPECT_FALSE(toolbar->GetToolEnabled(WxId(ID_EDIT_RESUME)));
}

class PressforgeTest : public RoutingTest {
 protected:
  void UseTool(const std::filesystem::path& folder) {
    Frame()->SetPressforgeTool(std::make_unique<CPressforgeTool>(
        folder.string() + "/", [this](const std::string& path) { m_launched.push_back(path); }));
  }
  std::vector<std::string> m_launched;
};

TEST_F(PressforgeTest, AbsentAtTheFirstLookStaysDisabledForTheRun) {
  const auto folder = m_sandbox.Path() / "program";
  std::filesystem::create_directories(folder);
  UseTool(folder);
  EXPECT_FALSE(UpdateState(ID_HELP_RUNPRESSFORGE).first);
  m_sandbox.Write("program/" + std::string(CPressforgeTool::FileName()), "#!/bin/sh\n");
  EXPECT_FALSE(UpdateState(ID_HELP_RUNPRESSFORGE).first);
  RunCommand(ID_HELP_RUNPRESSFORGE);
  EXPECT_TRUE(m_launched.empty());
}

TEST_F(PressforgeTest, PresentBeforeTheFirstLookIsEnabledAndLaunchesThatFile) {
  const auto file =
      m_sandbox.Write("program/" + std::string(CPressforgeTool::FileName()), "#!/bin/sh\n");
  UseTool(file.parent_path());
  EXPECT_TRUE(UpdateState(ID_HELP_RUNPRESSFORGE).first);
  RunCommand(ID_HELP_RUNPRESSFORGE);
  ASSERT_EQ(m_launched.size(), 1u);
  EXPECT_EQ(m_launched[0], file.string());
}

}  // namespace
