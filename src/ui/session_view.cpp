#include "ui/session_view.h"

#include <wx/imaglist.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "core/frame_sink.h"
#include "core/session.h"
#include "core/session_journal.h"
#include "core/session_manager.h"
#include "platform/profile_store.h"
#include "platform_gui/shell.h"
#include "settings/global_settings.h"
#include "settings/messages.h"
#include "sheets/sheet_message.h"
#include "ui/command_ids.h"
#include "ui/display_text.h"
#include "ui/doc.h"
#include "ui/menus.h"
#include "ui/number_format.h"
#include "ui/popup_menu.h"
#include "ui/progress_rules.h"
#include "ui/state_icons.h"
#include "ui/view_frame.h"
#include "ui/view_rows.h"

namespace {

constexpr const char* kColumnsKey = "Columns";

wxString Heading(int32_t id) { return DisplayText(ScreenMessageText(id)); }

// The headings of the columns after the first three.
wxString NewHeading(SessionColumn column) {
  switch (column) {
    case SessionColumn::State:
      return wxGETTEXT_IN_CONTEXT("view", "State");
    case SessionColumn::Progress:
      return wxGETTEXT_IN_CONTEXT("view", "Progress");
    case SessionColumn::Speed:
      return wxGETTEXT_IN_CONTEXT("view", "Speed");
    case SessionColumn::Elapsed:
      return wxGETTEXT_IN_CONTEXT("view", "Elapsed");
    case SessionColumn::Folder:
      return wxGETTEXT_IN_CONTEXT("view", "Folder");
    default:
      return wxString();
  }
}

uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

constexpr int kMinItemWidth = 120;

}  // namespace

CSessionView::CSessionView(wxWindow* parent, CDoc& doc, ProfileStore& profile)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_THEME),
      m_doc(doc),
      m_profile(profile),
      m_timer(this, kRefreshTimerId) {
  BuildImageList();
  InsertColumn(0, Heading(IDS_COLUMN_ITEM), wxLIST_FORMAT_LEFT);
  InsertColumn(1, Heading(IDS_COLUMN_FILES), wxLIST_FORMAT_CENTRE);
  InsertColumn(2, Heading(IDS_COLUMN_BYTES), wxLIST_FORMAT_CENTRE);
  for (size_t c = 3; c < kSessionColumnCount; ++c) {
    const auto column = static_cast<SessionColumn>(c);
    InsertColumn(static_cast<long>(c), NewHeading(column),
                 column == SessionColumn::Folder || column == SessionColumn::Progress
                     ? wxLIST_FORMAT_LEFT
                     : wxLIST_FORMAT_CENTRE);
  }
  const std::string stored = m_profile.GetString(kSettingsSection, kColumnsKey, "");
  std::vector<int32_t> widths = ParseColumnWidths(stored);
  if (!ReadColumnWidths(stored)) {
    // The default widths were made for a smaller font than GTK's: without widths of the user's
    // own, a column is at least as wide as its heading.
    for (size_t c = 0; c < widths.size(); ++c) {
      wxListItem item;
      item.SetMask(wxLIST_MASK_TEXT);
      GetColumn(static_cast<int>(c), item);
      widths[c] = std::max(widths[c], GetTextExtent(item.GetText()).x + FromDIP(20));
    }
  }
  for (size_t c = 0; c < widths.size(); ++c) SetColumnWidth(static_cast<int>(c), widths[c]);

  Bind(wxEVT_LIST_ITEM_SELECTED, &CSessionView::OnItemSelected, this);
  Bind(wxEVT_LIST_ITEM_DESELECTED, &CSessionView::OnItemDeselected, this);
  Bind(wxEVT_MENU, &CSessionView::OnDelete, this, WxId(ID_EDIT_DELETE));
  Bind(wxEVT_UPDATE_UI, &CSessionView::OnUpdateDelete, this, WxId(ID_EDIT_DELETE));
  Bind(wxEVT_MENU, &CSessionView::OnRefresh, this, WxId(ID_EDIT_REFRESH));
  Bind(wxEVT_TIMER, &CSessionView::OnTimer, this, kRefreshTimerId);
  Bind(wxEVT_CONTEXT_MENU, &CSessionView::OnContextMenu, this);
  Bind(wxEVT_LIST_COL_CLICK, &CSessionView::OnColumnClick, this);
  // The Item column takes the width the others leave.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    CallAfter([this] { FitItemColumn(); });
  });
  Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& e) {
    e.Skip();
    CallAfter([this] { FitItemColumn(); });
  });
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& e) {
    BuildImageList();
    e.Skip();
  });
  // The focus in the list makes it the active view. The generic list's rows window takes the
  // focus and passes it on to the list as its own, but no child-focus event of it reaches the
  // frame, so the view says so itself.
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    if (CViewFrame* frame = GetParentFrame(*this)) frame->SetActiveView(this);
    e.Skip();
  });
  // A double click runs the properties whatever it hit, a row or the empty space below the rows,
  // where the list sends no event of its own. The generic list draws its rows in a child window
  // of its own, which gets the clicks; Enter (item activation) does nothing, as it always has.
  RowsWindow()->Bind(wxEVT_LEFT_DCLICK, &CSessionView::OnRowsDoubleClick, this);
  RowsWindow()->Bind(wxEVT_MOTION, &CSessionView::OnRowsMotion, this);
}

