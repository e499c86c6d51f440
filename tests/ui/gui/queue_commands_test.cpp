// The queue menu of the log view and its commands on the real frame and document: which modes
// show the menu and where, one menu per right press, the commands from the menu and through the
// frame's routing, and what each does to the current session's queue, the banner keywords, the
// clipboard, the browser and the bell.
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/translation.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../recording_services.h"
#include "core/states.h"
#include "frame_fixture.h"
#include "links/link_admission.h"
#include "platform_gui/shell.h"
#include "settings/global_settings.h"
#include "settings/messages.h"
#include "sheets/sheet_message.h"
#include "xclip.h"

namespace {

// Counts the menus the frame pops and closes each one as a user would, with a key, once it is
// up (Escape, or an item's mnemonic). onOpen, when set, runs first, with the menu open.
class MenuWatch {
 public:
  explicit MenuWatch(wxWindow& frame) : m_frame(frame) {
    m_frame.Bind(wxEVT_MENU_OPEN, &MenuWatch::OnOpen, this);
    m_frame.Bind(wxEVT_MENU_CLOSE, &MenuWatch::OnClose, this);
  }
  ~MenuWatch() {
    m_frame.Unbind(wxEVT_MENU_OPEN, &MenuWatch::OnOpen, this);
    m_frame.Unbind(wxEVT_MENU_CLOSE, &MenuWatch::OnClose, this);
  }

  int opened = 0;
  int closed = 0;
  int closeKey = WXK_ESCAPE;
  std::vector<std::pair<int, bool>> items;  // the last menu's items while up: id, enabled
  std::function<void()> onOpen;

 private:
  void OnOpen(wxMenuEvent& e) {
    // Submenus are not opened here; only the popup itself is counted.
    if (wxMenu* menu = e.GetMenu(); menu && !menu->GetParent()) {
      ++opened;
      // Read once the menu is up: wxGTK sends the open event before it asks the update
      // handlers, so the states here would still be those of the last showing.
      m_frame.CallAfter([this, menu] {
        items.clear();
        for (wxMenuItem* item : menu->GetMenuItems()) {
          items.emplace_back(item->GetId(), item->IsEnabled());
        }
        if (onOpen) onOpen();
        wxUIActionSimulator().Char(closeKey);
      });
    }
    e.Skip();
  }
  void OnClose(wxMenuEvent& e) {
    if (wxMenu* menu = e.GetMenu(); !menu || !menu->GetParent()) ++closed;
    e.Skip();
  }

  wxWindow& m_frame;
};

class QueueCommandsTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SetProfile("Settings", "Window", "20,20,900,600");
    SetProfile("Settings", "SplitterHeight", "160");
  }

  void StartFrame() {
    Start();
    m_log = Frame()->GetLogView();
  }

  // Exactly these rows selected, as clicks would leave them.
  void SelectRows(const std::vector<long>& rows) {
    m_log->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    for (long row : rows) m_log->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_EQ(m_log->GetSelectedItemCount(), static_cast<int>(rows.size()));
  }
  std::vector<long> SelectedRows() const {
    std::vector<long> rows;
    for (long r = m_log->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r >= 0;
         r = m_log->GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
      rows.push_back(r);
    }
    return rows;
  }

  // A waiting session with the entries e1 ... e<count> after its start entry (so that entry
  // eN sits at queue position N), shown in Files mode with the log view active.
  CRefHolder<CSession> FilesSession(int count, const std::string& host = "http://h.test/") {
    CRefHolder<CSession> session = StartWaitingSession(host + "start");
    AddEntries(*session, host + "e", 1, count);
    RunCommand(ID_VIEW_FILES);
    FocusPane(m_log);
    EXPECT_EQ(Frame()->GetActiveView(), m_log);
    EXPECT_EQ(m_log->GetItemCount(), count + 1);
    return session;
  }

  // The screen point of a log view row (at its text).
  wxPoint RowPoint(long row) const {
    wxRect r;
    EXPECT_TRUE(m_log->GetItemRect(row, r));
    return m_log->ClientToScreen(wxPoint(r.x + 60, r.y + r.height / 2));
  }
  RecordingServices m_services{/*realClipboard=*/true};
  ServicesInPlace m_inPlace{m_services};  // put back after the frame has gone
  TestServer m_server;
  CLogView* m_log = nullptr;
};

