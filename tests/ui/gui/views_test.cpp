// The two views on the real frame and document: the session list (rows by session id, new rows
// on top and selected, removal, Delete, the stored column widths, the context menu, double
// clicks, the order of the selection events, what the document tells its other views) and the
// virtual log view in its three modes (rows, texts and icons, the cache, the selection mark), with
// the state icons they draw.
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/states.h"
#include "frame_fixture.h"
#include "settings/messages.h"
#include "ui/number_format.h"
#include "ui/progress_rules.h"
#include "ui/state_icons.h"
#include "ui/view.h"
#include "ui/view_rows.h"

namespace {

std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// A view the document holds beside the frame's two: it keeps what it is told, and by whom.
struct RecordingView : CView {
  void OnUpdate(CView* sender, ViewHint hint) override { told.emplace_back(sender, hint); }
  std::vector<std::pair<CView*, ViewHint>> told;
};

class ViewsTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SetProfile("Settings", "Window", "20,20,900,600");
    SetProfile("Settings", "SplitterHeight", "200");
  }
  void StartFrame() {
    Start();
    m_list = Frame()->GetSessionView();
    m_log = Frame()->GetLogView();
  }

  // Appends entries to a session that has no worker (a waiting one).
  static void AddEntries(CSession& session, int count, ItemState state, const std::string& prefix,
                         bool bFile = true, uint64_t bytes = 0) {
    CSession::Guard queue(session.m_csQueue);
    for (int i = 0; i < count; ++i) {
      auto* item = new CDownloadItem;
      item->m_strUrl = prefix + std::to_string(i) + ".jpg";
      item->m_bFile = bFile;
      item->m_nState = state;
      item->m_nBytes = bytes;
      session.AppendItem(item);
    }
  }
  static CDownloadItem& Entry(CSession& session, size_t i) {
    CSession::Guard queue(session.m_csQueue);
    return *session.m_queue.at(i);
  }

  // What the log view shows for a row (its text and icon as the control asks for them).
  std::string RowText(long row) const { return Utf8(m_log->OnGetItemText(row, 0)); }
  int RowIcon(long row) const { return m_log->OnGetItemImage(row); }

  // Draws the log view now: the control fills its cache and asks for the rows on screen.
  void Paint(CLogView* log) const {
    Pump();
    const int texts = log->GetCalls().texts;
    log->Refresh();
    log->Update();
    if (log->GetItemCount() > 0) PumpUntil([&] { return log->GetCalls().texts > texts; });
    Pump();
  }

  // The screen point of a row of the session list (at its text), or below the last row.
  wxPoint RowPoint(long row) const {
    wxRect r;
    EXPECT_TRUE(m_list->GetItemRect(row, r));
    return m_list->ClientToScreen(wxPoint(r.x + 40, r.y + r.height / 2));
  }
  wxPoint BelowTheRows() const {
    wxRect r;
    EXPECT_TRUE(m_list->GetItemRect(m_list->GetItemCount() - 1, r));
    return m_list->ClientToScreen(wxPoint(r.x + 40, r.GetBottom() + 40));
  }
  TestServer m_server;
  CSessionView* m_list = nullptr;
  CLogView* m_log = nullptr;
};

// ---- the state icons ----