void CSessionView::FitItemColumn() {
  if (IsBeingDeleted() || GetColumnCount() < 2) return;
  int others = 0;
  for (int c = 1; c < GetColumnCount(); ++c) others += GetColumnWidth(c);
  const int free = RowsWindow()->GetClientSize().x - others;
  const int width = std::max(FromDIP(kMinItemWidth), free);
  if (width != GetColumnWidth(0)) SetColumnWidth(0, width);
}

wxWindow* CSessionView::RowsWindow() {
#ifndef __WXMSW__
  // The generic list's own rows window: its class is private to the library, so it is found
  // among the children by its address.
  for (wxWindow* child : GetChildren()) {
    if (static_cast<void*>(child) == static_cast<void*>(m_mainWin)) return child;
  }
#endif
  return this;
}

CSessionView::~CSessionView() {
  m_timer.Stop();
  std::vector<int32_t> widths;
  for (int c = 0; c < GetColumnCount(); ++c) widths.push_back(GetColumnWidth(c));
  m_profile.WriteString(kSettingsSection, kColumnsKey, FormatColumnWidths(widths));
}

void CSessionView::BuildImageList() {
  AssignImageList(BuildStateImageList(*this), wxIMAGE_LIST_SMALL);
}

int32_t CSessionView::GetSelectedSessionId() const {
  const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  return row < 0 ? -1 : static_cast<int32_t>(GetItemData(row));
}

long CSessionView::FindSessionRow(int32_t id) const {
  // FindItem is not const, though it changes nothing.
  return const_cast<CSessionView*>(this)->FindItem(-1, static_cast<wxUIntPtr>(id));
}

void CSessionView::Rebuild() {
  ++m_calls.rebuilds;
  DeleteAllItems();
  RefreshSessions(true);
}

CSessionView::RowFigures CSessionView::ReadFigures(CSession& session, bool force) {
  RowFigures row;
  row.id = session.m_nId;
  row.url = session.m_strUrl.Get();
  row.folder = session.m_settings.DownloadPath.Get();
  const SessionState state = session.m_nState.Get();
  SessionFigures& f = row.figures;
  f.stateValue = ToInt(state);
  f.stopped = session.m_bStop.Get() || CDoc::IsStopped(session);
  f.downloaded = session.m_nDownloaded.Get();
  f.skipped = session.m_nSkipped.Get();
  f.failed = session.m_nFailed.Get();
  {
    CSession::Guard queue(session.m_csQueue);
    f.queueLength = session.m_queue.size();
  }
  f.bytes = session.m_nBytes.Get();
  f.startTime = static_cast<int64_t>(session.m_tStart.Get());
  f.endTime = static_cast<int64_t>(session.m_tEnd.Get());
  row.icon = GetSessionIcon(state, f.downloaded, f.failed, static_cast<size_t>(f.queueLength));
  row.texts = force || state == SessionRunning || ToInt(state) != session.m_nShownState.Get();
  session.m_nShownState = ToInt(state);
  return row;
}