// ---- Delete ----

TEST_F(QueueCommandsTest, DeleteInStatusModeAbortsTheSecondTransferAndLeavesTheRest) {
  BoxAnswerer boxes(wxID_YES);
  StartFrame();
  m_server.Route("/start.html", Stalled("text/html", 20000, 3000));
  Reply heldHead;
  heldHead.stallHead = true;
  m_server.Route("/w1.jpg", heldHead);
  m_server.Route("/w2.jpg", heldHead);
  CRefHolder<CSession> session = StartSession(m_server.Url("/start.html"));
  ASSERT_TRUE(PumpUntil([&] { return m_server.Stalled() == 1; }));
  // The worker's entry, held open by the server, is the second transfer: one worker has one
  // entry in hand, so the first active entry is one made active here, ahead of it in the queue,
  // behind a finished one (so that the second row is not the second queue position).
  CRefHolder<CDownloadItem> stalled;
  {
    CSession::Guard queue(session->m_csQueue);
    ASSERT_EQ(session->m_queue.size(), 1u);
    stalled.Reset(session->m_queue[0]);
    for (auto [url, state] : {std::pair{"http://h.test/done", ItemDone},
                              std::pair{"http://h.test/first", ItemReceiving}}) {
      auto* item = new CDownloadItem;
      item->m_strUrl = url;
      item->m_nState = state;
      session->AppendItem(item);
    }
    session->MoveItem(1, 0);
    session->MoveItem(2, 1);
  }
  AddEntries(*session, m_server.Url("/w"), 1, 2, ItemWaiting, ".jpg");
  ASSERT_TRUE(stalled->IsActive());
  RunCommand(ID_VIEW_STATUS);
  ASSERT_EQ(m_log->GetItemCount(), 2);
  FocusPane(m_log);
  SelectRows({1});
  const int ticks = Frame()->GetTickCount();

  RunCommand(ID_EDIT_DELETE);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].message, ScreenMessageText(IDS_CONFIRM_REMOVE));
  EXPECT_EQ(boxes.Boxes()[0].style & (wxYES_NO | wxICON_QUESTION), wxYES_NO | wxICON_QUESTION);
  // Out of the queue at once; the worker's transfer ends without waiting for the server.
  EXPECT_EQ(Names(*session), "done first w1.jpg w2.jpg");
  EXPECT_TRUE(stalled->m_bAborted.Get());
  EXPECT_TRUE(PumpUntil([&] { return !stalled->IsActive(); }, std::chrono::seconds(5)))
      << "the deleted entry is still in state " << stalled->m_nState.Get();
  Settle();
  EXPECT_GT(Frame()->GetTickCount(), ticks);  // WM_APP_TICKNOW
  // The first transfer and the waiting entries were not touched.
  EXPECT_EQ(Names(*session), "done first w1.jpg w2.jpg");
  {
    CSession::Guard queue(session->m_csQueue);
    EXPECT_EQ(session->m_queue[1]->m_nState.Get(), ItemReceiving);
    for (const CDownloadItem* item : session->m_queue) EXPECT_FALSE(item->m_bAborted.Get());
  }
  m_server.Stop();
}

