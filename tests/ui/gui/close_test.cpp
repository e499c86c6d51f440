// Closing the frame: the question while downloads run, stopping them, what the profile holds
// afterwards, and the close that quit-when-done asks for, also over a modal window.
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <chrono>

#include "core/states.h"
#include "frame_fixture.h"
#include "settings/messages.h"
#include "sheets/sheet_message.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

class CloseTest : public FrameTest {
 protected:
  // A session on a stalled page, which keeps running, beside a page that finishes at once.
  CRefHolder<CSession> StartStalledSession() {
    m_server.Route("/done.html", Reply::Text("<html><body>done</body></html>"));
    return FrameTest::StartStalledSession(m_server);
  }
  static std::string Message165() {
    std::string text = ScreenMessageText(IDS_CONFIRM_QUIT);
    text.replace(text.find("\r\n"), 2, "\n");
    return text;
  }

  TestServer m_server;
};

TEST_F(CloseTest, WithNothingRunningClosesWithoutAQuestion) {
  BoxAnswerer boxes(wxID_NO);
  Start();
  const wxRect rect = Frame()->GetRect();
  ASSERT_TRUE(CloseAndEnd());
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Stored("Settings", "Window"),
            wxString::Format("%d,%d,%d,%d", rect.x, rect.y, rect.width, rect.height).ToStdString());
}

TEST_F(CloseTest, WhileADownloadRunsAsksAndNoLeavesItRunning) {
  BoxAnswerer boxes(wxID_NO);
  Start();
  CRefHolder<CSession> session = StartStalledSession();
  Frame()->Close();
  Pump();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].message, Message165());
  EXPECT_EQ(boxes.Boxes()[0].caption, "Netgarner");
  EXPECT_EQ(boxes.Boxes()[0].style & (wxYES_NO | wxICON_QUESTION), wxYES_NO | wxICON_QUESTION);
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(Doc().m_manager.IsAnyRunning());
  EXPECT_EQ(session->m_nState.Get(), SessionRunning);
  EXPECT_FALSE(session->m_bStop.Get());
  EXPECT_EQ(m_server.Stalled(), 1u);
  // The same from the menu's Exit.
  RunCommand(ID_APP_EXIT);
  Pump();
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_NE(Frame(), nullptr);
}

TEST_F(CloseTest, WhileADownloadRunsYesStopsItAndStoresTheWindow) {
  BoxAnswerer boxes(wxID_YES);
  Start();
  CRefHolder<CSession> session = StartStalledSession();
  const wxRect rect = Frame()->GetRect();
  const auto before = steady_clock::now();
  Frame()->Close();
  const auto took = steady_clock::now() - before;
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].message, Message165());
  // The stop aborts the stalled read, so the close never needs the whole two seconds of the
  // wait; the margin is only there for a slow machine.
  EXPECT_LT(took, milliseconds(2000 + 3000));
  EXPECT_TRUE(session->m_bStop.Get());
  EXPECT_FALSE(Doc().m_manager.IsAnyRunning());
  ASSERT_TRUE(PumpUntil([] { return Frame() == nullptr; }));
  App().EndProgram();  // joins the worker
  EXPECT_EQ(session->m_nState.Get(), SessionClosed);
  EXPECT_EQ(Stored("Settings", "Window"),
            wxString::Format("%d,%d,%d,%d", rect.x, rect.y, rect.width, rect.height).ToStdString());
}

TEST_F(CloseTest, ExitWritesBothSectionsAndKeepsTheFramesOtherValues) {
  SetProfile("Settings", "Columns", "120,80,90");
  SetProfile("Settings", "SplitterHeight", "250");
  SetProfile("Settings", "Threads", "3");
  SetProfile("Session", "DownloadLevel", "4");
  Start();
  Doc().m_defaults.FileSizeFilter = 77;  // as a Preferences sheet would leave it
  Doc().m_globals.AgentName = "Test agent";
  ASSERT_TRUE(CloseAndEnd());
  EXPECT_NE(Stored("Settings", "Window"), "<none>");
  // Every column's width, the first three's as they were read (the Item column takes the
  // free width).
  EXPECT_EQ(Stored("Settings", "Columns").substr(Stored("Settings", "Columns").find(',')),
            ",80,90,140,170,90,70,200");
  EXPECT_EQ(Stored("Settings", "SplitterHeight"), "250");
  EXPECT_EQ(Stored("Settings", "Threads"), "3");
  EXPECT_EQ(Stored("Settings", "AgentName"), "Test agent");
  EXPECT_EQ(Stored("Session", "DownloadLevel"), "4");
  EXPECT_EQ(Stored("Session", "FileSizeFilter"), "77");
  EXPECT_NE(Stored("Session", "DownloadPath"), "<none>");
}

