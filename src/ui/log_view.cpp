#include "ui/log_view.h"

#include <wx/imaglist.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/queue_commands.h"
#include "core/session.h"
#include "links/queue_ignore.h"
#include "platform/paths.h"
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

// A saved file as the Files mode shows it: below the download folder (which the session list
// shows) relative to it, so that a narrow column keeps the name; elsewhere whole.
std::string ShownLocalFile(const std::string& stored, const std::filesystem::path& folder) {
  if (stored.empty()) return std::string();
  const std::filesystem::path file = ToNativePath(stored);
  const std::filesystem::path relative = file.lexically_relative(folder);
  if (relative.empty() || *relative.begin() == "..") return PathToUtf8(file);
  return PathToUtf8(relative);
}

uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

CLogView::CLogView(wxWindow* parent, CDoc& doc)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxBORDER_THEME),
      m_doc(doc),
      m_nViewMode(ID_VIEW_LOGS),
      m_statusTimer(this, kStatusTimerId) {
  BuildImageList();
  InsertColumn(0, DisplayText(ScreenMessageText(IDS_COLUMN_ITEM)), wxLIST_FORMAT_LEFT,
               kInitialColumnWidth);

  Bind(wxEVT_LIST_CACHE_HINT, &CLogView::OnCacheHint, this);
  Bind(wxEVT_TIMER, &CLogView::OnStatusTimer, this, kStatusTimerId);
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
  Bind(wxEVT_LIST_ITEM_ACTIVATED, &CLogView::OnItemActivated, this);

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
  FitColumns();
  event.Skip();
}

// Logs mode has one column; Status and Files modes show three more beside the row's text.
void CLogView::SetUpColumns() {
  const int wanted = m_nViewMode == ID_VIEW_LOGS ? 1 : 4;
  while (GetColumnCount() > wanted) DeleteColumn(GetColumnCount() - 1);
  while (GetColumnCount() < wanted) InsertColumn(GetColumnCount(), wxString());
  FitColumns();
}