void CSessionView::RefreshSessions(bool force) {
  ++m_calls.refreshes;
  CSessionManager& manager = m_doc.m_manager;
  // The figures are read under the locks and drawn after them, so that no worker waits for
  // the drawing.
  std::vector<long> gone;
  std::vector<std::pair<long, RowFigures>> rows;
  std::vector<RowFigures> added;
  {
    CSessionManager::Guard schedulerLock(manager.m_cs);
    for (long row = 0; row < GetItemCount(); ++row) {
      CSession* session = manager.Find(static_cast<int32_t>(GetItemData(row)));
      if (!session) {
        gone.push_back(row);
        continue;
      }
      CSession::Guard lock(session->m_csSession);
      rows.emplace_back(row, ReadFigures(*session, force));
    }
    CSessionManager::SessionList sessions;
    manager.Snapshot(sessions);
    for (CSession* session : sessions) {
      if (FindSessionRow(session->m_nId) >= 0) continue;
      CSession::Guard lock(session->m_csSession);
      added.push_back(ReadFigures(*session, true));
    }
  }

  const uint64_t nowMs = SteadyMs();
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  auto draw = [&](long row, RowFigures& figures) {
    SpeedMeter& meter = m_speeds[figures.id];
    meter.Add(nowMs, figures.figures.bytes);
    figures.figures.bytesPerSecond = meter.BytesPerSecond();
    figures.figures.now = now;
    DrawRow(row, figures);
  };
  for (auto& [row, figures] : rows) draw(row, figures);
  // Rows whose session has gone are deleted, the last first so that the others keep their index.
  long deletedSelected = -1;  // where the selected row stands once the rows above it went
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    if (deletedSelected >= 0) --deletedSelected;
    if (GetItemState(*it, wxLIST_STATE_SELECTED) != 0) deletedSelected = *it;
    m_rows.erase(static_cast<int32_t>(GetItemData(*it)));
    m_speeds.erase(static_cast<int32_t>(GetItemData(*it)));
    DeleteItem(*it);
  }
  // A deleted row tells nobody that it was selected: the row that took its place (or the last)
  // becomes the current session, or there is none.
  if (deletedSelected >= 0 && GetSelectedItemCount() == 0) {
    if (GetItemCount() > 0) {
      const long row = std::min<long>(deletedSelected, GetItemCount() - 1);
      SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    } else if (CViewFrame* frame = GetParentFrame(*this)) {
      m_doc.UpdateAllViews(this, ViewHint::NoCurrentSession);
      frame->SetStatusPaneText(0, wxString());
    }
  }
  for (RowFigures& figures : added) {
    const long row = InsertItem(0, DisplayText(figures.url), IconPageReceiving);
    SetItemData(row, static_cast<wxUIntPtr>(figures.id));
    draw(row, figures);
  }
  if (m_nSortColumn >= 0) SortRows();
  for (RowFigures& figures : added) {
    // Single selection: the old row is deselected first, then this one selected, which reloads
    // the log view for it.
    const long row = FindSessionRow(figures.id);
    if (row >= 0)
      SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  }

  // The title's counts and the end of a session while the window is not active.
  int32_t running = 0;
  int64_t done = 0, known = 0;
  for (const auto& [id, state] : m_rows) {
    const SessionSortKey& key = state.key;
    const auto phase = static_cast<SessionPhase>(key.phase);
    if (phase == SessionPhase::Running || phase == SessionPhase::Waiting) {
      if (phase == SessionPhase::Running) ++running;
      done += key.processed;
      known += key.known;
    }
  }
  if (CViewFrame* frame = GetParentFrame(*this)) {
    frame->SetTitle(wxString::FromUTF8(WindowTitle(running, done, known)));
    const GlobalSettings& globals = m_doc.m_globals;
    frame->SetStatusPaneText(
        2, DisplayText(TotalsText(globals.TotalFiles.Get(), globals.TotalBytes.Get())));
    if (IsShownOnScreen()) {
      m_timer.Start(kRefreshMilliseconds);
    } else {
      m_timer.Stop();
    }
  }
}

