#include "ui/log_view.h"

#include <wx/imaglist.h>
#include <wx/utils.h>

#include <algorithm>

#include "core/queue_commands.h"
#include "core/session.h"
#include "links/queue_ignore.h"
#include "platform_gui/shell.h"
#include "settings/messages.h"
#include "sheets/sheet_message.h"
#include "ui/ask_user.h"
#include "ui/command_ids.h"
#include "ui/display_text.h"
#include "ui/doc.h"
#include "ui/menus.h"
#include "ui/popup_menu.h"
#include "ui/queue_command_map.h"
#include "ui/state_icons.h"
#include "ui/view_frame.h"
#include "ui/view_rows.h"

namespace {

constexpr int kInitialColumnWidth = 1000;
constexpr int kColumnMargin = 30;  // the column is this much narrower than the client area

// Redrawing suspended for a scope; on every way out it is resumed and the whole view repainted.
class RedrawSuspended {
 public:
  explicit RedrawSuspended(wxWindow& window) : m_window(window) { m_window.Freeze(); }
  ~RedrawSuspended() {
    m_window.Thaw();
    m_window.Refresh();
  }
  RedrawSuspended(const RedrawSuspended&) = delete;
  RedrawSuspended& operator=(const RedrawSuspended&) = delete;

 private:
  wxWindow& m_window;
};

bool IsActiveState(ItemState state) {
  return state == ItemConnecting || state == ItemReceiving || state == ItemParsing;
}

}  // namespace

CLogView::CLogView(wxWindow* parent, CDoc& doc)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxBORDER_THEME),
      m_doc(doc),
      m_nViewMode(ID_VIEW_LOGS) {
  BuildImageList();
  InsertColumn(0, DisplayText(ScreenMessageText(IDS_COLUMN_ITEM)), wxLIST_FORMAT_LEFT,
               kInitialColumnWidth);

  Bind(wxEVT_LIST_CACHE_HINT, &CLogView::OnCacheHint, this);
  Bind(wxEVT_SIZE, &CLogView::OnSize, this);
  // The view keeps its own selection mark: the library has no query for it.
  Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    m_nSelectionMark = e.GetIndex();
    e.Skip();
  });
  Bind(wxEVT_LIST_ITEM_FOCUSED, [this](wxListEvent& e) {
    if (e.GetIndex() >= 0) m_nSelectionMark = e.GetIndex();
    e.Skip();
  });
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& e) {
    BuildImageList();
    e.Skip();
  });
  // The focus makes the view the active one (the frame sees no child-focus event of the list).
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    if (CViewFrame* frame = GetParentFrame(*this)) frame->SetActiveView(this);
    e.Skip();
  });

  Bind(wxEVT_CONTEXT_MENU, &CLogView::OnContextMenu, this);

  struct Handler {
    int32_t id;
    void (CLogView::*handler)(wxCommandEvent&);
  };
  const Handler handlers[] = {
      {ID_EDIT_DELETE, &CLogView::OnDelete},
      {ID_POPUP_DOWNLOADNOW, &CLogView::OnDownloadNow},
      {ID_POPUP_MOVETOTOP, &CLogView::OnMoveToTop},
      {ID_POPUP_MOVETOBOTTOM, &CLogView::OnMoveToBottom},
      {ID_POPUP_RANDOMIZE, &CLogView::OnRandomize},
      {ID_POPUP_IGNOREFILENAME, &CLogView::OnIgnoreFilename},
      {ID_POPUP_IGNOREDOMAIN, &CLogView::OnIgnoreDomain},
      {ID_EDIT_COPY, &CLogView::OnCopyUrl},
      {ID_POPUP_OPENURL, &CLogView::OnOpenUrl},
      {ID_POPUP_GOTOCURRENT, &CLogView::OnGotoCurrent},
  };
  for (const Handler& h : handlers) Bind(wxEVT_MENU, h.handler, this, WxId(h.id));
  for (const QueueCommandIdEntry& e : kQueueCommandIds) {
    Bind(wxEVT_UPDATE_UI, &CLogView::OnUpdateQueueCommand, this, WxId(e.designId));
  }
  Bind(wxEVT_MENU, &CLogView::OnRefresh, this, WxId(ID_EDIT_REFRESH));
}

