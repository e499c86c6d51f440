#include "sheets/pref_prop.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "core/session.h"
#include "settings/setting_fields.h"
#include "sheets/field_validators.h"

namespace {

// Without settings the page is still built and shows default values; OnOK tests the pointer again
// and then stores nothing.
GlobalSettings& GlobalsOf(CSession& session) {
  static GlobalSettings unused;  // a session always points to the document's; never written
  return session.m_pGlobal ? *session.m_pGlobal : unused;
}

}  // namespace

CPrefProp::CPrefProp(wxWindow* book, CSession& session)
    : CSheetPage(book, session, _("Preferences")),
      m_values(ReadPrefValues(GlobalsOf(session))),
      m_nConnections(session.m_settings.Connections) {
  auto* page = new wxBoxSizer(wxVERTICAL);
  const FieldLimit& threadsLimit = SettingRow(&GlobalSettings::Threads).limit;
  const FieldLimit& connectionsLimit = SettingRow(&SessionSettings::Connections).limit;

  wxStaticBoxSizer* prefs = AddGroup(page, _("Preferences"));
  wxWindow* box = GroupBox(prefs);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  m_pThreads = new wxTextCtrl(box, IDC_THREADS, wxString(), wxDefaultPosition, wxSize(50, -1), 0,
                              CIntegerValidator(&m_values.threads, &threadsLimit));
  MakeDigitsOnly(m_pThreads);
  m_pThreadsSpin = new wxSpinButton(box, IDC_THREADS_SPIN, wxDefaultPosition, wxDefaultSize,
                                    wxSP_VERTICAL | wxSP_ARROW_KEYS);
  m_pThreadsSpin->SetRange(threadsLimit.minimum, threadsLimit.maximum);
  row->Add(new wxStaticText(box, wxID_ANY, _("&Number of threads:")),
           wxSizerFlags().CentreVertical());
  row->AddSpacer(8);
  row->Add(m_pThreads, wxSizerFlags().CentreVertical());
  row->Add(m_pThreadsSpin, wxSizerFlags().Expand());
  // Beside the sessions: the transfers each of them keeps in flight.
  m_pConnections =
      new wxTextCtrl(box, IDC_CONNECTIONS, wxString(), wxDefaultPosition, wxSize(50, -1), 0,
                     CIntegerValidator(&m_nConnections, &connectionsLimit));
  MakeDigitsOnly(m_pConnections);
  m_pConnectionsSpin = new wxSpinButton(box, IDC_CONNECTIONS_SPIN, wxDefaultPosition, wxDefaultSize,
                                        wxSP_VERTICAL | wxSP_ARROW_KEYS);
  m_pConnectionsSpin->SetRange(connectionsLimit.minimum, connectionsLimit.maximum);
  row->AddSpacer(16);
  row->Add(new wxStaticText(box, wxID_ANY, _("Connections &each:")),
           wxSizerFlags().CentreVertical());
  row->AddSpacer(8);
  row->Add(m_pConnections, wxSizerFlags().CentreVertical());
  row->Add(m_pConnectionsSpin, wxSizerFlags().Expand());
  prefs->Add(row, wxSizerFlags().Border(wxALL, 4));
  auto check = [box](int id, const wxString& caption, bool* value) {
    return new wxCheckBox(box, id, caption, wxDefaultPosition, wxDefaultSize, 0,
                          wxGenericValidator(value));
  };
  wxCheckBox* clipboard =
      check(IDC_CLIPBOARD, _("Activate C&lipboard listener"), &m_values.clipboardListener);
  wxCheckBox* deleteDone =
      check(IDC_DELETE_WHEN_DONE, _("&Delete tasks when finished"), &m_values.deleteThreadWhenDone);
  wxCheckBox* quit =
      check(IDC_QUIT_WHEN_DONE, _("&Quit application when all entries are processed"),
            &m_values.quitWhenDone);
  for (wxCheckBox* c : {clipboard, deleteDone, quit}) {
    prefs->Add(c, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, 4));
  }

  wxStaticBoxSizer* browser = AddGroup(page, _("Browser"));
  box = GroupBox(browser);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  auto* agent = new wxChoice(box, IDC_AGENT, wxDefaultPosition, wxDefaultSize, wxArrayString(), 0,
                             wxGenericValidator(&m_values.agentChoice));
  for (const char* item : {"Netgarner", "Internet Explorer"}) agent->Append(item);
  grid->Add(new wxStaticText(box, wxID_ANY, _("&Identify as:")), wxSizerFlags().CentreVertical());
  grid->Add(agent);
  browser->Add(grid, wxSizerFlags().Border(wxALL, 4));
  auto* compatibility =
      new wxCheckBox(box, IDC_COMPATIBILITY, _("Use Compatibility &Mode:"), wxDefaultPosition,
                     wxDefaultSize, wxALIGN_RIGHT, wxGenericValidator(&m_values.compatibilityMode));
  browser->Add(compatibility, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, 4));
  SetSizer(page);

  for (wxWindow* control : std::initializer_list<wxWindow*>{
           m_pThreads, m_pConnections, deleteDone, clipboard, compatibility, quit, agent}) {
    AddExchange(control);
  }
  // Each spin and its text follow each other.
  const auto pair = [](wxTextCtrl* text, wxSpinButton* spin) {
    spin->Bind(wxEVT_SPIN, [text](wxSpinEvent& event) {
      text->ChangeValue(wxString::Format("%d", event.GetPosition()));
    });
    text->Bind(wxEVT_TEXT, [text, spin](wxCommandEvent& event) {
      event.Skip();
      long typed = 0;
      if (text->GetValue().ToLong(&typed) && typed >= spin->GetMin() && typed <= spin->GetMax()) {
        spin->SetValue(static_cast<int>(typed));
      }
    });
  };
  pair(m_pThreads, m_pThreadsSpin);
  pair(m_pConnections, m_pConnectionsSpin);
}

void CPrefProp::OnInitDialog() {
  CSheetPage::OnInitDialog();
  m_pThreadsSpin->SetValue(m_values.threads);
  m_pConnectionsSpin->SetValue(m_nConnections);
}

void CPrefProp::OnOK() {
  CSession::Guard lock(m_session.m_csSession);
  if (m_session.m_pGlobal) WritePrefValues(*m_session.m_pGlobal, m_values);
  m_session.m_settings.Connections = m_nConnections;
}