void CSessionView::DrawRow(long row, const RowFigures& r) {
  const SessionFigures& f = r.figures;
  if (r.icon != IconPageReceiving) SetItemImage(row, r.icon);
  const auto phase =
      static_cast<int32_t>(PhaseOfSession(f.stateValue, f.stopped, f.downloaded, f.failed));
  const int64_t processed = int64_t{f.downloaded} + f.skipped + static_cast<int64_t>(f.failed);
  RowState& state = m_rows[r.id];
  SessionSortKey& key = state.key;
  const int32_t before = key.phase;
  const bool known = state.seen;
  state.seen = true;
  key.id = r.id;
  key.url = r.url;
  key.processed = processed;
  key.known = static_cast<int64_t>(f.queueLength);
  key.bytes = f.bytes;
  key.phase = phase;
  key.progressPermille =
      f.queueLength ? static_cast<uint64_t>(std::max<int64_t>(processed, 0)) * 1000 / f.queueLength
                    : 0;
  key.speed = f.bytesPerSecond;
  key.elapsed = f.startTime > 0 ? (f.endTime > 0 ? f.endTime : f.now) - f.startTime : 0;
  key.folder = r.folder;
  const SessionCells cells = MakeSessionCells(f);
  state.bytesTip = cells.bytesTip;
  // A session that ended while the user looked elsewhere is told of on the desktop.
  const bool ended = phase == static_cast<int32_t>(SessionPhase::Done) ||
                     phase == static_cast<int32_t>(SessionPhase::Stopped) ||
                     phase == static_cast<int32_t>(SessionPhase::Failed);
  const bool wasOn = before == static_cast<int32_t>(SessionPhase::Running) ||
                     before == static_cast<int32_t>(SessionPhase::Waiting);
  if (known && ended && wasOn) {
    CViewFrame* frame = GetParentFrame(*this);
    if (frame && !frame->IsActive()) {
      (void)GetDesktopServices().Notify(
          "Netgarner", FillPlaceholders(ViewText(wxTRANSLATE_IN_CONTEXT("view", "%s: %s")),
                                        {PhaseText(phase), r.url}));
    }
  }
  if (!r.texts) return;
  SetItem(row, 1,
          wxString::Format("%lld / %llu", static_cast<long long>(processed),
                           static_cast<unsigned long long>(f.queueLength)));
  SetItem(row, 2, DisplayText(cells.bytes));
  SetItem(row, 3, DisplayText(cells.state));
  SetItem(row, 4, DisplayText(cells.progress));
  SetItem(row, 5, DisplayText(cells.speed));
  SetItem(row, 6, DisplayText(cells.elapsed));
  SetItem(row, 7, DisplayText(r.folder));
}

namespace {

// The sort's order, reached by the comparison the list calls (it has no user data of its own
// but the one pointer).
struct SortOrder {
  const std::map<int32_t, CSessionView::RowState>* rows;
  SessionColumn column;
  bool ascending;
};

int wxCALLBACK CompareRows(wxIntPtr a, wxIntPtr b, wxIntPtr data) {
  const auto& order = *reinterpret_cast<const SortOrder*>(data);
  const auto ia = order.rows->find(static_cast<int32_t>(a));
  const auto ib = order.rows->find(static_cast<int32_t>(b));
  if (ia == order.rows->end() || ib == order.rows->end()) return 0;
  const int c = CompareSessions(ia->second.key, ib->second.key, order.column);
  return order.ascending ? c : -c;
}

}  // namespace

void CSessionView::SortRows() {
  if (m_nSortColumn < 0) return;
  // The library's sort drops the selection; the current session stays the same, so the row is
  // selected again without telling the other views.
  const int32_t selected = GetSelectedSessionId();
  m_bSorting = true;
  SortOrder order{&m_rows, static_cast<SessionColumn>(m_nSortColumn), m_bSortAscending};
  SortItems(&CompareRows, reinterpret_cast<wxIntPtr>(&order));
  if (selected >= 0 && GetSelectedSessionId() != selected) {
    const long row = FindSessionRow(selected);
    if (row >= 0)
      SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  }
  m_bSorting = false;
}

