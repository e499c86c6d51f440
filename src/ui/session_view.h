// The upper pane of the main window: the session list. One row per session the scheduler knows,
// matched by the session id in the row's item data, with its state icon, start URL, processed
// files against the queue length and bytes received. Its selected row is the current session;
// it writes the run's totals into the status bar and refreshes itself every two seconds.
#pragma once

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <cstdint>
#include <map>
#include <string>

#include "ui/progress_rules.h"
#include "ui/view.h"
#include "ui/view_rows.h"

class CDoc;
class CSession;
class ProfileStore;

class CSessionView : public wxListCtrl, public CView {
 public:
  static constexpr int kRefreshTimerId = 55;
  static constexpr int kRefreshMilliseconds = 1000;

  // Reads the column widths ("Columns") from the profile, which must outlive the view; they are
  // written back when the view goes.
  CSessionView(wxWindow* parent, CDoc& doc, ProfileStore& profile);
  ~CSessionView() override;

  // The id of the selected session (the first selected row's item data), or -1.
  int32_t GetSelectedSessionId() const override;
  // The list announces the current session itself; nothing of the others concerns it.
  void OnUpdate(CView*, ViewHint) override {}
  // Deletes every row, then RefreshSessions with texts forced.
  void Rebuild();
  // Brings the rows in line with the scheduler; force rewrites every row's texts.
  void RefreshSessions(bool force);

  // What the frame and the commands asked of this view, for the tests.
  struct Calls {
    int rebuilds = 0;
    int refreshes = 0;     // RefreshSessions, forced or not
    int deletes = 0;       // the Delete command ran
    int properties = 0;    // a double click ran the session-properties command
    int contextMenus = 0;  // the Edit popup was built to be shown
  };
  const Calls& GetCalls() const { return m_calls; }
  // Selects the row of that session as a click would (-1: no row selected). False when no row
  // holds it.
  bool SelectSessionForTest(int32_t id);
  // The row holding the session, or -1.
  long FindSessionRow(int32_t id) const;
  bool IsRefreshTimerRunning() const { return m_timer.IsRunning(); }
  // The window that gets the clicks on the rows and on the empty space below them.
  wxWindow* RowsWindow();
  // The column the rows are sorted by (-1: none, new rows on top) and its direction.
  int GetSortColumn() const { return m_nSortColumn; }
  bool IsSortAscending() const { return m_bSortAscending; }

  // What the view knows of a session's row between refreshes.
  struct RowState {
    SessionSortKey key;
    std::string bytesTip;
    bool seen = false;  // drawn before
  };

 private:
  void BuildImageList();
  // One session's figures, read under its m_csSession; texts: whether its texts are to be
  // drawn (forced, running, or its state changed since the last drawing).
  struct RowFigures {
    int32_t id = 0;
    std::string url;
    std::string folder;
    SessionFigures figures;
    int32_t icon = 0;
    bool texts = false;
  };
  RowFigures ReadFigures(CSession& session, bool force);
  // Draws the row from the figures, without a lock held.
  void DrawRow(long row, const RowFigures& figures);
  void SortRows();
  // The Item column takes the width the other columns leave.
  void FitItemColumn();
  void OnColumnClick(wxListEvent& event);
  // The exact byte count as the tool tip of the Bytes cell under the pointer.
  void OnRowsMotion(wxMouseEvent& event);

  void OnItemSelected(wxListEvent& event);
  void OnItemDeselected(wxListEvent& event);
  void OnDelete(wxCommandEvent& event);
  void OnUpdateDelete(wxUpdateUIEvent& event);
  void OnRefresh(wxCommandEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnRowsDoubleClick(wxMouseEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);

  CDoc& m_doc;
  ProfileStore& m_profile;
  wxTimer m_timer;
  Calls m_calls;
  std::map<int32_t, RowState> m_rows;      // by session id
  std::map<int32_t, SpeedMeter> m_speeds;  // by session id
  int m_nSortColumn = -1;
  bool m_bSortAscending = true;
  bool m_bSorting = false;  // the sort's own selection changes concern no other view
};