TEST_F(ViewsTest, EveryViewDrawsTheTwentyThreeStateIconsOfItsOwn) {
  StartFrame();
  for (wxListCtrl* list : {static_cast<wxListCtrl*>(m_list), static_cast<wxListCtrl*>(m_log)}) {
    wxImageList* images = list->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->GetImageCount(), kStateIconCount);
    EXPECT_EQ(images->GetSize(), wxSize(16, 16));  // the test display is not scaled
  }
  EXPECT_NE(m_list->GetImageList(wxIMAGE_LIST_SMALL), m_log->GetImageList(wxIMAGE_LIST_SMALL));

  wxImageList* images = m_log->GetImageList(wxIMAGE_LIST_SMALL);
  std::vector<std::vector<unsigned char>> pictures;
  for (int32_t i = 0; i < kStateIconCount; ++i) {
    const wxImage image = images->GetBitmap(i).ConvertToImage();
    ASSERT_TRUE(image.IsOk()) << i;
    int opaque = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
      for (int x = 0; x < image.GetWidth(); ++x) opaque += image.IsTransparent(x, y) ? 0 : 1;
    }
    if (StateIconName(i)) {
      EXPECT_GT(opaque, 40) << "position " << i << " has hardly a picture";
      const unsigned char* rgb = image.GetData();
      std::vector<unsigned char> pixels(rgb, rgb + image.GetWidth() * image.GetHeight() * 3);
      if (image.HasAlpha()) {
        const unsigned char* a = image.GetAlpha();
        pixels.insert(pixels.end(), a, a + image.GetWidth() * image.GetHeight());
      }
      pictures.push_back(pixels);
    } else {
      EXPECT_EQ(opaque, 0) << "position " << i << " is never shown and stays empty";
    }
  }
  // Fourteen pictures, no two alike.
  EXPECT_EQ(std::set<std::vector<unsigned char>>(pictures.begin(), pictures.end()).size(), 14u);

  // The log view's one column follows the pane's width, 30 pixels short of it.
  EXPECT_EQ(m_log->GetColumnCount(), 1);
  const int width = m_log->GetClientSize().x;
  Frame()->SetSize(Frame()->GetSize() + wxSize(100, 0));
  EXPECT_TRUE(PumpUntil([&] {
    return m_log->GetClientSize().x != width &&
           m_log->GetColumnWidth(0) == m_log->GetClientSize().x - 30;
  })) << m_log->GetColumnWidth(0)
      << " " << m_log->GetClientSize().x;

  // A move to a display of another scale builds each view's list again.
  for (wxListCtrl* list : {static_cast<wxListCtrl*>(m_list), static_cast<wxListCtrl*>(m_log)}) {
    wxImageList* old = list->GetImageList(wxIMAGE_LIST_SMALL);
    wxDPIChangedEvent moved(wxSize(96, 96), wxSize(96, 96));
    moved.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(moved);
    ASSERT_NE(list->GetImageList(wxIMAGE_LIST_SMALL), nullptr);
    EXPECT_NE(list->GetImageList(wxIMAGE_LIST_SMALL), old);
    EXPECT_EQ(list->GetImageList(wxIMAGE_LIST_SMALL)->GetImageCount(), kStateIconCount);
  }
}

// ---- the session list ----

TEST_F(ViewsTest, ANewSessionComesOnTopSelectedAndTheLogViewShowsIt) {
  StartFrame();
  RunCommand(ID_VIEW_FILES);
  CRefHolder<CSession> first = StartWaitingSession("http://127.0.0.1:9/first.html");
  EXPECT_EQ(m_list->GetSelectedSessionId(), first->m_nId);
  CRefHolder<CSession> second = StartWaitingSession("http://127.0.0.1:9/second.html");
  Settle();

  ASSERT_EQ(m_list->GetItemCount(), 2);
  EXPECT_EQ(m_list->FindSessionRow(second->m_nId), 0);
  EXPECT_EQ(m_list->FindSessionRow(first->m_nId), 1);
  EXPECT_EQ(m_list->GetSelectedSessionId(), second->m_nId);
  EXPECT_EQ(m_list->GetSelectedItemCount(), 1);
  EXPECT_EQ(Doc().GetCurrentSession(), second.Get());
  // The row: start URL, "processed / queued", bytes; the waiting icon.
  EXPECT_EQ(Utf8(m_list->GetItemText(0, 0)), "http://127.0.0.1:9/second.html");
  EXPECT_EQ(Utf8(m_list->GetItemText(0, 1)), "0 / 1");
  EXPECT_EQ(Utf8(m_list->GetItemText(0, 2)), FormatByteSize(0));
  wxListItem item;
  item.SetId(0);
  item.SetMask(wxLIST_MASK_IMAGE);
  ASSERT_TRUE(m_list->GetItem(item));
  EXPECT_EQ(item.GetImage(), IconWaiting);
  // The log view holds the second session's queue, and the status bar its target folder.
  ASSERT_EQ(m_log->GetItemCount(), 1);
  EXPECT_EQ(RowText(0), "http://127.0.0.1:9/second.html");
  EXPECT_EQ(Utf8(Frame()->GetStatusBar()->GetStatusText(0)), second->m_settings.DownloadPath.Get());
  // The run's totals are in pane 2 (without the tab, which GTK's pane would show).
  EXPECT_EQ(Utf8(Frame()->GetStatusBar()->GetStatusText(2)),
            InLanguage("Downloaded files: 0,  0 bytes", "Hentede filer: 0,  0 byte"));
  // Once refreshed while shown, the list refreshes itself every second.
  EXPECT_TRUE(m_list->IsRefreshTimerRunning());
}

