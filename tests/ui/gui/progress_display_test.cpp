// The progress a user watches on the real frame: the session list's sizes, widths, Folder,
// State, Progress, Speed and Elapsed columns, its sort by heading, the window title and the
// desktop notification; the transfers' sizes and speed in Status mode; the entries' state, size
// and local file in Files mode, and the double click that opens a downloaded file.
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../recording_services.h"
#include "core/states.h"
#include "frame_fixture.h"
#include "platform/paths.h"
#include "ui/number_format.h"
#include "ui/progress_rules.h"
#include "ui/view_rows.h"

namespace {

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// Gives each case a wide frame, a local server and recorded desktop services. A case calls
// StartFrame rather than Start, because the two view pointers are null until then; the frame owns
// the views. m_inPlace refers to m_services and so has to be declared after it: members go in
// reverse order, and the reference must not outlive its object.
class ProgressDisplayTest : public FrameTest {
 protected:
  // The profile is written after the base has set up and before the frame opens, since the frame
  // reads both values at its start. The width of 1200 also meets the 1000 pixels the column test
  // asks for.
  void SetUp() override {
    FrameTest::SetUp();
    SetProfile("Settings", "Window", "20,20,1200,600");
    SetProfile("Settings", "SplitterHeight", "200");
  }
  void StartFrame() {
    Start();
    m_list = Frame()->GetSessionView();
    m_log = Frame()->GetLogView();
  }
  // Finds the row by the session's id on each call, so the answer stays right after the list has
  // been sorted or has grown.
  std::string Cell(int32_t id, int column) const {
    return Utf8(m_list->GetItemText(m_list->FindSessionRow(id), column));
  }
  std::string Download() const { return (m_sandbox.Path() / "download").string(); }

  RecordingServices m_services;
  ServicesInPlace m_inPlace{m_services};  // put back after the frame has gone
  TestServer m_server;
  CSessionView* m_list = nullptr;
  CLogView* m_log = nullptr;
};

TEST_F(ProgressDisplayTest, BytesShowInTheStatusBarsFormWithTheExactFigureInTheToolTip) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  session->m_nBytes = 16257159;
  m_list->RefreshSessions(true);
  EXPECT_EQ(Cell(session->m_nId, 2), FormatByteSize(16257159));
  EXPECT_NE(Cell(session->m_nId, 2).find("MB"), std::string::npos);
  // The pointer over the cell shows the exact count.
  wxRect cell;
  ASSERT_TRUE(m_list->GetSubItemRect(m_list->FindSessionRow(session->m_nId), 2, cell));
  wxUIActionSimulator sim;
  // A point 8 pixels into the cell at half its height, turned from list to screen coordinates for
  // the simulator.
  const wxPoint at = m_list->ClientToScreen(cell.GetPosition() + wxPoint(8, cell.height / 2));
  // Two moves one pixel apart make sure of a motion event even when the pointer already rests on
  // the target.
  sim.MouseMove(at + wxPoint(0, 1));
  sim.MouseMove(at);
  ASSERT_TRUE(PumpUntil([&] { return !m_list->RowsWindow()->GetToolTipText().empty(); }));
  EXPECT_NE(Utf8(m_list->RowsWindow()->GetToolTipText()).find(FormatCount(16257159)),
            std::string::npos)
      << Utf8(m_list->RowsWindow()->GetToolTipText());
}

TEST_F(ProgressDisplayTest, TheItemColumnTakesTheFreeWidthAndTheFolderTellsSessionsApart) {
  StartFrame();
  CRefHolder<CSession> first = StartWaitingSession("http://127.0.0.1:9/a.html");
  CRefHolder<CSession> second = StartWaitingSession("http://127.0.0.1:9/a.html");
  // Both sessions have the same address, so only the folder can tell their rows apart. It is
  // changed on the session itself and reaches the list with the refresh.
  second->m_settings.DownloadPath = Download() + "2";
  m_list->RefreshSessions(true);
  EXPECT_EQ(Cell(first->m_nId, 7), Download());
  EXPECT_EQ(Cell(second->m_nId, 7), Download() + "2");
  ASSERT_GE(Frame()->GetSize().x, 1000);
  int sum = 0;
  for (int c = 0; c < m_list->GetColumnCount(); ++c) sum += m_list->GetColumnWidth(c);
  // The columns get their widths while events are handled, hence the pumping. The last total is
  // kept in sum so that a failure can print it.
  ASSERT_TRUE(PumpUntil([&] {
    int total = 0;
    for (int c = 0; c < m_list->GetColumnCount(); ++c) total += m_list->GetColumnWidth(c);
    sum = total;
    return total == m_list->RowsWindow()->GetClientSize().x;
  })) << sum
      << " of " << m_list->RowsWindow()->GetClientSize().x;
  // A wider window widens the Item column alone.
  const int item = m_list->GetColumnWidth(0);
  const int seven = m_list->GetColumnWidth(7);
  Frame()->SetSize(Frame()->GetSize() + wxSize(200, 0));
  EXPECT_TRUE(PumpUntil([&] { return m_list->GetColumnWidth(0) == item + 200; }))
      << m_list->GetColumnWidth(0) << " after " << item;
  EXPECT_EQ(m_list->GetColumnWidth(7), seven);
}

