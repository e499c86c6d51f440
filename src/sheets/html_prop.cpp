#include "sheets/html_prop.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/scan_setup.h"
#include "core/session.h"
#include "core/states.h"
#include "settings/field_checks.h"
#include "sheets/field_validators.h"
#include "sheets/session_sheet.h"

CHtmlProp::CHtmlProp(wxWindow* book, CSession& session)
    : CSheetPage(book, session, _("Html Path")),
      m_values(ReadHtmlValues(session)),
      m_strLoadedUrl(m_values.url),
      m_bEditable(IsSourceEditable(session)) {
  auto* page = new wxBoxSizer(wxVERTICAL);

  wxStaticBoxSizer* url = AddGroup(page, _("URL"));
  wxWindow* box = GroupBox(url);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  m_pUrl = new wxTextCtrl(box, IDC_URL, wxString(), wxDefaultPosition, wxSize(340, -1), 0,
                          CTextValidator(&m_values.url, kMaxUrlChars));
  grid->Add(new wxStaticText(box, wxID_ANY, _("&URL:")), wxSizerFlags().CentreVertical());
  grid->Add(m_pUrl, wxSizerFlags().Expand());
  url->Add(grid, wxSizerFlags().Expand().Border(wxALL, 4));

  static_assert(IDC_PASSWORD == IDC_USER + 1);
  AddLoginGroup(page, IDC_USER, &m_values.url, &m_values.user, &m_values.password, LastHtmlLogin(),
                m_pUser, m_pPassword);
  SetSizer(page);

  for (wxWindow* control : {static_cast<wxWindow*>(m_pUrl), static_cast<wxWindow*>(m_pUser),
                            static_cast<wxWindow*>(m_pPassword)}) {
    AddExchange(control);
  }
  m_pUrl->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    (void)UpdateData(true);
  });
  // The box opens with "http://" or a caught URL: the first thing typed replaces it. Later
  // clicks place the caret as usual. The click that gave the focus would undo a selection made
  // at once.
  m_pUrl->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    if (m_bUrlFocused) return;
    m_bUrlFocused = true;
    CallAfter([this] { m_pUrl->SelectAll(); });
  });
}

void CHtmlProp::OnInitDialog() {
  CSheetPage::OnInitDialog();
  m_pUrl->SetEditable(m_bEditable);
  OfferLogin();
  (void)UpdateData(false);
  m_pUrl->SetFocus();
}

bool CHtmlProp::OnKillActive() {
  if (!CSheetPage::OnKillActive()) return false;
  AcceptSourceOnLeave(m_bEditable, SessionHtmlScan, m_values.url, m_values.user, m_values.password);
  return true;
}

void CHtmlProp::OnOK() {
  // A URL that was stored cleaned already is not decoded a second time when it comes back
  // unchanged; a new session's URL (typed or handed in) is always cleaned.
  const bool stored = m_session.m_nState.Get() != SessionNew;
  if (!m_bEditable || (stored && m_values.url == m_strLoadedUrl)) {
    m_values.url = m_strLoadedUrl;
  } else {
    CleanHtmlSource(m_values);
  }
  RememberLogin(m_values.url);
  WriteHtmlValues(m_session, m_values);
}