TEST_F(ViewsTest, SessionsTheSchedulerRemovedLoseTheirRowsInOneRefresh) {
  StartFrame();
  CRefHolder<CSession> a = StartWaitingSession("http://127.0.0.1:9/a.html");
  CRefHolder<CSession> b = StartWaitingSession("http://127.0.0.1:9/b.html");
  CRefHolder<CSession> c = StartWaitingSession("http://127.0.0.1:9/c.html");
  Settle();
  ASSERT_EQ(m_list->GetItemCount(), 3);
  // Two removed between refreshes: stopped while waiting, the scheduler's sweep takes them.
  a->m_bStop = true;
  c->m_bStop = true;
  Doc().m_manager.Tick();
  ASSERT_EQ(Doc().m_manager.Find(a->m_nId), nullptr);
  ASSERT_EQ(Doc().m_manager.Find(c->m_nId), nullptr);
  m_list->RefreshSessions(false);
  ASSERT_EQ(m_list->GetItemCount(), 1);
  EXPECT_EQ(m_list->FindSessionRow(b->m_nId), 0);
  EXPECT_EQ(Utf8(m_list->GetItemText(0, 0)), "http://127.0.0.1:9/b.html");
}

TEST_F(ViewsTest, DeleteStopsARunningSessionWithoutAQuestionAndItsRowGoes) {
  BoxAnswerer boxes(wxID_YES);
  StartFrame();
  m_server.Route("/stall.html", Stalled("text/html"));
  CRefHolder<CSession> session = StartSession(m_server.Url("/stall.html"));
  ASSERT_TRUE(PumpUntil([&] { return m_server.Stalled() == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return m_list->GetSelectedSessionId() == session->m_nId; }));
  ASSERT_EQ(session->m_nState.Get(), SessionRunning);
  FocusPane(m_list);
  RunCommand(ID_EDIT_DELETE);
  EXPECT_TRUE(session->m_bStop.Get());
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(PumpUntil([&] { return m_list->FindSessionRow(session->m_nId) < 0; }));
  EXPECT_EQ(session->m_nState.Get(), SessionRemoving);  // stopped, ended and removed
  EXPECT_EQ(Doc().m_manager.Find(session->m_nId), nullptr);
  EXPECT_EQ(m_list->GetItemCount(), 0);
}

TEST_F(ViewsTest, DeletingTheSelectedSessionSelectsAnotherAndShowsItsFolder) {
  StartFrame();
  CRefHolder<CSession> a = StartWaitingSession("http://127.0.0.1:9/a.html");
  a->m_settings.DownloadPath = "/srv/a-folder";
  CRefHolder<CSession> b = StartWaitingSession("http://127.0.0.1:9/b.html");
  b->m_settings.DownloadPath = "/srv/b-folder";
  Settle();
  ASSERT_EQ(m_list->GetSelectedSessionId(), b->m_nId);
  auto pane0 = [] { return Utf8(Frame()->GetStatusBar()->GetStatusText(0)); };
  RunCommand(ID_EDIT_DELETE);
  ASSERT_TRUE(PumpUntil([&] { return m_list->FindSessionRow(b->m_nId) < 0; }));
  EXPECT_EQ(m_list->GetSelectedSessionId(), a->m_nId);
  EXPECT_EQ(Doc().GetCurrentSession(), a.Get());
  EXPECT_EQ(pane0(), "/srv/a-folder");
  RunCommand(ID_EDIT_DELETE);
  ASSERT_TRUE(PumpUntil([&] { return m_list->GetItemCount() == 0; }));
  EXPECT_EQ(Doc().GetCurrentSession(), nullptr);
  EXPECT_EQ(pane0(), "");
}

