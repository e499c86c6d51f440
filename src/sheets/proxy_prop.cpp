#include "sheets/proxy_prop.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "core/session.h"
#include "settings/setting_fields.h"
#include "sheets/field_validators.h"

CProxyProp::CProxyProp(wxWindow* book, CSession& session) : CSheetPage(book, session, _("Proxy")) {
  if (session.m_pGlobal) m_values = ReadProxyValues(*session.m_pGlobal);
  auto* page = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* proxy = AddGroup(page, _("Proxy Settings"));
  wxWindow* box = GroupBox(proxy);
  auto* useProxy = new wxCheckBox(box, IDC_USE_PROXY, _("Use a proxy"), wxDefaultPosition,
                                  wxDefaultSize, 0, wxGenericValidator(&m_values.useProxy));
  proxy->Add(useProxy, wxSizerFlags().Border(wxALL, 4));
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Host and port stay enabled whatever "Use a proxy" says.
  auto* host = new wxTextCtrl(box, IDC_HOST, wxString(), wxDefaultPosition, wxSize(240, -1), 0,
                              CTextValidator(&m_values.proxy));
  // An integer without range: 0 and 70000 are taken as they stand.
  const FieldLimit& portLimit = SettingRow(&GlobalSettings::Port).limit;
  auto* port = new wxTextCtrl(box, IDC_PORT, wxString(), wxDefaultPosition, wxSize(70, -1), 0,
                              CIntegerValidator(&m_values.port, &portLimit));
  row->Add(new wxStaticText(box, wxID_ANY, _("Proxy &host:")), wxSizerFlags().CentreVertical());
  row->AddSpacer(6);
  row->Add(host, wxSizerFlags().CentreVertical());
  row->AddSpacer(12);
  row->Add(new wxStaticText(box, wxID_ANY, _("&Port:")), wxSizerFlags().CentreVertical());
  row->AddSpacer(6);
  row->Add(port, wxSizerFlags().CentreVertical());
  proxy->Add(row, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, 4));
  // Shown and written back unchanged: it is never enabled.
  auto* useSsl = new wxCheckBox(box, IDC_USE_SSL, _("Use secure SSL"), wxDefaultPosition,
                                wxDefaultSize, wxALIGN_RIGHT, wxGenericValidator(&m_values.useSSL));
  useSsl->Disable();
  proxy->Add(useSsl, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, 4));
  SetSizer(page);

  for (wxWindow* control : std::initializer_list<wxWindow*>{port, host, useSsl, useProxy}) {
    AddExchange(control);
  }
}

void CProxyProp::OnOK() {
  // The lock covers both the pointer test and the write; m_values was already taken from the
  // controls when the page was left or OK was pressed.
  CSession::Guard lock(m_session.m_csSession);
  if (m_session.m_pGlobal) WriteProxyValues(*m_session.m_pGlobal, m_values);
}