TEST_F(QueueCommandsTest, DeleteOfThreeWaitingEntriesRemovesThemAndTheyAreNotQueuedAgain) {
  BoxAnswerer boxes(wxID_YES);
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://127.0.0.1:9/start.html");
  ASSERT_TRUE(session->m_settings.PreventRepeating.Get());
  // Found on the start page as the crawl would find them, so that they are known URLs.
  CDownloadItem page;
  page.Init(*session, "http://127.0.0.1:9/start.html", std::string(), false, 1);
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(AddLink(page, *session, "http://127.0.0.1:9/f" + std::to_string(i) + ".jpg", ""));
  }
  RunCommand(ID_VIEW_FILES);
  FocusPane(m_log);
  ASSERT_EQ(m_log->GetItemCount(), 7);
  SelectRows({2, 3, 5});

  // No: nothing changes.
  boxes.SetAnswer(wxID_NO);
  RunCommand(ID_EDIT_DELETE);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Names(*session), "start.html f1.jpg f2.jpg f3.jpg f4.jpg f5.jpg f6.jpg");
  EXPECT_EQ(SelectedRows(), (std::vector<long>{2, 3, 5}));

  // Yes: exactly those three go.
  boxes.SetAnswer(wxID_YES);
  RunCommand(ID_EDIT_DELETE);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(Names(*session), "start.html f1.jpg f4.jpg f6.jpg");
  EXPECT_EQ(m_log->GetItemCount(), 4);

  // Later links to a removed entry are not queued again; a new link still is.
  EXPECT_FALSE(AddLink(page, *session, "http://127.0.0.1:9/f2.jpg", ""));
  EXPECT_FALSE(AddLink(page, *session, "http://127.0.0.1:9/f5.jpg", ""));
  EXPECT_TRUE(AddLink(page, *session, "http://127.0.0.1:9/f7.jpg", ""));
  EXPECT_EQ(Names(*session), "start.html f1.jpg f4.jpg f6.jpg f7.jpg");
}

TEST_F(QueueCommandsTest, DeleteOfARowWhoseEntryIsNoLongerActiveRemovesNothingButStillTicks) {
  BoxAnswerer boxes(wxID_YES);
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://h.test/start");
  AddEntries(*session, "http://h.test/r", 1, 1, ItemReceiving);
  RunCommand(ID_VIEW_STATUS);
  FocusPane(m_log);
  ASSERT_EQ(m_log->GetItemCount(), 1);
  SelectRows({0});
  // The transfer ends between the drawing and the command: row 0 names no active entry now.
  SetState(*session, 1, ItemDone);
  const int ticks = Frame()->GetTickCount();
  RunCommand(ID_EDIT_DELETE);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Names(*session), "start r1");
  Settle();
  EXPECT_GT(Frame()->GetTickCount(), ticks);
  EXPECT_EQ(m_log->GetItemCount(), 0);  // reloaded
}

TEST_F(QueueCommandsTest, LogsModeDisablesDeleteAndShowsNoMenu) {
  BoxAnswerer boxes(wxID_YES);
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://h.test/start");
  for (int i = 0; i < 3; ++i) session->Log(LogInfo, IDS_FILE_NOT_FOUND, "http://h.test/x");
  Settle();
  RunCommand(ID_VIEW_LOGS);
  FocusPane(m_log);
  ASSERT_EQ(m_log->GetItemCount(), 3);
  SelectRows({1});
  EXPECT_FALSE(UpdateState(ID_EDIT_DELETE).first);
  RunCommand(ID_EDIT_DELETE);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Names(*session), "start");

  MenuWatch menus(*Frame());
  int events = 0;
  m_log->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent& e) {
    ++events;
    e.Skip();
  });
  Click(RowPoint(1), wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return events > 0; })) << "the right click never arrived";
  Settle();
  Settle();
  EXPECT_EQ(menus.opened, 0);
  EXPECT_EQ(m_log->GetCalls().contextMenus, 0);
}

// ---- the menu ----