TEST_F(ViewsTest, ColumnWidthsComeBackAtTheNextStart) {
  // The three widths of old still read; the columns they do not name take their defaults.
  SetProfile("Settings", "Columns", "120,80,90");
  StartFrame();
  EXPECT_EQ(m_list->GetColumnCount(), static_cast<int>(kSessionColumnCount));
  EXPECT_EQ(m_list->GetColumnWidth(1), 80);
  EXPECT_EQ(m_list->GetColumnWidth(2), 90);
  for (size_t c = 3; c < kSessionColumnCount; ++c)
    EXPECT_EQ(m_list->GetColumnWidth(static_cast<int>(c)), kSessionColumnDefaults[c]) << c;
  m_list->SetColumnWidth(1, 66);
  m_list->SetColumnWidth(6, 77);
  ASSERT_TRUE(CloseAndEnd());
  // From then on every column's width is stored.
  const std::vector<int32_t> stored = ParseColumnWidths(Stored("Settings", "Columns"));
  EXPECT_EQ(stored[1], 66);
  EXPECT_EQ(stored[2], 90);
  EXPECT_EQ(stored[6], 77);
  const std::string columns = Stored("Settings", "Columns");
  EXPECT_EQ(std::count(columns.begin(), columns.end(), ','),
            static_cast<long>(kSessionColumnCount) - 1)
      << columns;

  StartFrame();
  EXPECT_EQ(m_list->GetColumnWidth(1), 66);
  EXPECT_EQ(m_list->GetColumnWidth(6), 77);
  ASSERT_TRUE(CloseAndEnd());

  // A value that does not give three integers gives the defaults, each at least as wide as
  // its heading in this font.
  SetProfile("Settings", "Columns", "120,80");
  StartFrame();
  EXPECT_EQ(m_list->GetColumnWidth(1), 100);
  EXPECT_GE(m_list->GetColumnWidth(2), 100);
  EXPECT_GT(
      m_list->GetColumnWidth(2),
      m_list->GetTextExtent(wxString::FromUTF8(InLanguage("Bytes Downloaded", "Hentede byte"))).x);
  // The headings of old and their alignments.
  const char* headings[] = {InLanguage("Item", "Emne"), InLanguage("Files", "Filer"),
                            InLanguage("Bytes Downloaded", "Hentede byte")};
  const wxListColumnFormat formats[] = {wxLIST_FORMAT_LEFT, wxLIST_FORMAT_CENTRE,
                                        wxLIST_FORMAT_CENTRE};
  for (int c = 0; c < 3; ++c) {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
    ASSERT_TRUE(m_list->GetColumn(c, column));
    EXPECT_EQ(Utf8(column.GetText()), headings[c]);
    EXPECT_EQ(column.GetAlign(), formats[c]) << c;
  }
}

TEST_F(ViewsTest, OneRightPressOnARowPopsTheEditMenuOnceAndWithoutASelectionNothing) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  Settle();
  int opened = 0, closed = 0;
  std::vector<int> items;
  Frame()->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
    ++opened;
    if (wxMenu* menu = e.GetMenu()) {
      for (wxMenuItem* item : menu->GetMenuItems()) items.push_back(item->GetId());
    }
    // Closed as a user would, once it is up.
    Frame()->CallAfter([] { wxUIActionSimulator().Char(WXK_ESCAPE); });
    e.Skip();
  });
  Frame()->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& e) {
    ++closed;
    e.Skip();
  });

  int events = 0;
  m_list->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent& e) {
    ++events;
    e.Skip();
  });
  // No selection: a right click shows nothing.
  m_list->SelectSessionForTest(-1);
  FocusPane(m_log);
  Click(BelowTheRows(), wxMOUSE_BTN_RIGHT);
  Settle();
  Settle();
  EXPECT_EQ(m_list->GetCalls().contextMenus, 0);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(events, 1);

  // A right press on the row selects it and pops the Edit popup once, with the list active.
  Click(RowPoint(0), wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return closed > 0; })) << "no menu came up";
  Settle();
  Settle();
  EXPECT_EQ(m_list->GetCalls().contextMenus, 1);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(m_list->GetSelectedSessionId(), session->m_nId);
  EXPECT_EQ(Frame()->GetActiveView(), m_list);
  const std::vector<int> edit = {WxId(ID_EDIT_DELETE),  WxId(ID_EDIT_RESUME),
                                 WxId(ID_EDIT_REFRESH), wxID_SEPARATOR,
                                 WxId(ID_EDIT_BROWSE),  WxId(ID_EDIT_PROPERTIES)};
  EXPECT_EQ(items, edit);

  // The generic list may deliver one right press as two context-menu events (the rows window's
  // own and the list's); however many come before the menu is up, it is popped once.
  const wxPoint at = RowPoint(0);
  for (int i = 0; i < 2; ++i) {
    wxContextMenuEvent press(wxEVT_CONTEXT_MENU, m_list->GetId(), at);
    press.SetEventObject(m_list);
    m_list->GetEventHandler()->ProcessEvent(press);
  }
  ASSERT_TRUE(PumpUntil([&] { return closed > 1; })) << "no menu came up";
  Settle();
  Settle();
  EXPECT_EQ(m_list->GetCalls().contextMenus, 2);
  EXPECT_EQ(opened, 2);
}

