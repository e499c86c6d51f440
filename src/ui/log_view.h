// The lower pane of the main window: the current session's log (newest first), its transfers in
// progress, or its whole queue of files. A virtual list: the control knows only the number of
// rows and asks for the text and icon of the rows it paints, which the view answers from a small
// cache of formatted rows that it fills for the range the control announces.
#pragma once

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/download_item.h"
#include "core/ref_counted.h"
#include "ui/progress_rules.h"
#include "ui/view.h"

class CDoc;
class CSession;

// One formatted row.
struct LogCacheEntry {
  int32_t nItem;  // row index in the control
  wxString strText;
  int32_t nImage;                   // a StateIcon
  std::array<wxString, 3> details;  // the columns beside the text (Status and Files modes)
};

class CLogView : public wxListCtrl, public CView {
 public:
  CLogView(wxWindow* parent, CDoc& doc);

  // Another current session reloads the view, with the wait cursor; none empties it.
  void OnUpdate(CView* sender, ViewHint hint) override;

  // ID_VIEW_LOGS, ID_VIEW_STATUS or ID_VIEW_FILES; set only by the frame.
  int32_t GetViewMode() const { return m_nViewMode; }
  // Status mode refreshes itself every second while it is shown.
  void SetViewMode(int32_t mode);
  // The queue position "Goto Current" selects, or -1; kept by the Files-mode refresh.
  int32_t GetCurrentItem() const { return m_nCurrentItem; }
  // The row the selection was last anchored at (last selected or focused), or -1.
  long GetSelectionMark() const { return m_nSelectionMark; }

  static constexpr int kStatusTimerId = 56;
  static constexpr int kStatusMilliseconds = 1000;
  bool IsStatusTimerRunning() const { return m_statusTimer.IsRunning(); }
  int StatusTimerInterval() const { return m_statusTimer.GetInterval(); }

  // Empties the control and fills it again in the current mode. In the same session and mode the
  // selected, focused and top rows are those showing the same records or entries as before (an
  // entry that has gone is selected no more); another session or mode opens at the top (in Logs
  // mode the newest record) with nothing selected.
  void ReloadView();
  // Brings the row count (and in Files mode the changed icons and the current position) in line
  // with the current session without emptying the control.
  void RefreshView();
  // RefreshView with redrawing suspended, then a full repaint.
  void UpdateView();
  // Deletes every row, with redrawing suspended, and repaints.
  void ClearView();

  // The control's questions, answered from the cache (a row missing there is formatted alone;
  // a row the data does not hold gets an empty answer). The control calls them on the
  // user-interface thread only, which is what lets these const members fill the cache.
  wxString OnGetItemText(long item, long column) const override;
  int OnGetItemImage(long item) const override;

  struct Calls {
    int reloads = 0;
    int refreshes = 0;  // RefreshView, also through UpdateView
    int updates = 0;
    int deletes = 0;                        // the Delete command ran (it asks its question)
    int copies = 0;                         // the Copy URL command ran
    int texts = 0;                          // OnGetItemText for a row's first column
    int contextMenus = 0;                   // queue menus built to be shown
    wxPoint menuPoint = wxDefaultPosition;  // the screen point the last one was shown at
  };
  const Calls& GetCalls() const { return m_calls; }
  // Selects the first count rows (at most as many as there are); returns how many it selected.
  int SelectRowsForTest(int count);
  // The cached rows, in the order they were added.
  const std::vector<LogCacheEntry>& GetCacheForTest() const { return m_cache; }

 private:
  // Appends the rows first to last of the current mode to the cache.
  void FillCache(long first, long last) const;
  void FillLogRows(CSession& session, long first, long last) const;
  void FillStatusRows(CSession& session, long first, long last) const;
  void FillFileRows(CSession& session, long first, long last) const;
  const LogCacheEntry* FindCached(long item) const;
  const LogCacheEntry* Lookup(long item) const;
  void BuildImageList();
  void SetUpColumns();
  void FitColumns();

