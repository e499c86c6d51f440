#include "ui/log_view.h"

#include <wx/settings.h>
#include <wx/wupdlock.h>

#include "core/messages.h"
#include "ui/ask_user.h"
#include "ui/command_ids.h"
#include "ui/doc.h"

CLogView::CLogView(wxWindow* parent, CDoc& doc)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxWANTS_CHARS | wxBORDER_THEME),
      m_doc(doc),
      m_nViewMode(ID_VIEW_LOGS) {
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  Bind(wxEVT_MENU, &CLogView::OnDelete, this, WxId(ID_EDIT_DELETE));
  Bind(wxEVT_UPDATE_UI, &CLogView::OnUpdateDelete, this, WxId(ID_EDIT_DELETE));
  Bind(wxEVT_MENU, &CLogView::OnCopyUrl, this, WxId(ID_EDIT_COPY));
  Bind(wxEVT_UPDATE_UI, &CLogView::OnUpdateFilesCommand, this, WxId(ID_EDIT_COPY));
  Bind(wxEVT_MENU, &CLogView::OnRefresh, this, WxId(ID_EDIT_REFRESH));
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
    SetFocus();
    e.Skip();
  });
}

void CLogView::ReloadView() {
  ++m_calls.reloads;
  RefreshView();
}

void CLogView::RefreshView() { ++m_calls.refreshes; }

void CLogView::UpdateView() {
  ++m_calls.updates;
  wxWindowUpdateLocker frozen(this);
  RefreshView();
}

void CLogView::ClearView() {}

void CLogView::OnDelete(wxCommandEvent&) {
  ++m_calls.deletes;
  // The question comes first; removing the entries belongs to the queue commands.
  (void)AskUser(IDS_CONFIRM_REMOVE, wxYES_NO, wxICON_QUESTION);
}

// Logs mode: disabled. Status and Files modes: enabled when at least one row is selected.
void CLogView::OnUpdateDelete(wxUpdateUIEvent& event) {
  event.Enable(m_nViewMode != ID_VIEW_LOGS && m_nSelectedRows > 0);
}

void CLogView::OnCopyUrl(wxCommandEvent&) { ++m_calls.copies; }

// Files mode with at least one selected row.
void CLogView::OnUpdateFilesCommand(wxUpdateUIEvent& event) {
  event.Enable(m_nViewMode == ID_VIEW_FILES && m_nSelectedRows > 0);
}

void CLogView::OnRefresh(wxCommandEvent&) { ReloadView(); }