TEST_F(ViewsTest, EveryDoubleClickOnARowOrBelowTheRowsRunsThePropertiesOnce) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  Settle();
  // A sheet that opens is counted and cancelled at once.
  int sheets = 0;
  BoxAnswerer hook(wxID_CANCEL);
  hook.onDialog = [&](wxDialog* dialog) {
    ++sheets;
    wxTheApp->CallAfter([dialog] { dialog->EndModal(wxID_CANCEL); });
  };
  const bool sheetsExist = UpdateState(ID_EDIT_PROPERTIES).first;
  wxUIActionSimulator sim;
  FocusPane(m_list);
  sim.MouseMove(RowPoint(0));
  Pump();
  sim.MouseDblClick();
  ASSERT_TRUE(PumpUntil([&] { return m_list->GetCalls().properties == 1; }));
  Settle();
  EXPECT_EQ(sheets, sheetsExist ? 1 : 0);
  // Below the rows the list sends no event of its own, and its first click takes the selection
  // away (the generic list's rule), so the command runs once and finds no session to show.
  sim.MouseMove(BelowTheRows());
  Pump();
  sim.MouseDblClick();
  ASSERT_TRUE(PumpUntil([&] { return m_list->GetCalls().properties == 2; }));
  Settle();
  Settle();
  EXPECT_EQ(m_list->GetCalls().properties, 2);
  const bool stillSelected = m_list->GetSelectedItemCount() > 0;
  EXPECT_EQ(sheets, sheetsExist ? (stillSelected ? 2 : 1) : 0);
}

TEST_F(ViewsTest, ClickingFromOneRowToAnotherLeavesTheSecondSessionsLogShown) {
  StartFrame();
  RunCommand(ID_VIEW_FILES);
  CRefHolder<CSession> a = StartWaitingSession("http://127.0.0.1:9/a.html");
  CRefHolder<CSession> b = StartWaitingSession("http://127.0.0.1:9/b.html");
  Settle();
  std::vector<std::string> events;
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [&](wxListEvent& e) {
    events.push_back("select " + std::to_string(e.GetData()));
    e.Skip();
  });
  m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [&](wxListEvent& e) {
    events.push_back("deselect " + std::to_string(e.GetData()));
    e.Skip();
  });
  const std::string idA = std::to_string(a->m_nId), idB = std::to_string(b->m_nId);
  FocusPane(m_list);

  // b (row 0) is selected; a click on a's row (1), then one on b's.
  Click(RowPoint(1));
  ASSERT_TRUE(PumpUntil([&] { return m_list->GetSelectedSessionId() == a->m_nId; }));
  Settle();
  EXPECT_EQ(RowText(0), "http://127.0.0.1:9/a.html");
  Click(RowPoint(0));
  ASSERT_TRUE(PumpUntil([&] { return m_list->GetSelectedSessionId() == b->m_nId; }));
  Settle();
  EXPECT_EQ(m_log->GetItemCount(), 1);
  EXPECT_EQ(RowText(0), "http://127.0.0.1:9/b.html");
  EXPECT_EQ(Utf8(Frame()->GetStatusBar()->GetStatusText(0)), b->m_settings.DownloadPath.Get());
  // The old row's deselection comes first: the selection's reload is the last word.
  EXPECT_EQ(events, (std::vector<std::string>{"deselect " + idB, "select " + idA, "deselect " + idA,
                                              "select " + idB}));

  // The same order when the program selects a row.
  events.clear();
  ASSERT_TRUE(m_list->SelectSessionForTest(a->m_nId));
  EXPECT_EQ(events, (std::vector<std::string>{"deselect " + idB, "select " + idA}));
  EXPECT_EQ(RowText(0), "http://127.0.0.1:9/a.html");
  // Losing the selection empties the log view and the folder pane.
  m_list->SelectSessionForTest(-1);
  EXPECT_EQ(m_log->GetItemCount(), 0);
  EXPECT_EQ(Utf8(Frame()->GetStatusBar()->GetStatusText(0)), "");
}