void CLogView::BuildImageList() { AssignImageList(BuildStateImageList(*this), wxIMAGE_LIST_SMALL); }

void CLogView::OnSize(wxSizeEvent& event) {
  SetColumnWidth(0, GetClientSize().x - kColumnMargin);
  event.Skip();
}

// ---- refreshing ----

void CLogView::OnUpdate(CView*, ViewHint hint) {
  switch (hint) {
    case ViewHint::CurrentSession: {
      wxBusyCursor wait;
      ReloadView();
      break;
    }
    case ViewHint::NoCurrentSession:
      ClearView();
      break;
  }
}

void CLogView::RefreshView() {
  ++m_calls.refreshes;
  CSession* session = m_doc.GetCurrentSession();
  if (!session) return;
  switch (m_nViewMode) {
    case ID_VIEW_LOGS: {
      const auto n = static_cast<long>(session->LogSize());
      if (n != GetItemCount()) {
        // Every row index now names another record.
        m_cache.clear();
        SetItemCount(n);
      }
      break;
    }
    case ID_VIEW_STATUS: {
      long active = 0;
      {
        CSession::Guard queue(session->m_csQueue);
        for (const CDownloadItem* item : session->m_queue) {
          if (IsActiveState(item->m_nState.Get())) ++active;
        }
      }
      if (active != GetItemCount()) {
        m_cache.clear();
        SetItemCount(active);
      }
      // The byte counts and states of the transfers move: every row is drawn again.
      Refresh();
      break;
    }
    case ID_VIEW_FILES: {
      {
        CSession::Guard queue(session->m_csQueue);
        const auto n = static_cast<long>(session->m_queue.size());
        if (n != GetItemCount()) {
          m_cache.clear();
          SetItemCount(n);
        }
        WalkFilesQueue(session->m_queue, session->m_settings.UsePriorityFilter.Get(),
                       m_nCurrentItem, m_changedRows);
      }
      // Only the rows whose icon changed are drawn again.
      for (int32_t row : m_changedRows) {
        if (row < GetItemCount()) RefreshItem(row);
      }
      break;
    }
    default:
      break;
  }
}

