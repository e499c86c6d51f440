// The upper pane of the main window: the session list. This is the stand-in pane the frame is
// built and tested against until the list itself lands: it shows nothing yet, carries the
// list's commands (Delete, Refresh) with their real rules, and counts what the frame asks of it.
#pragma once

#include <wx/panel.h>

#include <cstdint>

class CDoc;

class CSessionView : public wxPanel {
 public:
  CSessionView(wxWindow* parent, CDoc& doc);

  // The id of the selected session, or -1 when no row is selected.
  int32_t GetSelectedSessionId() const { return m_nSelectedId; }
  // Deletes every row, then RefreshSessions with texts forced.
  void Rebuild();
  // Brings the rows in line with the scheduler.
  void RefreshSessions(bool force);

  // What the frame and the commands asked of this pane, for the tests.
  struct Calls {
    int rebuilds = 0;
    int refreshes = 0;  // RefreshSessions, forced or not
    int deletes = 0;    // the Delete command ran
  };
  const Calls& GetCalls() const { return m_calls; }
  // Stands in for a click on a row (-1: no selection).
  void SelectSessionForTest(int32_t id) { m_nSelectedId = id; }

 private:
  void OnDelete(wxCommandEvent& event);
  void OnUpdateDelete(wxUpdateUIEvent& event);
  void OnRefresh(wxCommandEvent& event);

  CDoc& m_doc;
  int32_t m_nSelectedId = -1;
  Calls m_calls;
};