  // What a row shows, as a key that outlives its row number: a log record's index, or an
  // entry's address (the view holds a reference to every entry it keeps a key of).
  using RowKey = uintptr_t;
  struct KeptRows {
    bool valid = false;  // the rows belonged to the session and mode shown now
    std::vector<RowKey> selected;
    std::optional<RowKey> focused;
    std::optional<RowKey> top;  // empty: the view was at its top and stays there
    std::vector<CRefHolder<CDownloadItem>> held;
  };
  // The keys of the selected, focused and top rows as the control shows them now.
  KeptRows KeepRows(CSession* session);
  // Selects, focuses and scrolls to the rows that show those keys now.
  void RestoreRows(CSession* session, const KeptRows& kept);
  // The key row r shows now; empty when it shows nothing.
  std::vector<RowKey> RowKeysNow(CSession& session) const;
  // The Status rows afresh from the session's transfers, with their speed samples.
  void TakeTransfers(CSession& session);
  void ScrollToTop(long row);
  // ReloadView with rows kept before a command changed the queue.
  void ReloadKeeping(CSession* session, const KeptRows& kept);
  void OnStatusTimer(wxTimerEvent& event);

  void OnCacheHint(wxListEvent& event);
  void OnSize(wxSizeEvent& event);

  // The queue menu (Status and Files modes), at the pointer or, opened from the keyboard, at
  // the focused row.
  void OnContextMenu(wxContextMenuEvent& event);
  wxPoint KeyboardMenuPoint() const;

  // The queue commands: from the queue menu, the Edit menu and the accelerators, through the
  // frame's routing while this view is the active one. One update handler serves them all.
  void OnDelete(wxCommandEvent& event);
  void OnDownloadNow(wxCommandEvent& event);
  void OnMoveToTop(wxCommandEvent& event);
  void OnMoveToBottom(wxCommandEvent& event);
  void OnRandomize(wxCommandEvent& event);
  void OnIgnoreFilename(wxCommandEvent& event);
  void OnIgnoreDomain(wxCommandEvent& event);
  void OnCopyUrl(wxCommandEvent& event);
  void OnOpenUrl(wxCommandEvent& event);
  void OnGotoCurrent(wxCommandEvent& event);
  void OnUpdateQueueCommand(wxUpdateUIEvent& event);
  void OnRefresh(wxCommandEvent& event);
  // A double click (or Enter) on a downloaded entry in Files mode opens its file.
  void OnItemActivated(wxListEvent& event);

  // A command of the queue menu other than Delete: nothing without a current session, else the
  // command with the wait cursor, then ReloadView.
  void RunOnSession(const std::function<void(CSession&)>& command, bool selects = false);
  // The selected rows, ascending (the operations map them onto entries under the queue lock).
  std::vector<size_t> SelectedRows() const;
  // The text of the first selected row as UTF-8 (in Files mode the entry's URL, with "%XX" for
  // bytes that are not UTF-8); false when no row is selected or it names no entry any more.
  bool FirstSelectedText(CSession& session, std::string& text) const;

  CDoc& m_doc;
  int32_t m_nViewMode;
  int32_t m_nCurrentItem = -1;
  mutable std::vector<LogCacheEntry> m_cache;
  long m_nSelectionMark = -1;
  std::vector<int32_t> m_changedRows;  // the Files refresh's scratch list
  // The session and mode the rows were last filled for (-1, 0: none).
  int32_t m_nShownSession = -1;
  int32_t m_nShownMode = 0;
  // Status mode's rows as last shown, and each transfer's speed.
  std::vector<CRefHolder<CDownloadItem>> m_transfers;
  std::unordered_map<const CDownloadItem*, SpeedMeter> m_speeds;
  wxTimer m_statusTimer;
  mutable Calls m_calls;
};