void CLogView::FitColumns() {
  const int width = GetClientSize().x - kColumnMargin;
  if (GetColumnCount() == 1) {
    SetColumnWidth(0, width);
    return;
  }
  // Status: size, percent, speed; Files: state, size, local file.
  const bool files = m_nViewMode == ID_VIEW_FILES;
  const int widths[3] = {FromDIP(files ? 100 : 90), FromDIP(files ? 80 : 50),
                         files ? std::max(FromDIP(120), width / 3) : FromDIP(90)};
  const int rest = std::max(FromDIP(200), width - widths[0] - widths[1] - widths[2]);
  SetColumnWidth(0, rest);
  for (int c = 0; c < 3 && c + 1 < GetColumnCount(); ++c) SetColumnWidth(c + 1, widths[c]);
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

void CLogView::SetViewMode(int32_t mode) {
  m_nViewMode = mode;
  SetUpColumns();
  if (mode == ID_VIEW_STATUS) {
    m_statusTimer.Start(kStatusMilliseconds);
  } else {
    m_statusTimer.Stop();
    m_transfers.clear();
    m_speeds.clear();
  }
}

void CLogView::OnStatusTimer(wxTimerEvent&) {
  if (m_nViewMode == ID_VIEW_STATUS && IsShownOnScreen()) RefreshView();
}

void CLogView::RefreshView() {
  ++m_calls.refreshes;
  CSession* session = m_doc.GetCurrentSession();
  if (!session) return;
  switch (m_nViewMode) {
    case ID_VIEW_LOGS: {
      const auto n = static_cast<long>(session->LogSize());
      if (n != GetItemCount()) {
        // New records come on top: every row index now names another record, so the
        // selection and the top row are moved along with their records.
        KeptRows kept = KeepRows(session);
        m_cache.clear();
        SetItemCount(n);
        RestoreRows(session, kept);
      }
      break;
    }
    case ID_VIEW_STATUS: {
      KeptRows kept = KeepRows(session);
      TakeTransfers(*session);
      m_cache.clear();
      const auto active = static_cast<long>(m_transfers.size());
      if (active != GetItemCount()) SetItemCount(active);
      RestoreRows(session, kept);
      // The byte counts and states of the transfers move: every row is drawn again.
      Refresh();
      break;
    }
    case ID_VIEW_FILES: {
      // Taken before the queue lock, which comes after the session's.
      const std::vector<CRefHolder<CDownloadItem>> inFlight = session->ActiveItems();
      {
        CSession::Guard queue(session->m_csQueue);
        const auto n = static_cast<long>(session->m_queue.size());
        // Workers only append to the queue: the rows shown keep their entries.
        if (n != GetItemCount()) {
          m_cache.clear();
          SetItemCount(n);
        }
        WalkFilesQueue(session->m_queue, session->m_settings.UsePriorityFilter.Get(),
                       m_nCurrentItem, m_changedRows);
        if (inFlight.size() > 1) {
          const int32_t oldest = OldestInFlightPosition(
              session->m_queue, session->m_settings.UsePriorityFilter.Get(), inFlight[0].Get());
          if (oldest >= 0) m_nCurrentItem = oldest;
        }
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
  m_nShownSession = session->m_nId;
  m_nShownMode = m_nViewMode;
}

void CLogView::TakeTransfers(CSession& session) {
  m_transfers = SessionTransfers(session);
  const uint64_t now = SteadyMs();
  std::unordered_map<const CDownloadItem*, SpeedMeter> speeds;
  for (const CRefHolder<CDownloadItem>& item : m_transfers) {
    auto it = m_speeds.find(item.Get());
    SpeedMeter meter = it != m_speeds.end() ? std::move(it->second) : SpeedMeter();
    meter.Add(now, item->m_nBytes.Get());
    speeds.emplace(item.Get(), std::move(meter));
  }
  // The transfers that ended take their meters with them.
  m_speeds = std::move(speeds);
}

std::vector<CLogView::RowKey> CLogView::RowKeysNow(CSession& session) const {
  std::vector<RowKey> keys;
  if (m_nShownMode == ID_VIEW_STATUS) {
    for (const CRefHolder<CDownloadItem>& item : m_transfers)
      keys.push_back(reinterpret_cast<RowKey>(item.Get()));
  } else if (m_nShownMode == ID_VIEW_FILES) {
    CSession::Guard queue(session.m_csQueue);
    keys.reserve(session.m_queue.size());
    for (const CDownloadItem* item : session.m_queue)
      keys.push_back(reinterpret_cast<RowKey>(item));
  }
  return keys;
}

CLogView::KeptRows CLogView::KeepRows(CSession* session) {
  KeptRows kept;
  if (!session || session->m_nId != m_nShownSession || m_nViewMode != m_nShownMode) return kept;
  kept.valid = true;
  const long count = GetItemCount();
  const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  const long top = count > 0 ? GetTopItem() : 0;
  if (m_nShownMode == ID_VIEW_LOGS) {
    for (long r = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r >= 0;
         r = GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
      if (auto record = LogRecordOfRow(count, r)) kept.selected.push_back(*record);
    }
    if (auto record = LogRecordOfRow(count, focused)) kept.focused = *record;
    if (top > 0) kept.top = LogRecordOfRow(count, top);
    return kept;
  }
  // Entries: the rows' entries now, each held so that its address names no other entry later.
  CSession::Guard queue(session->m_csQueue);
  auto entryOf = [&](long r) -> CDownloadItem* {
    if (r < 0) return nullptr;
    const auto at = static_cast<size_t>(r);
    if (m_nShownMode == ID_VIEW_STATUS)
      return at < m_transfers.size() ? m_transfers[at].Get() : nullptr;
    return at < session->m_queue.size() ? session->m_queue[at] : nullptr;
  };
  auto keep = [&](long r) -> std::optional<RowKey> {
    CDownloadItem* item = entryOf(r);
    if (!item) return std::nullopt;
    kept.held.emplace_back(item);
    return reinterpret_cast<RowKey>(item);
  };
  for (long r = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r >= 0;
       r = GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    if (auto key = keep(r)) kept.selected.push_back(*key);
  }
  kept.focused = keep(focused);
  if (top > 0) kept.top = keep(top);
  return kept;
}

void CLogView::RestoreRows(CSession* session, const KeptRows& kept) {
  const long count = GetItemCount();
  // The library's list keeps its selection by row number: it is set afresh.
  if (count > 0) SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  if (!kept.valid || !session || count == 0) {
    if (count > 0) ScrollToTop(0);
    return;
  }
  std::vector<long> selected;
  std::optional<long> focused, top;
  if (m_nViewMode == ID_VIEW_LOGS) {
    for (RowKey key : kept.selected) {
      if (auto row = LogRowOfRecord(count, key)) selected.push_back(*row);
    }
    if (kept.focused) focused = LogRowOfRecord(count, *kept.focused);
    if (kept.top) top = LogRowOfRecord(count, *kept.top);
  } else {
    const std::vector<RowKey> rowKeys = RowKeysNow(*session);
    selected = RowsOfKeys(rowKeys, kept.selected);
    if (kept.focused) {
      const std::vector<long> at = RowsOfKeys(rowKeys, {*kept.focused});
      if (!at.empty()) focused = at.front();
    }
    if (kept.top) {
      const std::vector<long> at = RowsOfKeys(rowKeys, {*kept.top});
      if (!at.empty()) top = at.front();
    }
  }
  for (long row : selected) SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  // The focus goes with the selection: a click after this starts from the row it shows.
  if (!focused && !selected.empty()) focused = selected.front();
  if (focused) {
    SetItemState(*focused, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    m_nSelectionMark = *focused;
  } else {
    m_nSelectionMark = selected.empty() ? -1 : selected.front();
  }
  ScrollToTop(top.value_or(0));
}

// Scrolls so that the row is the top one (as far as the rows below it allow).
void CLogView::ScrollToTop(long row) {
  const long count = GetItemCount();
  if (count <= 0) return;
  row = std::clamp(row, 0L, count - 1);
  if (GetTopItem() == row) return;
  if (row > 0) EnsureVisible(count - 1);
  EnsureVisible(row);
}

void CLogView::ReloadView() {
  CSession* session = m_doc.GetCurrentSession();
  ReloadKeeping(session, KeepRows(session));
}

void CLogView::ReloadKeeping(CSession* session, const KeptRows& kept) {
  ++m_calls.reloads;
  RedrawSuspended suspended(*this);
  m_cache.clear();
  DeleteAllItems();
  m_nShownSession = -1;
  RefreshView();
  RestoreRows(session, kept);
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

wxString CLogView::OnGetItemText(long item, long column) const {
  if (column <= 0) ++m_calls.texts;
  const LogCacheEntry* entry = Lookup(item);
  if (!entry) return wxString();
  if (column <= 0) return entry->strText;
  const auto at = static_cast<size_t>(column - 1);
  return at < entry->details.size() ? entry->details[at] : wxString();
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
        {static_cast<int32_t>(r), DisplayText(LogRowText(records[index])), IconLogLine, {}});
  }
}

void CLogView::FillStatusRows(CSession& session, long first, long last) const {
  CSession::Guard queue(session.m_csQueue);
  const auto size = static_cast<long>(m_transfers.size());
  for (long r = first; r <= last && r < size; ++r) {
    const CDownloadItem& item = *m_transfers[static_cast<size_t>(r)];
    const uint64_t bytes = item.m_nBytes.Get();
    const auto speed = m_speeds.find(&item);
    const StatusRow row = MakeStatusRow(item.m_nState.Get(), item.m_strUrl, bytes, item.m_bFile);
    LogCacheEntry entry{static_cast<int32_t>(r), DisplayText(row.text), row.icon, {}};
    if (!row.text.empty()) {
      const RowDetails details =
          TransferDetails(bytes, item.m_nLength.Get(),
                          speed != m_speeds.end() ? speed->second.BytesPerSecond() : 0);
      for (size_t c = 0; c < details.size(); ++c) entry.details[c] = DisplayText(details[c]);
    }
    m_cache.push_back(std::move(entry));
  }
}

void CLogView::FillFileRows(CSession& session, long first, long last) const {
  const std::filesystem::path folder = ToNativePath(session.m_settings.DownloadPath.Get());
  CSession::Guard queue(session.m_csQueue);
  const auto size = static_cast<long>(session.m_queue.size());
  for (long position = first; position <= last && position < size; ++position) {
    const CDownloadItem& item = *session.m_queue[static_cast<size_t>(position)];
    const ItemState state = item.m_nState.Get();
    const std::string local = ShownLocalFile(item.m_strLocalFile, folder);
    LogCacheEntry entry{
        static_cast<int32_t>(position), DisplayText(item.m_strUrl), GetItemIcon(state), {}};
    const RowDetails details =
        EntryDetails(state, item.m_nLength.Get(), item.m_nBytes.Get(), local);
    for (size_t c = 0; c < details.size(); ++c) entry.details[c] = DisplayText(details[c]);
    m_cache.push_back(std::move(entry));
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

void CLogView::RunOnSession(const std::function<void(CSession&)>& command, bool selects) {
  CSession* session = m_doc.GetCurrentSession();
  if (!session) return;
  wxBusyCursor wait;
  // Kept before the command moves or removes entries: afterwards the rows name others. A
  // command that selects rows itself keeps its own selection.
  KeptRows kept = selects ? KeptRows() : KeepRows(session);
  command(*session);
  if (selects) kept = KeepRows(session);
  ReloadKeeping(session, kept);
}

void CLogView::OnDelete(wxCommandEvent&) {
  ++m_calls.deletes;
  if (AskUser(IDS_CONFIRM_REMOVE, wxYES_NO, wxICON_QUESTION) != wxYES) return;
  // Asked again after the question: the session may have gone while it was open.
  CSession* session = m_doc.GetCurrentSession();
  if (!session) return;
  wxBusyCursor wait;
  KeptRows kept = KeepRows(session);
  std::vector<size_t> rows;
  if (m_nViewMode == ID_VIEW_FILES) rows = SelectedRows();
  if (m_nViewMode == ID_VIEW_STATUS) {
    // The transfers shown, never whatever holds their rows now; one that has ended since is
    // left alone. Only this thread removes entries, so the positions hold until the delete.
    std::vector<const CDownloadItem*> shown;
    for (size_t row : SelectedRows()) {
      if (row < m_transfers.size()) shown.push_back(m_transfers[row].Get());
    }
    CSession::Guard queue(session->m_csQueue);
    for (size_t at = 0; at < session->m_queue.size(); ++at) {
      const CDownloadItem* item = session->m_queue[at];
      if (item->IsActive() && std::find(shown.begin(), shown.end(), item) != shown.end())
        rows.push_back(at);
    }
  }
  // The entries go under one hold of m_csSession and m_csQueue; the tick message is posted
  // also when none was selected.
  DeleteEntries(*session, rows, QueueRows::Files);
  ReloadKeeping(session, kept);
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
  RunOnSession(
      [this](CSession&) {
        // The position stays from the last refresh that found an active entry, also across a
        // switch to a session with a shorter queue: at or past the row count there is no row.
        if (m_nCurrentItem < 0 || m_nCurrentItem >= GetItemCount()) {
          RingBell();
          return;
        }
        SetItemState(-1, 0, wxLIST_STATE_SELECTED);
        SetItemState(m_nCurrentItem, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        EnsureVisible(m_nCurrentItem);
      },
      /*selects=*/true);
}

void CLogView::OnUpdateQueueCommand(wxUpdateUIEvent& event) {
  event.Enable(QueueCommandIdEnabled(DesignId(event.GetId()), m_nViewMode,
                                     static_cast<size_t>(GetSelectedItemCount())));
}

void CLogView::OnRefresh(wxCommandEvent&) { ReloadView(); }

void CLogView::OnItemActivated(wxListEvent& event) {
  if (m_nViewMode != ID_VIEW_FILES) return;
  CSession* session = m_doc.GetCurrentSession();
  if (!session) return;
  std::string file;
  {
    CSession::Guard queue(session->m_csQueue);
    const long row = event.GetIndex();
    if (row < 0 || static_cast<size_t>(row) >= session->m_queue.size()) return;
    const CDownloadItem& item = *session->m_queue[static_cast<size_t>(row)];
    if (item.m_nState.Get() != ItemDone || item.m_strLocalFile.empty()) return;
    file = PathToUtf8(ToNativePath(item.m_strLocalFile));
  }
  // Only a file that stands inside the session's download folder is handed to the desktop.
  const std::string folder = PathToUtf8(ToNativePath(session->m_settings.DownloadPath.Get()));
  std::error_code ec;
  if (!ResolvesInsideFolder(file, folder) ||
      !std::filesystem::is_regular_file(Utf8ToPath(file), ec))
    return;
  (void)GetDesktopServices().OpenPath(file);
}

int CLogView::SelectRowsForTest(int count) {
  const int rows = std::min<long>(count, GetItemCount());
  for (int r = 0; r < rows; ++r) SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  return rows;
}