TEST_F(QueueCommandsTest, OneRightPressInFilesModeShowsTheQueueMenuOnceWithItsUpdateRules) {
  StartFrame();
  CRefHolder<CSession> session = FilesSession(4);
  MenuWatch menus(*Frame());
  int events = 0;
  m_log->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent& e) {
    ++events;
    e.Skip();
  });
  // The focus is in the session list, as after a click there: the right press alone must make
  // the log view the target of the menu's commands.
  FocusPane(Frame()->GetSessionView());
  ASSERT_EQ(Frame()->GetActiveView(), Frame()->GetSessionView());
  m_log->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  Click(RowPoint(2), wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return menus.closed > 0; })) << "no menu came up";
  Settle();
  Settle();
  EXPECT_EQ(menus.opened, 1);
  EXPECT_EQ(m_log->GetCalls().contextMenus, 1);
  EXPECT_GE(events, 1);
  EXPECT_EQ(Frame()->GetActiveView(), m_log);
  EXPECT_EQ(SelectedRows(), (std::vector<long>{2}));
  // The menu's items (0: a submenu); with one row selected in Files mode every one is enabled.
  const std::vector<int> ids = {
      WxId(ID_POPUP_GOTOCURRENT),
      wxID_SEPARATOR,
      WxId(ID_POPUP_DOWNLOADNOW),
      WxId(ID_EDIT_DELETE),
      wxID_SEPARATOR,
      WxId(ID_POPUP_MOVETOTOP),
      WxId(ID_POPUP_MOVETOBOTTOM),
      wxID_SEPARATOR,
      0 /* Ignore */,
      0 /* URL */,
      wxID_SEPARATOR,
      WxId(ID_POPUP_RANDOMIZE),
  };
  ASSERT_EQ(menus.items.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] != 0) {
      EXPECT_EQ(menus.items[i].first, ids[i]) << i;
    }
    EXPECT_TRUE(menus.items[i].second) << i;
  }

  // Without a selection the menu still comes (here through the event the keyboard sends);
  // only Goto Current is enabled.
  m_log->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  wxContextMenuEvent key(wxEVT_CONTEXT_MENU, m_log->GetId(), wxDefaultPosition);
  key.SetEventObject(m_log);
  m_log->GetEventHandler()->ProcessEvent(key);
  ASSERT_TRUE(PumpUntil([&] { return menus.closed > 1; })) << "no menu came up";
  EXPECT_EQ(menus.opened, 2);
  ASSERT_EQ(menus.items.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == wxID_SEPARATOR || ids[i] == 0) continue;
    EXPECT_EQ(menus.items[i].second, ids[i] == WxId(ID_POPUP_GOTOCURRENT)) << i;
  }
}

TEST_F(QueueCommandsTest, AKeyboardMenuAppearsAtTheFocusedRow) {
  StartFrame();
  CRefHolder<CSession> session = FilesSession(6);
  MenuWatch menus(*Frame());
  m_log->SetItemState(4, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  wxRect row;
  ASSERT_TRUE(m_log->GetItemRect(4, row));
  const wxRect onScreen(m_log->ClientToScreen(row.GetTopLeft()), row.GetSize());

  // Shift+F10 as the keyboard sends it; where the toolkit gives no context-menu event for it,
  // the event the Menu key makes is sent instead.
  int events = 0;
  m_log->Bind(wxEVT_CONTEXT_MENU, [&](wxContextMenuEvent& e) {
    ++events;
    e.Skip();
  });
  wxUIActionSimulator().Char(WXK_F10, wxMOD_SHIFT);
  if (!PumpUntil([&] { return menus.closed > 0; }, std::chrono::seconds(3))) {
    ASSERT_EQ(events, 0) << "a context-menu event came but no menu";
    wxContextMenuEvent key(wxEVT_CONTEXT_MENU, m_log->GetId(), wxDefaultPosition);
    key.SetEventObject(m_log);
    m_log->GetEventHandler()->ProcessEvent(key);
    ASSERT_TRUE(PumpUntil([&] { return menus.closed > 0; })) << "no menu came up";
  }
  EXPECT_EQ(menus.opened, 1);
  EXPECT_TRUE(onScreen.Contains(m_log->GetCalls().menuPoint))
      << m_log->GetCalls().menuPoint.x << "," << m_log->GetCalls().menuPoint.y << " not in "
      << onScreen.x << "," << onScreen.y << " " << onScreen.width << "x" << onScreen.height;
}

TEST_F(QueueCommandsTest, DeleteChosenFromTheMenuRemovesTheRowClicked) {
  BoxAnswerer boxes(wxID_YES);
  StartFrame();
  CRefHolder<CSession> session = FilesSession(4);
  MenuWatch menus(*Frame());
  // The mnemonic of "&Delete" in the run's language.
  const wxString label = wxGETTEXT_IN_CONTEXT("menu", "&Delete");
  ASSERT_NE(label.Find('&'), wxNOT_FOUND);
  menus.closeKey = std::tolower(static_cast<unsigned char>(label[label.Find('&') + 1]));
  m_log->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  Click(RowPoint(3), wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return boxes.Boxes().size() == 1; })) << "Delete never ran";
  Settle();
  EXPECT_EQ(menus.opened, 1);
  EXPECT_EQ(Names(*session), "start e1 e2 e4");
}