void CLogView::ReloadView() {
  ++m_calls.reloads;
  RedrawSuspended suspended(*this);
  const long mark = m_nSelectionMark;
  m_cache.clear();
  DeleteAllItems();
  RefreshView();
  // A mark past the new rows selects nothing (the library's list asserts on such a row).
  if (mark >= 0 && mark < GetItemCount()) {
    SetItemState(mark, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EnsureVisible(mark);
  }
}

void CLogView::UpdateView() {
  ++m_calls.updates;
  RedrawSuspended suspended(*this);
  RefreshView();
}

void CLogView::ClearView() {
  RedrawSuspended suspended(*this);
  m_cache.clear();
  DeleteAllItems();
}

// ---- the row cache ----

void CLogView::OnCacheHint(wxListEvent& event) {
  m_cache.clear();
  FillCache(event.GetCacheFrom(), event.GetCacheTo());
}

wxString CLogView::OnGetItemText(long item, long) const {
  ++m_calls.texts;
  const LogCacheEntry* entry = Lookup(item);
  return entry ? entry->strText : wxString();
}

int CLogView::OnGetItemImage(long item) const {
  const LogCacheEntry* entry = Lookup(item);
  return entry ? entry->nImage : -1;
}

const LogCacheEntry* CLogView::FindCached(long item) const {
  for (const LogCacheEntry& entry : m_cache) {
    if (entry.nItem == item) return &entry;
  }
  return nullptr;
}

const LogCacheEntry* CLogView::Lookup(long item) const {
  if (const LogCacheEntry* entry = FindCached(item)) return entry;
  FillCache(item, item);
  return FindCached(item);
}

void CLogView::FillCache(long first, long last) const {
  if (first < 0 || last < first) return;
  CSession* session = m_doc.GetCurrentSession();
  if (!session) return;
  switch (m_nViewMode) {
    case ID_VIEW_LOGS:
      FillLogRows(*session, first, last);
      break;
    case ID_VIEW_STATUS:
      FillStatusRows(*session, first, last);
      break;
    case ID_VIEW_FILES:
      FillFileRows(*session, first, last);
      break;
    default:
      break;
  }
}

// Row r shows record n - 1 - r, n being the control's row count now: the newest on top.
void CLogView::FillLogRows(CSession& session, long first, long last) const {
  const long n = GetItemCount();
  last = std::min(last, n - 1);
  if (first > last) return;
  // The records for rows last down to first, copied under m_csLog and formatted after it, so a
  // worker never waits for the formatting.
  const auto from = static_cast<size_t>(n - 1 - last);
  const std::vector<LogRecord> records =
      session.LogSnapshot(from, static_cast<size_t>(last - first + 1));
  for (long r = first; r <= last; ++r) {
    const auto index = static_cast<size_t>(n - 1 - r) - from;
    if (index >= records.size()) continue;
    m_cache.push_back(
        {static_cast<int32_t>(r), DisplayText(LogRowText(records[index])), IconLogLine});
  }
}

void CLogView::FillStatusRows(CSession& session, long first, long last) const {
  CSession::Guard queue(session.m_csQueue);
  long count = 0;
  for (const CDownloadItem* item : session.m_queue) {
    const ItemState state = item->m_nState.Get();
    if (!IsActiveState(state)) continue;
    if (count >= first) {
      const StatusRow row =
          MakeStatusRow(state, item->m_strUrl, item->m_nBytes.Get(), item->m_bFile);
      m_cache.push_back({static_cast<int32_t>(count), DisplayText(row.text), row.icon});
    }
    if (++count > last) break;
  }
}

void CLogView::FillFileRows(CSession& session, long first, long last) const {
  CSession::Guard queue(session.m_csQueue);
  const auto size = static_cast<long>(session.m_queue.size());
  for (long position = first; position <= last && position < size; ++position) {
    const CDownloadItem& item = *session.m_queue[static_cast<size_t>(position)];
    m_cache.push_back({static_cast<int32_t>(position), DisplayText(item.m_strUrl),
                       GetItemIcon(item.m_nState.Get())});
  }
}

// ---- the queue menu ----

void CLogView::OnContextMenu(wxContextMenuEvent& event) {
  if (m_nViewMode == ID_VIEW_LOGS) return;
  const wxPoint at =
      event.GetPosition() == wxDefaultPosition ? KeyboardMenuPoint() : event.GetPosition();
  // PopupMenuOnce makes this the active view at once: a right click on GTK selects the row
  // under it but leaves the focus, and so the routing, where they were.
  PopupMenuOnce(*this, at, [this, at] {
    ++m_calls.contextMenus;
    m_calls.menuPoint = at;
    return BuildPopup(QueuePopupDef());
  });
}

// At the focused row's text, just past its icon; without a focused row on the screen, at the
// top left of the rows.
wxPoint CLogView::KeyboardMenuPoint() const {
  const wxRect client = GetClientRect();
  wxPoint at(client.x + FromDIP(20), client.y + FromDIP(4));
  const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  wxRect row;
  if (focused >= 0 && GetItemRect(focused, row)) {
    const wxPoint middle(row.x + FromDIP(20), row.y + row.height / 2);
    if (client.Contains(middle)) at = middle;
  }
  return ClientToScreen(at);
}

// ---- the queue commands ----

std::vector<size_t> CLogView::SelectedRows() const {
  std::vector<size_t> rows;
  for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    rows.push_back(static_cast<size_t>(row));
  }
  return rows;
}

bool CLogView::FirstSelectedText(CSession& session, std::string& text) const {
  const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (row < 0) return false;
  if (m_nViewMode != ID_VIEW_FILES) {
    // The row as shown: in the other modes it is no URL of its own.
    text = std::string(OnGetItemText(row, 0).utf8_str());
    return !text.empty();
  }
  // The entry's URL as it is now, not as the cache last formatted it. Its bytes need not be
  // UTF-8; the text takes the same "%XX" form the row shows.
  CSession::Guard queue(session.m_csQueue);
  const std::vector<size_t> at =
      SelectedPositions(session, {static_cast<size_t>(row)}, QueueRows::Files);
  if (at.empty()) return false;
  text = EscapeInvalidUtf8(session.m_queue[at.front()]->m_strUrl);
  return true;
}