TEST_F(ViewsTest, TheDocumentTellsItsOtherViewsWhichSessionIsCurrent) {
  StartFrame();
  CRefHolder<CSession> a = StartWaitingSession("http://127.0.0.1:9/a.html");
  CRefHolder<CSession> b = StartWaitingSession("http://127.0.0.1:9/b.html");
  Settle();
  RecordingView other;
  Doc().AddView(other);
  using Told = std::vector<std::pair<CView*, ViewHint>>;

  // The list's selection is the document's current session; the list tells the others.
  ASSERT_TRUE(m_list->SelectSessionForTest(a->m_nId));
  EXPECT_EQ(Doc().GetCurrentSession(), a.Get());
  EXPECT_EQ(other.told,
            (Told{{m_list, ViewHint::NoCurrentSession}, {m_list, ViewHint::CurrentSession}}));
  m_list->SelectSessionForTest(-1);
  EXPECT_EQ(Doc().GetCurrentSession(), nullptr);
  EXPECT_EQ(other.told.size(), 3u);
  EXPECT_EQ(other.told.back(),
            std::make_pair(static_cast<CView*>(m_list), ViewHint::NoCurrentSession));

  // A view that has gone hears nothing more.
  Doc().RemoveView(other);
  ASSERT_TRUE(m_list->SelectSessionForTest(b->m_nId));
  EXPECT_EQ(other.told.size(), 3u);
  EXPECT_EQ(Doc().GetCurrentSession(), b.Get());

  // The document outlives the frame: once it has closed, no view names a current session.
  Frame()->Close(true);
  ASSERT_TRUE(PumpUntil([] { return Frame() == nullptr; }));
  EXPECT_EQ(Doc().GetCurrentSession(), nullptr);
}

// ---- the log view ----

TEST_F(ViewsTest, LogsModeShowsTheRecordsNewestFirstAndANewOneOnTop) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  for (const char* url : {"http://h.example/1.jpg", "http://h.example/2.jpg"}) {
    session->Log(LogInfo, IDS_FILE_DOWNLOADED, url);
  }
  session->Log(LogError, IDS_FILE_NOT_FOUND, "http://h.example/3.jpg");
  Settle();  // each record posted WM_APP_QUEUECHANGED for the session
  ASSERT_EQ(m_log->GetItemCount(), 3);
  const std::vector<LogRecord> records = session->LogSnapshot();
  Paint(m_log);
  for (long r = 0; r < 3; ++r) {
    EXPECT_EQ(RowText(r), LogRowText(records[2 - r])) << r;
    EXPECT_EQ(RowIcon(r), IconLogLine) << r;
  }
  EXPECT_NE(RowText(0).find(InLanguage("File http://h.example/3.jpg was not found.",
                                       "Filen http://h.example/3.jpg blev ikke fundet.")),
            std::string::npos);
  EXPECT_NE(RowText(2).find(InLanguage("File /1.jpg has been successfully downloaded.",
                                       "Filen /1.jpg er hentet.")),
            std::string::npos);

  session->Log(LogInfo, IDS_FILE_DOWNLOADED, "http://h.example/4.jpg");
  Settle();
  ASSERT_EQ(m_log->GetItemCount(), 4);
  Paint(m_log);
  EXPECT_NE(RowText(0).find(InLanguage("File /4.jpg has been", "Filen /4.jpg er")),
            std::string::npos)
      << RowText(0);
  EXPECT_EQ(RowText(3), LogRowText(records[0]));
}

TEST_F(ViewsTest, StatusModeShowsTheTransfersInProgressWithTheirByteCounts) {
  StartFrame();
  // A session without a worker whose entries the test moves by hand: two receiving, one waiting.
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  AddEntries(*session, 1, ItemReceiving, "http://h/file", true, 1234567);
  AddEntries(*session, 1, ItemWaiting, "http://h/waiting");
  AddEntries(*session, 1, ItemReceiving, "http://h/page", false, 89);
  RunCommand(ID_VIEW_STATUS);
  ASSERT_EQ(m_log->GetItemCount(), 2);
  Paint(m_log);
  const std::string& sep = UserGroupSeparator();
  EXPECT_EQ(RowText(0),
            " http://h/file0.jpg   (1" + sep + "234" + sep +
                (std::string("567") + InLanguage(" bytes downloaded)", " byte hentet)")));
  EXPECT_EQ(RowIcon(0), IconFileReceiving);
  EXPECT_EQ(RowText(1), (std::string(" http://h/page0.jpg   (89") +
                         InLanguage(" bytes downloaded)", " byte hentet)")));
  EXPECT_EQ(RowIcon(1), IconPageReceiving);

  // The tick redraws the transfers: the counts move, a finished one goes.
  Entry(*session, 3).m_nBytes = 1000;
  Entry(*session, 1).m_nState = ItemDone;
  Frame()->Tick();
  ASSERT_EQ(m_log->GetItemCount(), 1);
  Paint(m_log);
  EXPECT_EQ(RowText(0),
            " http://h/page0.jpg   (1" + sep +
                (std::string("000") + InLanguage(" bytes downloaded)", " byte hentet)")));
}

