#include "ui/session_view.h"

#include <wx/settings.h>

#include "core/frame_sink.h"
#include "core/session.h"
#include "ui/command_ids.h"
#include "ui/doc.h"

CSessionView::CSessionView(wxWindow* parent, CDoc& doc)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxWANTS_CHARS | wxBORDER_THEME),
      m_doc(doc) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  Bind(wxEVT_MENU, &CSessionView::OnDelete, this, WxId(ID_EDIT_DELETE));
  Bind(wxEVT_UPDATE_UI, &CSessionView::OnUpdateDelete, this, WxId(ID_EDIT_DELETE));
  Bind(wxEVT_MENU, &CSessionView::OnRefresh, this, WxId(ID_EDIT_REFRESH));
  // A click into the pane makes it the active view, as a click into the list will.
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    SetFocus();
    e.Skip();
  });
}

void CSessionView::Rebuild() {
  ++m_calls.rebuilds;
  RefreshSessions(true);
}

void CSessionView::RefreshSessions(bool) { ++m_calls.refreshes; }

void CSessionView::OnDelete(wxCommandEvent&) {
  ++m_calls.deletes;
  CSession* session = m_doc.GetCurrentSession();
  if (!session) return;
  CSession::Guard lock(session->m_csSession);
  session->m_bStop = true;
  PostToFrame(WM_APP_TICKNOW, 0, 0);
}

void CSessionView::OnUpdateDelete(wxUpdateUIEvent& event) { event.Enable(m_nSelectedId >= 0); }

void CSessionView::OnRefresh(wxCommandEvent&) { Rebuild(); }