TEST_F(ProgressDisplayTest, StateAndProgressByTheSessionsCounters) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  {
    // The queue is changed under its lock, and the block ends the lock before the list is
    // refreshed.
    CSession::Guard queue(session->m_csQueue);
    // Nine items join the one the session starts with, which makes the total of 10 expected below.
    for (int i = 0; i < 9; ++i) {
      auto* item = new CDownloadItem;
      item->m_strUrl = "http://h/" + std::to_string(i);
      session->AppendItem(item);
    }
  }
  session->m_nDownloaded = 3;
  session->m_nSkipped = 1;
  session->m_nFailed = 1;
  m_list->RefreshSessions(true);
  // The counts stand in the order downloaded, skipped, failed.
  EXPECT_EQ(Cell(session->m_nId, 3), PhaseText(0) + "  3 / 1 / 1");
  // Skipped and failed items count as dealt with: 3 + 1 + 1 = 5 of 10, which is 50 percent.
  EXPECT_EQ(Cell(session->m_nId, 4),
            FillPlaceholders(ViewText("%s of %s"), {"5", "10"}) + "  " + ProgressBar(50));
  // The check above builds its expectation with ProgressBar itself, so the characters are spelled
  // out once here: 50 percent fills five of ten blocks.
  EXPECT_EQ(ProgressBar(50), "\u2588\u2588\u2588\u2588\u2588\u2591\u2591\u2591\u2591\u2591");
  EXPECT_EQ(Cell(session->m_nId, 5), "");  // no speed while waiting
  EXPECT_EQ(Cell(session->m_nId, 6), "");  // nor a time before it starts
}

TEST_F(ProgressDisplayTest, ARunningSessionShowsItsStateSpeedElapsedTimeAndTheTitleItsCounts) {
  StartFrame();
  CRefHolder<CSession> session = StartStalledSession(m_server);
  // The list is refreshed by hand on each round instead of waiting for its timer. Only the start
  // of the cell is compared, because the counts follow the phase.
  ASSERT_TRUE(PumpUntil([&] {
    m_list->RefreshSessions(false);
    return Cell(session->m_nId, 3).rfind(PhaseText(1), 0) == 0;
  }));
  EXPECT_EQ(Cell(session->m_nId, 5).substr(Cell(session->m_nId, 5).size() - 2), "/s");
  EXPECT_NE(Cell(session->m_nId, 6), "");
  EXPECT_EQ(Cell(session->m_nId, 6).find(':'), 1u) << Cell(session->m_nId, 6);  // "0:00"
  EXPECT_EQ(Utf8(Frame()->GetTitle()), WindowTitle(1, 0, 1));
  // Makes sure that the title with counts differs from the plain one, which the comparison with
  // WindowTitle alone would not show.
  EXPECT_NE(Utf8(Frame()->GetTitle()), "Netgarner");
  EXPECT_EQ(m_list->IsRefreshTimerRunning(), true);
  // Lets the held reply finish, so the session can end; the title must then fall back to the plain
  // name at the next refresh.
  m_server.ReleaseStalls();
  ASSERT_TRUE(PumpUntil([&] { return session->m_nState.Get() == SessionClosed; },
                        std::chrono::seconds(20)));
  m_list->RefreshSessions(false);
  EXPECT_EQ(Utf8(Frame()->GetTitle()), "Netgarner");
  EXPECT_EQ(Cell(session->m_nId, 3).rfind(PhaseText(2), 0), 0u) << Cell(session->m_nId, 3);
}