// ---- Move to Top, Move to bottom, Download now, Randomize ----

TEST_F(QueueCommandsTest, MoveToTopAndBottomMoveTheSelectedEntriesButNotOneBeingReceived) {
  StartFrame();
  struct Case {
    int32_t command;
    int receiving;  // the position of an entry being received, or 0 for none
    const char* order;
  };
  const Case cases[] = {
      {ID_POPUP_MOVETOTOP, 0, "e9 e7 e3 start e1 e2 e4 e5 e6 e8 e10"},
      {ID_POPUP_MOVETOBOTTOM, 0, "start e1 e2 e4 e5 e6 e8 e10 e3 e7 e9"},
      {ID_POPUP_MOVETOTOP, 7, "e9 e3 start e1 e2 e4 e5 e6 e7 e8 e10"},
      {ID_POPUP_MOVETOBOTTOM, 7, "start e1 e2 e4 e5 e6 e7 e8 e10 e3 e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " receiving " + std::to_string(c.receiving));
    CRefHolder<CSession> session = FilesSession(10);
    if (c.receiving) SetState(*session, static_cast<size_t>(c.receiving), ItemReceiving);
    SelectRows({3, 7, 9});
    const int reloads = m_log->GetCalls().reloads;
    RunCommand(c.command);
    EXPECT_EQ(Names(*session), c.order);
    EXPECT_EQ(m_log->GetCalls().reloads, reloads + 1);
    EXPECT_EQ(m_log->GetItemCount(), 11);
  }
}

TEST_F(QueueCommandsTest, DownloadNowMakesTheSelectedEntryTheNextOneFetched) {
  StartFrame();
  m_server.Route("/index.html", Reply::Text("<html><body><img src=a1.jpg><img src=a2.jpg>"
                                            "<img src=a3.jpg><img src=a4.jpg></body></html>"));
  // Large enough for the size filter; a1 holds until the command has run.
  m_server.Route("/a1.jpg", Stalled("image/jpeg", 20000, 3000));
  for (const char* path : {"/a2.jpg", "/a3.jpg", "/a4.jpg"}) {
    m_server.Route(
        path, Reply{.headers = {{"Content-Type", "image/jpeg"}}, .body = std::string(20000, 'y')});
  }
  RunCommand(ID_VIEW_FILES);
  CRefHolder<CSession> session = StartSession(m_server.Url("/index.html"));
  ASSERT_TRUE(PumpUntil([&] { return m_server.Stalled() == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return m_log->GetItemCount() == 5; }));
  FocusPane(m_log);
  SelectRows({4});
  RunCommand(ID_POPUP_DOWNLOADNOW);
  EXPECT_TRUE(session->m_settings.PriorityPending.Get());
  m_server.ReleaseStalls();
  ASSERT_TRUE(PumpUntil([&] { return session->m_nState.Get() == SessionClosed; },
                        std::chrono::seconds(30)));
  std::vector<std::string> paths;
  for (const RecordedRequest& r : m_server.Requests()) paths.push_back(r.path);
  // a4 ahead of the earlier waiting entries, then the normal order again.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/index.html", "/a1.jpg", "/a4.jpg", "/a2.jpg", "/a3.jpg"}));
}

TEST_F(QueueCommandsTest, RandomizeShufflesTheQueueInFilesMode) {
  StartFrame();
  CRefHolder<CSession> session = FilesSession(30);
  const std::string before = Names(*session);
  SelectRows({1});
  RunCommand(ID_POPUP_RANDOMIZE);
  const std::string after = Names(*session);
  // The same entries, in another order (two seconds of shuffling thirty entries).
  auto sorted = [](const std::string& names) {
    std::istringstream in(names);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    std::sort(words.begin(), words.end());
    return words;
  };
  EXPECT_EQ(sorted(after), sorted(before));
  EXPECT_NE(after, before);
}

// ---- Ignore, Copy URL, Open URL ----

TEST_F(QueueCommandsTest, IgnoreAddsTheServerOrTheObjectToTheBannerKeywords) {
  StartFrame();
  struct Case {
    int32_t command;
    const char* keyword;
  };
  const Case cases[] = {
      {ID_POPUP_IGNOREDOMAIN, "ads.example.test"},
      {ID_POPUP_IGNOREFILENAME, "/banners/e2?size=big"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    CRefHolder<CSession> session = StartWaitingSession("http://h.test/start");
    AddEntries(*session, "http://h.test/e", 1, 1);
    AddEntries(*session, "http://ADS.example.test/Banners/e", 2, 2, ItemWaiting, "?size=big");
    RunCommand(ID_VIEW_FILES);
    FocusPane(m_log);
    SelectRows({2});
    RunCommand(c.command);
    const SharedStringList::Snapshot keywords = Doc().m_globals.BannerKeywords.Get();
    EXPECT_EQ(std::count(keywords->begin(), keywords->end(), c.keyword), 1);
    // The entry itself stays; it is judged when it is fetched.
    EXPECT_EQ(Names(*session), "start e1 e2?size=big");
  }
}

TEST_F(QueueCommandsTest, CopyUrlPutsTheFirstSelectedRowsUrlOnTheClipboard) {
  std::string why;
  if (!XClip::Available(why)) GTEST_SKIP() << why;
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://h.test/start");
  AddEntries(*session, "http://h.test/first", 1, 1);
  AddEntries(*session, "http://h.test/second", 2, 2);
  AddEntries(*session, "http://h.test/caf\xE9", 3, 3);
  RunCommand(ID_VIEW_FILES);
  FocusPane(m_log);
  struct Case {
    std::vector<long> rows;
    std::string text;
  };
  const Case cases[] = {
      {{1, 2}, "http://h.test/first1"},
      {{2, 1}, "http://h.test/first1"},  // the first in row order, not in the order picked
      {{3}, "http://h.test/caf%E93"},    // a byte that is not UTF-8, as the row shows it
  };
  XClip xclip;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SelectRows(c.rows);
    RunCommand(ID_EDIT_COPY);
    std::string text;
    ASSERT_TRUE(xclip.Read(text));
    EXPECT_EQ(text, c.text);
  }
  EXPECT_EQ(m_services.clipboard.size(), 3u);
}

TEST_F(QueueCommandsTest, OpenUrlHandsOnlyWebUrlsToTheBrowser) {
  StartFrame();
  CRefHolder<CSession> session = StartWaitingSession("http://h.test/start");
  AddEntries(*session, "http://h.test/page", 1, 1);
  AddEntries(*session, "file:///etc/passwd#", 2, 2);
  AddEntries(*session, "HTTPS://h.test/caf\xE9", 3, 3);
  RunCommand(ID_VIEW_FILES);
  FocusPane(m_log);
  struct Case {
    long row;
    std::vector<std::string> launched;  // every launch so far
  };
  const Case cases[] = {
      {1, {"http://h.test/page1"}},
      {2, {"http://h.test/page1"}},  // file: goes nowhere
      {3, {"http://h.test/page1", "HTTPS://h.test/caf%E93"}},
  };
  for (const Case& c : cases) {
    SelectRows({c.row});
    RunCommand(ID_POPUP_OPENURL);
    EXPECT_EQ(m_services.launched, c.launched) << c.row;
  }
}

// ---- Goto Current ----

TEST_F(QueueCommandsTest, GotoCurrentSelectsTheActiveRowAndBeepsWithoutOne) {
  StartFrame();
  // No active entry seen yet: a beep, the selection stays.
  CRefHolder<CSession> first = FilesSession(3);
  SelectRows({1});
  RunCommand(ID_POPUP_GOTOCURRENT);
  EXPECT_EQ(m_services.bells, 1);
  EXPECT_EQ(SelectedRows(), (std::vector<long>{1}));

  // A session with entry 6 being received: Goto Current selects its row alone.
  CRefHolder<CSession> longer = FilesSession(10);
  SetState(*longer, 6, ItemReceiving);
  RunCommand(ID_EDIT_REFRESH);
  ASSERT_EQ(m_log->GetCurrentItem(), 6);
  SelectRows({1, 2});
  RunCommand(ID_POPUP_GOTOCURRENT);
  EXPECT_EQ(m_services.bells, 1);
  EXPECT_EQ(SelectedRows(), (std::vector<long>{6}));

  // A switch to a session with a shorter queue and nothing active keeps the old position,
  // which has no row there: a beep.
  CRefHolder<CSession> shorter = FilesSession(2);
  ASSERT_EQ(m_log->GetItemCount(), 3);
  ASSERT_EQ(m_log->GetCurrentItem(), 6);
  RunCommand(ID_POPUP_GOTOCURRENT);
  EXPECT_EQ(m_services.bells, 2);
  // Outside Files mode it is disabled.
  RunCommand(ID_VIEW_STATUS);
  FocusPane(m_log);
  EXPECT_FALSE(UpdateState(ID_POPUP_GOTOCURRENT).first);
}

// ---- screenshots ----

TEST_F(QueueCommandsTest, ScreenshotOfTheQueueMenuInFilesMode) {
  SetProfile("Settings", "Window", "40,30,760,460");
  SetProfile("Settings", "SplitterHeight", "120");
  StartFrame();
  const char* lang = std::getenv("LANG");
  const std::string suffix = lang && std::string(lang).rfind("da", 0) == 0 ? "_da" : "_en";
  // A gallery being fetched: the page and two pictures done, the third being received.
  CRefHolder<CSession> session = StartWaitingSession("http://www.example.test/gallery/index.html");
  AddEntries(*session, "http://www.example.test/gallery/photo", 1, 12, ItemWaiting, ".jpg");
  SetState(*session, 0, ItemDone);
  SetState(*session, 1, ItemDone);
  SetState(*session, 2, ItemDone);
  SetState(*session, 3, ItemReceiving);
  RunCommand(ID_VIEW_FILES);
  FocusPane(m_log);
  Frame()->GetSessionView()->RefreshSessions(false);
  // Drawn with the toolbar's states of Files mode.
  wxToolBar* toolbar = Frame()->GetToolBar();
  PumpUntil([toolbar] { return toolbar->GetToolState(WxId(ID_VIEW_FILES)); });
  Frame()->Refresh();
  Frame()->Update();
  Pump();
  MenuWatch menus(*Frame());
  bool saved = false;
  menus.onOpen = [&] {
    // The menu is drawn a moment after it opens.
    WaitFor(
        [] {
          Pump();
          return false;
        },
        std::chrono::milliseconds(400));
    saved = SaveScreenshot("queue_menu" + suffix);
  };
  m_log->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  Click(RowPoint(4), wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return menus.closed > 0; })) << "no menu came up";
  EXPECT_EQ(menus.opened, 1);
  if (!saved) std::cout << "[ screenshot ] queue_menu" << suffix << " was not saved\n";
}

}  // namespace
