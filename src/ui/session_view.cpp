#include "ui/session_view.h"

#include <wx/imaglist.h>
#include <wx/utils.h>

#include <algorithm>

#include "core/frame_sink.h"
#include "core/session.h"
#include "core/session_manager.h"
#include "platform/profile_store.h"
#include "settings/global_settings.h"
#include "settings/messages.h"
#include "sheets/sheet_message.h"
#include "ui/command_ids.h"
#include "ui/display_text.h"
#include "ui/doc.h"
#include "ui/menus.h"
#include "ui/number_format.h"
#include "ui/popup_menu.h"
#include "ui/state_icons.h"
#include "ui/view_frame.h"
#include "ui/view_rows.h"

namespace {

constexpr const char* kColumnsKey = "Columns";

wxString Heading(int32_t id) { return DisplayText(ScreenMessageText(id)); }

}  // namespace

CSessionView::CSessionView(wxWindow* parent, CDoc& doc, ProfileStore& profile)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_NO_SORT_HEADER | wxBORDER_THEME),
      m_doc(doc),
      m_profile(profile),
      m_timer(this, kRefreshTimerId) {
  BuildImageList();
  InsertColumn(0, Heading(IDS_COLUMN_ITEM), wxLIST_FORMAT_LEFT);
  InsertColumn(1, Heading(IDS_COLUMN_FILES), wxLIST_FORMAT_CENTRE);
  InsertColumn(2, Heading(IDS_COLUMN_BYTES), wxLIST_FORMAT_CENTRE);
  const std::string stored = m_profile.GetString(kSettingsSection, kColumnsKey, "");
  SessionColumnWidths widths = ParseSessionColumns(stored);
  if (widths == ParseSessionColumns(kSessionColumnsDefault) && stored != kSessionColumnsDefault) {
    // The default widths were made for a smaller font than GTK's: without widths of the user's
    // own, a column is at least as wide as its heading.
    auto fit = [this](int32_t width, int32_t id) {
      return std::max(width, GetTextExtent(Heading(id)).x + FromDIP(20));
    };
    widths = {fit(widths.item, IDS_COLUMN_ITEM), fit(widths.files, IDS_COLUMN_FILES),
              fit(widths.bytes, IDS_COLUMN_BYTES)};
  }
  SetColumnWidth(0, widths.item);
  SetColumnWidth(1, widths.files);
  SetColumnWidth(2, widths.bytes);

  Bind(wxEVT_LIST_ITEM_SELECTED, &CSessionView::OnItemSelected, this);
  Bind(wxEVT_LIST_ITEM_DESELECTED, &CSessionView::OnItemDeselected, this);
  Bind(wxEVT_MENU, &CSessionView::OnDelete, this, WxId(ID_EDIT_DELETE));
  Bind(wxEVT_UPDATE_UI, &CSessionView::OnUpdateDelete, this, WxId(ID_EDIT_DELETE));
  Bind(wxEVT_MENU, &CSessionView::OnRefresh, this, WxId(ID_EDIT_REFRESH));
  Bind(wxEVT_TIMER, &CSessionView::OnTimer, this, kRefreshTimerId);
  Bind(wxEVT_CONTEXT_MENU, &CSessionView::OnContextMenu, this);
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
  m_profile.WriteString(
      kSettingsSection, kColumnsKey,
      FormatSessionColumns({GetColumnWidth(0), GetColumnWidth(1), GetColumnWidth(2)}));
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

void CSessionView::RefreshSessions(bool force) {
  ++m_calls.refreshes;
  CSessionManager& manager = m_doc.m_manager;
  CSessionManager::Guard schedulerLock(manager.m_cs);

  // Rows whose session has gone are deleted; the visit goes on so every other row is seen.
  long deletedSelected = -1;  // where the selected row was, when it went
  for (long row = 0; row < GetItemCount();) {
    CSession* session = manager.Find(static_cast<int32_t>(GetItemData(row)));
    if (!session) {
      if (GetItemState(row, wxLIST_STATE_SELECTED) != 0) deletedSelected = row;
      DeleteItem(row);
      continue;
    }
    CSession::Guard lock(session->m_csSession);
    UpdateRow(*session, row, force);
    session->m_nShownState = ToInt(session->m_nState.Get());
    ++row;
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

  CSessionManager::SessionList sessions;
  manager.Snapshot(sessions);
  for (CSession* session : sessions) {
    if (FindSessionRow(session->m_nId) >= 0) continue;
    CSession::Guard lock(session->m_csSession);
    const long row = InsertItem(0, DisplayText(session->m_strUrl.Get()), IconPageReceiving);
    SetItemData(row, static_cast<wxUIntPtr>(session->m_nId));
    UpdateRow(*session, row, true);
    // Single selection: the old row is deselected first, then this one selected, which reloads
    // the log view for it.
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  }

  if (CViewFrame* frame = GetParentFrame(*this)) {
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

void CSessionView::UpdateRow(CSession& session, long row, bool force) {
  const SessionState state = session.m_nState.Get();
  const int32_t downloaded = session.m_nDownloaded.Get();
  const int32_t failed = session.m_nFailed.Get();
  size_t queueLength = 0;
  {
    CSession::Guard queue(session.m_csQueue);
    queueLength = session.m_queue.size();
  }
  const int32_t icon = GetSessionIcon(state, downloaded, failed, queueLength);
  if (icon != IconPageReceiving) SetItemImage(row, icon);
  if (!force && state != SessionRunning && ToInt(state) == session.m_nShownState.Get()) return;
  const int64_t processed =
      int64_t{downloaded} + session.m_nSkipped.Get() + static_cast<int64_t>(failed);
  SetItem(row, 1,
          wxString::Format("%lld / %llu", static_cast<long long>(processed),
                           static_cast<unsigned long long>(queueLength)));
  const uint64_t bytes = session.m_nBytes.Get();
  SetItem(row, 2,
          DisplayText(FormatCount(static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX)))));
}

void CSessionView::OnItemSelected(wxListEvent& event) {
  event.Skip();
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
