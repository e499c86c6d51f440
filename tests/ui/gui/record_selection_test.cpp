// The log view keeps its selection, focus and scroll position by what the rows show (a log
// record, a queue entry, a transfer), not by row number: clicks after a reload select one row,
// a Delete never hits an entry the user did not pick, records arriving on top do not move the
// selection to other records, and Delete in Status mode removes the transfers that were shown.
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "../recording_services.h"
#include "core/states.h"
#include "frame_fixture.h"
#include "settings/messages.h"

namespace {

class RecordSelectionTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SetProfile("Settings", "Window", "20,20,900,700");
    SetProfile("Settings", "SplitterHeight", "120");
  }
  void StartFrame() {
    Start();
    m_log = Frame()->GetLogView();
  }

  std::vector<long> Selected() const {
    std::vector<long> rows;
    for (long r = m_log->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r >= 0;
         r = m_log->GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
      rows.push_back(r);
    }
    return rows;
  }
  long Focused() const { return m_log->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED); }
  std::string Text(long row) const { return std::string(m_log->OnGetItemText(row, 0).utf8_str()); }

  // A plain left click on a row, scrolled into view first.
  void ClickRow(long row) {
    m_log->EnsureVisible(row);
    Pump();
    wxRect r;
    ASSERT_TRUE(m_log->GetItemRect(row, r));
    Click(m_log->ClientToScreen(wxPoint(r.x + 60, r.y + r.height / 2)));
    ASSERT_TRUE(PumpUntil([&] { return Focused() == row; })) << "the click missed row " << row;
    Pump();
  }

  static void LogRecords(CSession& session, int first, int last) {
    for (int i = first; i <= last; ++i)
      session.Log(LogInfo, IDS_FILE_NOT_FOUND, "http://h/r" + std::to_string(i));
  }

  CLogView* m_log = nullptr;
};

TEST_F(RecordSelectionTest, AClickAfterAReloadSelectsOneRowAndASecondDeleteRemovesNothing) {
  BoxAnswerer boxes(wxID_YES);
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://h.test/start");
  AddEntries(*session, "http://h.test/e", 1, 30);
  RunCommand(ID_VIEW_FILES);
  FocusPane(m_log);
  ClickRow(5);
  RunCommand(ID_POPUP_DOWNLOADNOW);  // reloads the view
  EXPECT_EQ(Selected(), (std::vector<long>{5}));
  EXPECT_EQ(Focused(), 5);
  ClickRow(18);
  EXPECT_EQ(Selected(), (std::vector<long>{18}));

  RunCommand(ID_EDIT_DELETE);
  EXPECT_EQ(Names(*session).find("e18"), std::string::npos);
  EXPECT_NE(Names(*session).find("e17 e19"), std::string::npos) << Names(*session);
  // The picked entry has gone: nothing is selected, so a second Delete removes nothing.
  EXPECT_TRUE(Selected().empty());
  const std::string before = Names(*session);
  RunCommand(ID_EDIT_DELETE);
  EXPECT_EQ(Names(*session), before);
}

TEST_F(RecordSelectionTest, FilesSelectionFollowsItsEntriesThroughAMove) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://h.test/start");
  AddEntries(*session, "http://h.test/e", 1, 10);
  RunCommand(ID_VIEW_FILES);
  FocusPane(m_log);
  m_log->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  for (long row : {3, 7}) m_log->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  RunCommand(ID_POPUP_MOVETOBOTTOM);
  ASSERT_EQ(Names(*session), "start e1 e2 e4 e5 e6 e8 e9 e10 e3 e7");
  EXPECT_EQ(Selected(), (std::vector<long>{9, 10}));
}

TEST_F(RecordSelectionTest, NewRecordsOnTopKeepTheSelectedRecordAndTheScrolledView) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://h.test/start");
  LogRecords(*session, 0, 199);
  RunCommand(ID_VIEW_LOGS);
  ASSERT_EQ(m_log->GetItemCount(), 200);
  FocusPane(m_log);
  // Scrolled down, a record picked there.
  m_log->EnsureVisible(199);
  m_log->EnsureVisible(120);
  Pump();
  const long top = m_log->GetTopItem();
  ASSERT_GT(top, 0);
  m_log->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  ClickRow(top + 2);
  const std::string picked = Text(top + 2);
  const std::string atTop = Text(top);

  LogRecords(*session, 200, 204);
  m_log->RefreshView();  // as WM_APP_QUEUECHANGED does
  Pump();
  ASSERT_EQ(m_log->GetItemCount(), 205);
  EXPECT_EQ(Selected(), (std::vector<long>{top + 7}));
  EXPECT_EQ(Text(top + 7), picked);
  EXPECT_EQ(Focused(), top + 7);
  EXPECT_EQ(m_log->GetTopItem(), top + 5);
  EXPECT_EQ(Text(m_log->GetTopItem()), atTop);
}

TEST_F(RecordSelectionTest, LogsModeOpensAtTheNewestRecordWithNothingSelected) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://h.test/start");
  AddEntries(*session, "http://h.test/e", 1, 300);
  LogRecords(*session, 0, 299);
  RunCommand(ID_VIEW_FILES);
  FocusPane(m_log);
  m_log->EnsureVisible(250);
  m_log->SetItemState(250, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  RunCommand(ID_VIEW_LOGS);
  ASSERT_EQ(m_log->GetItemCount(), 300);
  EXPECT_EQ(m_log->GetTopItem(), 0);
  EXPECT_TRUE(Selected().empty());
  EXPECT_NE(Text(0).find("http://h/r299"), std::string::npos) << Text(0);
  // Refresh (F5) in Logs mode keeps the picked record.
  m_log->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  LogRecords(*session, 300, 301);
  FocusPane(m_log);
  RunCommand(ID_EDIT_REFRESH);
  EXPECT_EQ(Selected(), (std::vector<long>{5}));
}

TEST_F(RecordSelectionTest, StatusModeRefreshesEverySecond) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://h.test/start");
  RunCommand(ID_VIEW_STATUS);
  EXPECT_TRUE(m_log->IsStatusTimerRunning());
  EXPECT_EQ(m_log->StatusTimerInterval(), 1000);
  RunCommand(ID_VIEW_FILES);
  EXPECT_FALSE(m_log->IsStatusTimerRunning());
}

TEST_F(RecordSelectionTest, DeleteInStatusModeRemovesTheTransferShownNotTheOneNowInItsRow) {
  BoxAnswerer boxes(wxID_YES);
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://h.test/start");
  AddEntries(*session, "http://h.test/t", 1, 2, ItemReceiving);
  AddEntries(*session, "http://h.test/t", 3, 3, ItemWaiting);
  RunCommand(ID_VIEW_STATUS);
  FocusPane(m_log);
  ASSERT_EQ(m_log->GetItemCount(), 2);
  ASSERT_NE(Text(1).find("t2"), std::string::npos) << Text(1);
  m_log->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // Before the next refresh t1 ends and t3 starts: row 1 would now be t3.
  SetState(*session, 1, ItemDone);
  SetState(*session, 3, ItemReceiving);
  RunCommand(ID_EDIT_DELETE);
  EXPECT_EQ(Names(*session), "start t1 t3");
}

}  // namespace
