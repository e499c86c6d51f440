// The lower pane of the main window: the current session's log, transfers or queue. This is the
// stand-in pane the frame is built and tested against until the view itself lands: it keeps the
// mode, carries the commands that reach it through the Edit menu and the accelerators (Delete,
// Copy URL, Refresh) with their real update rules, and counts what the frame asks of it.
#pragma once

#include <wx/panel.h>

#include <cstdint>

class CDoc;

class CLogView : public wxPanel {
 public:
  CLogView(wxWindow* parent, CDoc& doc);

  // ID_VIEW_LOGS, ID_VIEW_STATUS or ID_VIEW_FILES; set only by the frame.
  int32_t GetViewMode() const { return m_nViewMode; }
  void SetViewMode(int32_t mode) { m_nViewMode = mode; }

  // Empties the view and fills it again in the current mode.
  void ReloadView();
  // Brings the rows in line with the current session without emptying the view.
  void RefreshView();
  // RefreshView with redrawing suspended, then a full repaint.
  void UpdateView();
  // Deletes every row.
  void ClearView();

  struct Calls {
    int reloads = 0;
    int refreshes = 0;  // RefreshView, also through UpdateView
    int updates = 0;
    int deletes = 0;  // the Delete command ran (it asks its question)
    int copies = 0;   // the Copy URL command ran
  };
  const Calls& GetCalls() const { return m_calls; }
  // Stands in for selected rows.
  void SelectRowsForTest(int count) { m_nSelectedRows = count; }

 private:
  void OnDelete(wxCommandEvent& event);
  void OnUpdateDelete(wxUpdateUIEvent& event);
  void OnCopyUrl(wxCommandEvent& event);
  void OnUpdateFilesCommand(wxUpdateUIEvent& event);
  void OnRefresh(wxCommandEvent& event);

  CDoc& m_doc;
  int32_t m_nViewMode;
  int m_nSelectedRows = 0;
  Calls m_calls;
};