void CSessionView::OnColumnClick(wxListEvent& event) {
  const int column = event.GetColumn();
  if (column < 0 || column >= static_cast<int>(kSessionColumnCount)) return;
  // The same heading again turns the order round.
  m_bSortAscending = column == m_nSortColumn ? !m_bSortAscending : true;
  m_nSortColumn = column;
  ShowSortIndicator(column, m_bSortAscending);
  SortRows();
}

void CSessionView::OnRowsMotion(wxMouseEvent& event) {
  event.Skip();
  // The pointer in the list's own coordinates, where the cells' rectangles are given.
  const wxPoint at = ScreenToClient(RowsWindow()->ClientToScreen(event.GetPosition()));
  wxString tip;
  const long top = std::max(0L, GetTopItem());
  const long last = std::min<long>(GetItemCount() - 1, top + GetCountPerPage());
  for (long row = top; row <= last; ++row) {
    wxRect cell;
    if (!GetSubItemRect(row, static_cast<long>(SessionColumn::Bytes), cell) || !cell.Contains(at))
      continue;
    const auto it = m_rows.find(static_cast<int32_t>(GetItemData(row)));
    if (it != m_rows.end()) tip = wxString::FromUTF8(it->second.bytesTip);
    break;
  }
  if (RowsWindow()->GetToolTipText() != tip) {
    if (tip.empty()) {
      RowsWindow()->UnsetToolTip();
    } else {
      RowsWindow()->SetToolTip(tip);
    }
  }
}

void CSessionView::OnItemSelected(wxListEvent& event) {
  event.Skip();
  if (m_bSorting) return;
  CSession* session = m_doc.GetCurrentSession();
  if (!session) return;
  CSession::Guard lock(session->m_csSession);
  if (CViewFrame* frame = GetParentFrame(*this)) {
    m_doc.UpdateAllViews(this, ViewHint::CurrentSession);
    frame->SetStatusPaneText(0, DisplayText(session->m_settings.DownloadPath.Get()));
  }
}

void CSessionView::OnItemDeselected(wxListEvent& event) {
  event.Skip();
  if (m_bSorting) return;
  CViewFrame* frame = GetParentFrame(*this);
  if (!frame) return;
  wxBusyCursor wait;
  m_doc.UpdateAllViews(this, ViewHint::NoCurrentSession);
  frame->SetStatusPaneText(0, wxString());
}

void CSessionView::OnDelete(wxCommandEvent&) {
  ++m_calls.deletes;
  CSession* session = m_doc.GetCurrentSession();
  if (!session) return;
  CSession::Guard lock(session->m_csSession);
  // A stopped session goes with its journal: nothing is left to continue it from.
  if (CDoc::IsStopped(*session)) {
    session->m_bResumable = false;
    if (session->m_pJournal) session->m_pJournal->Discard();
  }
  session->m_bStop = true;
  PostToFrame(WM_APP_TICKNOW, 0, 0);
}

void CSessionView::OnUpdateDelete(wxUpdateUIEvent& event) {
  event.Enable(GetSelectedItemCount() > 0);
}

void CSessionView::OnRefresh(wxCommandEvent&) { Rebuild(); }

void CSessionView::OnTimer(wxTimerEvent&) { RefreshSessions(false); }

void CSessionView::OnRowsDoubleClick(wxMouseEvent& event) {
  event.Skip();
  ++m_calls.properties;
  wxCommandEvent command(wxEVT_MENU, WxId(ID_EDIT_PROPERTIES));
  command.SetEventObject(this);
  m_doc.ProcessEventLocally(command);
}

void CSessionView::OnContextMenu(wxContextMenuEvent& event) {
  if (GetSelectedItemCount() == 0) return;
  PopupMenuOnce(*this, event.GetPosition(), [this] {
    ++m_calls.contextMenus;
    return BuildPopup(MainMenuDef()[kEditPopupIndex]);
  });
}

bool CSessionView::SelectSessionForTest(int32_t id) {
  if (id < 0) {
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
      SetItemState(row, 0, wxLIST_STATE_SELECTED);
    }
    return true;
  }
  const long row = FindSessionRow(id);
  if (row < 0) return false;
  SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  return true;
}