TEST_F(ViewsTest, StatusModeShowsARealStalledTransfer) {
  StartFrame();
  // The first block is read whole (2047 bytes), then what came before the stall.
  m_server.Route("/stall.html", Stalled("text/html", 8192, 3000));
  CRefHolder<CSession> session = StartSession(m_server.Url("/stall.html"));
  ASSERT_TRUE(PumpUntil([&] { return m_server.Stalled() == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return Entry(*session, 0).m_nBytes.Get() == 3000; }));
  RunCommand(ID_VIEW_STATUS);
  ASSERT_EQ(m_log->GetItemCount(), 1);
  Paint(m_log);
  EXPECT_EQ(RowText(0), " " + m_server.Url("/stall.html") + "   (" + FormatCount(3000) +
                            (std::string("") + InLanguage(" bytes downloaded)", " byte hentet)")));
  EXPECT_EQ(RowIcon(0), IconPageReceiving);
}

TEST_F(ViewsTest, FilesModeChangesAnEntrysIconWhenItIsReceived) {
  StartFrame();
  m_server.Route("/index.html",
                 Reply::Text("<html><body><img src=a.jpg><img src=b.jpg></body></html>"));
  // Large enough for the size filter (10 KB); held after the first block.
  m_server.Route("/a.jpg", Stalled("image/jpeg", 20000, 3000));
  Reply slow{.headers = {{"Content-Type", "image/jpeg"}}, .body = std::string(20000, 'y')};
  slow.paceBytes = 1000;
  slow.paceDelay = std::chrono::milliseconds(250);
  m_server.Route("/b.jpg", slow);
  RunCommand(ID_VIEW_FILES);
  CRefHolder<CSession> session = StartSession(m_server.Url("/index.html"));
  ASSERT_TRUE(PumpUntil([&] { return m_server.Stalled() == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return m_log->GetItemCount() == 3; }));
  Settle();
  Paint(m_log);
  EXPECT_EQ(RowText(1), m_server.Url("/a.jpg"));
  EXPECT_EQ(RowIcon(0), IconDone);
  EXPECT_EQ(RowIcon(1), IconRunning);  // receiving
  EXPECT_EQ(RowIcon(2), IconWaiting);
  EXPECT_EQ(Entry(*session, 2).m_nIconIndex.Get(), IconWaiting);

  // a goes on and is done; b is received, slowly.
  m_server.ReleaseStalls();
  ASSERT_TRUE(PumpUntil([&] { return Entry(*session, 2).m_nState.Get() == ItemReceiving; }));
  PostToFrame(WM_APP_QUEUECHANGED, static_cast<uintptr_t>(session->m_nId), 0);
  Settle();
  EXPECT_EQ(Entry(*session, 2).m_nIconIndex.Get(), IconRunning);
  Paint(m_log);
  EXPECT_EQ(RowIcon(1), IconDone);
  EXPECT_EQ(RowIcon(2), IconRunning);
  EXPECT_EQ(m_log->GetCurrentItem(), 1);  // "Goto Current": the last active row below n - 1
}

TEST_F(ViewsTest, AMarkPastTheNewRowsSelectsNothing) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  AddEntries(*session, 50, ItemWaiting, "http://h/f");
  for (int i = 0; i < 3; ++i)
    session->Log(LogInfo, IDS_FILE_NOT_FOUND, "http://h/" + std::to_string(i));
  RunCommand(ID_VIEW_FILES);
  m_log->SetItemState(40, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  ASSERT_EQ(m_log->GetSelectionMark(), 40);
  RunCommand(ID_VIEW_LOGS);  // a library assertion here fails the test
  EXPECT_EQ(m_log->GetItemCount(), 3);
  EXPECT_EQ(m_log->GetSelectedItemCount(), 0);
}

TEST_F(ViewsTest, WithoutASelectedSessionEveryModeIsEmpty) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  session->Log(LogInfo, IDS_SESSION_STARTED, "");
  Settle();
  m_list->SelectSessionForTest(-1);
  for (int32_t mode : {ID_VIEW_LOGS, ID_VIEW_STATUS, ID_VIEW_FILES}) {
    RunCommand(mode);
    EXPECT_EQ(m_log->GetItemCount(), 0) << mode;
    EXPECT_EQ(RowText(0), "") << mode;
    EXPECT_EQ(RowIcon(0), -1) << mode;
  }
}