TEST_F(CloseTest, QuitWhenDoneWaitsForAStartedSessionToFinish) {
  SetProfile("Settings", "QuitWhenDone", "1");
  Start();
  // No session ever started: the tick leaves the frame open.
  Frame()->Tick();
  Settle();
  Settle();
  ASSERT_NE(Frame(), nullptr);
  EXPECT_FALSE(Frame()->IsCloseHeld());

  CRefHolder<CSession> session = StartStalledSession();
  Frame()->Tick();
  Settle();
  ASSERT_NE(Frame(), nullptr) << "closed while a session ran";

  // The last running session ends; the next tick closes the frame, without a question.
  BoxAnswerer boxes(wxID_NO);
  m_server.ReleaseStalls();
  ASSERT_TRUE(PumpUntil([&] { return session->m_nState.Get() == SessionClosed; }));
  if (Frame()) Frame()->Tick();
  ASSERT_TRUE(PumpUntil([] { return Frame() == nullptr; }));
  EXPECT_TRUE(boxes.Boxes().empty());
  App().EndProgram();
  EXPECT_EQ(Stored("Settings", "QuitWhenDone"), "1");
}

TEST_F(CloseTest, QuitWhenDoneWaitsWhileTheAboutBoxIsOpen) {
  m_server.Route("/done.html", Reply::Text("<html><body>done</body></html>"));
  Start();
  StartSession(m_server.Url("/done.html"));
  ASSERT_TRUE(PumpUntil([] {
    return Doc().m_manager.m_nStarted.Get() == 1 && Doc().m_manager.m_nRunning.Get() == 0;
  }));
  Doc().m_globals.QuitWhenDone = true;

  wxWeakRef<CMainFrame> frame(Frame());
  bool shown = false, heldWhileOpen = false, aliveWhileOpen = false;
  BoxAnswerer hook;
  hook.onDialog = [&](wxDialog* dialog) {
    shown = true;
    wxTheApp->CallAfter([&, dialog] {
      // The tick asks for the close while the box runs its modal loop.
      frame->Tick();
      heldWhileOpen = PumpUntil([&] { return frame && frame->IsCloseHeld(); });
      Settle();
      aliveWhileOpen = frame && dialog->IsShown();
      dialog->EndModal(wxID_OK);
    });
  };
  RunCommand(ID_APP_ABOUT);  // returns when the box has closed
  EXPECT_TRUE(shown);
  EXPECT_TRUE(heldWhileOpen);
  EXPECT_TRUE(aliveWhileOpen);
  ASSERT_TRUE(frame);
  // The next tick after the box has gone closes the frame.
  frame->Tick();
  EXPECT_TRUE(PumpUntil([&] { return !frame; }));
}

TEST_F(CloseTest, ACloseThatCannotWaitEndsTheOpenDialogFirst) {
  Start();
  wxWeakRef<CMainFrame> frame(Frame());
  bool shown = false, endedByFallback = false;
  wxTimer fallback;
  BoxAnswerer hook;
  hook.onDialog = [&](wxDialog* dialog) {
    shown = true;
    // The session ends while the About box is open.
    wxTheApp->CallAfter([&] { frame->Close(true); });
    fallback.Bind(wxEVT_TIMER, [&, dialog](wxTimerEvent&) {
      endedByFallback = true;
      dialog->EndModal(wxID_CANCEL);
    });
    fallback.StartOnce(10000);
  };
  RunCommand(ID_APP_ABOUT);  // returns once the box has been ended
  fallback.Stop();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(endedByFallback) << "the forced close left the box open";
  EXPECT_TRUE(PumpUntil([&] { return !frame; })) << "the frame stayed after the forced close";
}

}  // namespace