TEST_F(ProgressDisplayTest, ASessionEndingWhileTheWindowIsNotActiveIsToldOnTheDesktop) {
  StartFrame();
  std::string url;
  // Runs one session from start to end and leaves its address in url for the check of the note.
  // The list must have shown the session running before the reply is released, so that the later
  // refresh meets a change from running to ended.
  auto runToTheEnd = [&](const std::string& path) {
    // A server of its own each time: a released stall stays released.
    TestServer server;
    server.Route(path, Stalled("text/html"));
    url = server.Url(path);
    CRefHolder<CSession> session = StartSession(url);
    EXPECT_TRUE(PumpUntil([&] {
      m_list->RefreshSessions(false);
      return Cell(session->m_nId, 3).rfind(PhaseText(1), 0) == 0;
    })) << path
        << ": " << Cell(session->m_nId, 3);
    server.ReleaseStalls();
    EXPECT_TRUE(PumpUntil([&] { return session->m_nState.Get() == SessionClosed; },
                          std::chrono::seconds(20)));
    m_list->RefreshSessions(false);
    // The second refresh finds nothing new: the end of a session must not be told again.
    m_list->RefreshSessions(false);
  };
  // While the window is the active one, nothing is told.
  Frame()->Raise();
  ASSERT_TRUE(PumpUntil([] { return Frame()->IsActive(); }));
  runToTheEnd("/first.html");
  EXPECT_TRUE(m_services.notes.empty());
  // Another window active: the end is told once.
  wxFrame* other = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(100, 100), wxSize(200, 100));
  other->Show();
  other->Raise();
  ASSERT_TRUE(PumpUntil([] { return !Frame()->IsActive(); })) << "the frame stayed active";
  runToTheEnd("/stall.html");
  other->Destroy();
  // Still one note after two sessions: the first ended unseen by the desktop, and the second was
  // told once despite two refreshes.
  ASSERT_EQ(m_services.notes.size(), 1u);
  EXPECT_NE(m_services.notes[0].find(url), std::string::npos) << m_services.notes[0];
}

TEST_F(ProgressDisplayTest, ClickingAHeadingSortsTheSessionList) {
  StartFrame();
  CRefHolder<CSession> c = StartWaitingSession("http://127.0.0.1:9/c.html");
  CRefHolder<CSession> a = StartWaitingSession("http://127.0.0.1:9/a.html");
  CRefHolder<CSession> b = StartWaitingSession("http://127.0.0.1:9/b.html");
  Settle();
  auto order = [&] {
    std::string names;
    for (long r = 0; r < m_list->GetItemCount(); ++r)
      names += Utf8(m_list->GetItemText(r, 0)).substr(19, 1);
    return names;
  };
  ASSERT_EQ(order(), "bac");  // newest on top
  // A click on the heading, between the list's top and its rows; apart from the last one, so
  // that two clicks never make a double click.
  FocusPane(m_list);
  // Clicks 20 pixels into the heading of the given column, found by adding the widths of the
  // columns before it; for column 2 those are columns 0 and 1. The height is halfway between the
  // top of the list and the top of its rows.
  auto clickHeading = [&](int column) {
    wxMilliSleep(700);
    const wxRect list = m_list->GetScreenRect();
    const int rowsTop = m_list->RowsWindow()->GetScreenPosition().y;
    int x = list.x + 20;
    for (int c = 0; c < column; ++c) x += m_list->GetColumnWidth(c);
    // Worked out before the click: the current sort column turns its direction round, another
    // column starts ascending.
    const bool ascending = m_list->GetSortColumn() == column ? !m_list->IsSortAscending() : true;
    Click(wxPoint(x, (list.y + rowsTop) / 2));
    ASSERT_TRUE(PumpUntil([&] {
      return m_list->GetSortColumn() == column && m_list->IsSortAscending() == ascending;
    })) << "the heading of column "
        << column << " was not clicked";
    Pump();
  };
  clickHeading(0);
  EXPECT_EQ(order(), "abc");
  // b was started last and so was the selected one; it has moved from the first row to the second.
  EXPECT_EQ(m_list->GetSelectedSessionId(), b->m_nId);  // the selection stays with its session
  clickHeading(0);
  EXPECT_EQ(order(), "cba");
  // A new session takes its place in the order.
  CRefHolder<CSession> d = StartWaitingSession("http://127.0.0.1:9/d.html");
  Settle();
  // The order is descending at this point, so d goes to the top by its name and not because it is
  // the newest.
  EXPECT_EQ(order(), "dcba");
  EXPECT_EQ(m_list->GetSelectedSessionId(), d->m_nId);
  // By bytes.
  a->m_nBytes = 500;
  b->m_nBytes = 100;
  clickHeading(2);
  // The byte counts were set on the sessions directly, and the refresh brings them into the sorted
  // list.
  m_list->RefreshSessions(true);
  // Sessions c and d have received nothing and may stand in either order in the first two rows.
  // Only the last two are compared: b with 100 bytes before a with 500.
  EXPECT_EQ(order().substr(2), "ba");
}