TEST_F(ViewsTest, AFilesViewOfFiftyThousandEntriesFormatsOnlyTheRowsOnScreen) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  AddEntries(*session, 50000 - 1, ItemWaiting, "http://h/f");
  RunCommand(ID_VIEW_FILES);
  ASSERT_EQ(m_log->GetItemCount(), 50000);
  Paint(m_log);
  const int perPage = m_log->GetCountPerPage();
  ASSERT_GT(perPage, 3);
  const int before = m_log->GetCalls().texts;
  Paint(m_log);
  const int texts = m_log->GetCalls().texts - before;
  EXPECT_GT(texts, 0) << "nothing was drawn";
  EXPECT_LE(texts, perPage + 2);
  // The cache holds the rows the control announced: one screen.
  EXPECT_LE(m_log->GetCacheForTest().size(), static_cast<size_t>(perPage + 2));
  // Scrolled to the end, the rows there are formatted, and only they.
  m_log->EnsureVisible(49999);
  Paint(m_log);
  EXPECT_EQ(RowText(49999), "http://h/f49998.jpg");
  EXPECT_LE(m_log->GetCacheForTest().size(), static_cast<size_t>(perPage + 2));
  EXPECT_LT(m_log->GetCalls().texts, 10 * perPage);
}

TEST_F(ViewsTest, ARowOutsideTheHintedRangeIsAnsweredInEveryMode) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/a.html");
  AddEntries(*session, 80, ItemReceiving, "http://h/r", true, 5);
  for (int i = 0; i < 80; ++i)
    session->Log(LogInfo, IDS_FILE_NOT_FOUND, "http://h/" + std::to_string(i));
  struct Case {
    int32_t mode;
    long row;
    std::string text;
    int icon;
  };
  const Case cases[] = {
      {ID_VIEW_LOGS, 70,
       InLanguage("File http://h/9 was not found.", "Filen http://h/9 blev ikke fundet."),
       IconLogLine},
      {ID_VIEW_STATUS, 70,
       (std::string(" http://h/r70.jpg   (5") + InLanguage(" bytes downloaded)", " byte hentet)")),
       IconFileReceiving},
      {ID_VIEW_FILES, 71, "http://h/r70.jpg", IconRunning},
  };
  for (const Case& c : cases) {
    RunCommand(c.mode);
    Paint(m_log);
    for (const LogCacheEntry& e : m_log->GetCacheForTest()) ASSERT_LT(e.nItem, 40) << c.mode;
    const std::string text = RowText(c.row);
    EXPECT_NE(text.find(c.text), std::string::npos) << c.mode << ": " << text;
    EXPECT_EQ(RowIcon(c.row), c.icon) << c.mode;
    // Past the end of the data: an empty answer.
    EXPECT_EQ(RowText(5000), "") << c.mode;
  }
}

TEST_F(ViewsTest, AUrlThatIsNotUtf8ShowsItsRow) {
  StartFrame();
  // A Latin-1 page's link as raw bytes, in the session list, the queue, the transfers and the log.
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/caf\xe9.html");
  AddEntries(*session, 1, ItemReceiving, "http://h/caf\xe9", true, 12);
  session->Log(LogError, IDS_FILE_NOT_FOUND, "http://h/caf\xe9.jpg");
  Settle();
  EXPECT_EQ(Utf8(m_list->GetItemText(0, 0)), "http://127.0.0.1:9/caf%E9.html");
  RunCommand(ID_VIEW_FILES);
  Paint(m_log);
  EXPECT_EQ(RowText(1), "http://h/caf%E90.jpg");
  RunCommand(ID_VIEW_STATUS);
  Paint(m_log);
  EXPECT_EQ(RowText(0), (std::string(" http://h/caf%E90.jpg   (12") +
                         InLanguage(" bytes downloaded)", " byte hentet)")));
  RunCommand(ID_VIEW_LOGS);
  Paint(m_log);
  EXPECT_NE(RowText(0).find(InLanguage("File http://h/caf%E9.jpg was not found.",
                                       "Filen http://h/caf%E9.jpg blev ikke fundet.")),
            std::string::npos)
      << RowText(0);
}

}  // namespace