void CLogView::RunOnSession(const std::function<void(CSession&)>& command) {
  CSession* session = m_doc.GetCurrentSession();
  if (!session) return;
  wxBusyCursor wait;
  command(*session);
  ReloadView();
}

void CLogView::OnDelete(wxCommandEvent&) {
  ++m_calls.deletes;
  if (AskUser(IDS_CONFIRM_REMOVE, wxYES_NO, wxICON_QUESTION) != wxYES) return;
  // Asked again after the question: the session may have gone while it was open.
  CSession* session = m_doc.GetCurrentSession();
  if (!session) return;
  wxBusyCursor wait;
  std::vector<size_t> rows;
  if (m_nViewMode == ID_VIEW_STATUS || m_nViewMode == ID_VIEW_FILES) rows = SelectedRows();
  // The rows become entries and go under one hold of m_csSession and m_csQueue; the tick
  // message is posted also when none was selected.
  DeleteEntries(*session, rows,
                m_nViewMode == ID_VIEW_STATUS ? QueueRows::Status : QueueRows::Files);
  ReloadView();
}

void CLogView::OnDownloadNow(wxCommandEvent&) {
  // PriorityPending is set in every mode; the selection counts in Files mode only.
  RunOnSession([this](CSession& session) {
    DownloadNow(session, m_nViewMode == ID_VIEW_FILES ? SelectedRows() : std::vector<size_t>());
  });
}

void CLogView::OnMoveToTop(wxCommandEvent&) {
  RunOnSession([this](CSession& session) {
    if (m_nViewMode == ID_VIEW_FILES) MoveToTop(session, SelectedRows());
  });
}

void CLogView::OnMoveToBottom(wxCommandEvent&) {
  RunOnSession([this](CSession& session) {
    if (m_nViewMode == ID_VIEW_FILES) MoveToBottom(session, SelectedRows());
  });
}

// The shuffle runs here, on the user-interface thread, for its whole budget: the wait cursor
// says so.
void CLogView::OnRandomize(wxCommandEvent&) {
  RunOnSession([this](CSession& session) {
    if (m_nViewMode == ID_VIEW_FILES) RandomizeQueue(session);
  });
}

void CLogView::OnIgnoreFilename(wxCommandEvent&) {
  RunOnSession([this](CSession& session) {
    if (m_nViewMode == ID_VIEW_FILES) IgnoreFileNames(session, SelectedRows());
  });
}

void CLogView::OnIgnoreDomain(wxCommandEvent&) {
  RunOnSession([this](CSession& session) {
    if (m_nViewMode == ID_VIEW_FILES) IgnoreServers(session, SelectedRows());
  });
}

void CLogView::OnCopyUrl(wxCommandEvent&) {
  ++m_calls.copies;
  RunOnSession([this](CSession& session) {
    std::string text;
    // A clipboard that cannot be opened is not reported.
    if (FirstSelectedText(session, text)) (void)SetClipboardText(text);
  });
}

void CLogView::OnOpenUrl(wxCommandEvent&) {
  RunOnSession([this](CSession& session) {
    std::string text;
    // Only http and https go to the browser; nothing is reported either way.
    if (FirstSelectedText(session, text)) (void)OpenUrlInBrowser(text);
  });
}

void CLogView::OnGotoCurrent(wxCommandEvent&) {
  RunOnSession([this](CSession&) {
    // The position stays from the last refresh that found an active entry, also across a
    // switch to a session with a shorter queue: at or past the row count there is no row.
    if (m_nCurrentItem < 0 || m_nCurrentItem >= GetItemCount()) {
      RingBell();
      return;
    }
    SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    SetItemState(m_nCurrentItem, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EnsureVisible(m_nCurrentItem);
  });
}

void CLogView::OnUpdateQueueCommand(wxUpdateUIEvent& event) {
  event.Enable(QueueCommandIdEnabled(DesignId(event.GetId()), m_nViewMode,
                                     static_cast<size_t>(GetSelectedItemCount())));
}

void CLogView::OnRefresh(wxCommandEvent&) { ReloadView(); }

int CLogView::SelectRowsForTest(int count) {
  const int rows = std::min<long>(count, GetItemCount());
  for (int r = 0; r < rows; ++r) SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  return rows;
}