TEST_F(ProgressDisplayTest, StatusModeShowsTheAnnouncedSizePercentAndSpeed) {
  StartFrame();
  // The reply announces 8192 bytes, sends 3000 and then holds, so the figures below stand still
  // while they are read.
  m_server.Route("/stall.html", Stalled("text/html", 8192, 3000));
  CRefHolder<CSession> session = StartSession(m_server.Url("/stall.html"));
  ASSERT_TRUE(PumpUntil([&] { return m_server.Stalled() == 1; }));
  RunCommand(ID_VIEW_STATUS);
  CDownloadItem* item = nullptr;
  {
    // Only the lookup in the queue needs the lock; the counters are read through Get afterwards.
    CSession::Guard queue(session->m_csQueue);
    item = session->m_queue.at(0);
  }
  ASSERT_TRUE(PumpUntil([&] { return item->m_nBytes.Get() == 3000; }));
  EXPECT_EQ(item->m_nLength.Get(), 8192);
  m_log->RefreshView();
  ASSERT_EQ(m_log->GetItemCount(), 1);
  EXPECT_EQ(Utf8(m_log->OnGetItemText(0, 1)),
            FillPlaceholders(ViewText("of %s"), {FormatByteSize(8192)}));
  // 3000 of 8192 bytes is 36.6 percent, shown without rounding up.
  EXPECT_EQ(Utf8(m_log->OnGetItemText(0, 2)), "36%");
  // A transfer that stands still shows a speed of zero rather than an empty cell.
  EXPECT_EQ(Utf8(m_log->OnGetItemText(0, 3)), FormatByteSize(0) + "/s");
  m_server.ReleaseStalls();
}

TEST_F(ProgressDisplayTest, FilesModeShowsStateSizeAndFileAndADoubleClickOpensOnlyADownload) {
  StartFrame();
  // The page refers to one picture, so the session ends with two entries: the page in row 0 and
  // the picture in row 1.
  m_server.Route("/index.html", Reply::Text("<html><body><img src=a.jpg></body></html>"));
  m_server.Route("/a.jpg", Reply{.headers = {{"Content-Type", "image/jpeg"}},
                                 .body = std::string(20000, 'y')});
  RunCommand(ID_VIEW_FILES);
  CRefHolder<CSession> session = StartSession(m_server.Url("/index.html"));
  ASSERT_TRUE(PumpUntil([&] { return session->m_nState.Get() == SessionClosed; },
                        std::chrono::seconds(20)));
  m_log->ReloadView();
  ASSERT_EQ(m_log->GetItemCount(), 2);
  std::string local;
  {
    // The path is copied under the lock and turned into the desktop's form, the one in which an
    // opened file is recorded.
    CSession::Guard queue(session->m_csQueue);
    local = PathToUtf8(ToNativePath(session->m_queue.at(1)->m_strLocalFile));
  }
  ASSERT_FALSE(local.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(local)) << local;
  EXPECT_EQ(Utf8(m_log->OnGetItemText(1, 0)), m_server.Url("/a.jpg"));
  EXPECT_EQ(Utf8(m_log->OnGetItemText(1, 1)), ItemStateText(ItemDone));
  EXPECT_EQ(Utf8(m_log->OnGetItemText(1, 2)), FormatByteSize(20000));
  // Shown below the download folder, which the session list shows.
  EXPECT_EQ(Utf8(m_log->OnGetItemText(1, 3)),
            PathToUtf8(std::filesystem::path(local).lexically_relative(Download())));

  FocusPane(m_log);
  // Double-clicks 60 pixels into the row at half its height. The move is handled first, and Pump
  // and Settle afterwards give an opening time to be recorded before the caller looks.
  auto doubleClick = [&](long row) {
    wxRect r;
    ASSERT_TRUE(m_log->GetItemRect(row, r));
    wxUIActionSimulator sim;
    sim.MouseMove(m_log->ClientToScreen(wxPoint(r.x + 60, r.y + r.height / 2)));
    Pump();
    sim.MouseDblClick();
    Pump();
    Settle();
  };
  doubleClick(1);
  ASSERT_TRUE(PumpUntil([&] { return !m_services.opened.empty(); }));
  EXPECT_EQ(m_services.opened, (std::vector<std::string>{local}));

  // A file outside the download folder is never handed to the desktop.
  const std::filesystem::path outside = m_sandbox.Path() / "outside.jpg";
  // The file really exists, so a refusal to open it cannot come from a missing file.
  std::ofstream(outside) << "x";
  {
    CSession::Guard queue(session->m_csQueue);
    // This path begins with the download folder as text but leads out of it through "..", so
    // comparing the beginnings would let it pass.
    session->m_queue.at(1)->m_strLocalFile = Download() + "/../outside.jpg";
  }
  doubleClick(1);
  {
    CSession::Guard queue(session->m_csQueue);
    // The same file once more, now by its plain absolute path.
    session->m_queue.at(1)->m_strLocalFile = outside.string();
  }
  doubleClick(1);
  // The count is still that of the first double click, so neither form of the outside path was
  // handed over.
  EXPECT_EQ(m_services.opened.size(), 1u);
}

}  // namespace
