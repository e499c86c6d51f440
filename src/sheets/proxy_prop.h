// The Proxy page: whether and through which proxy the workers connect.
#pragma once

#include "sheets/preference_rules.h"
#include "sheets/sheet_page.h"

class CProxyProp : public CSheetPage {
 public:
  enum { IDC_USE_PROXY = 1021, IDC_HOST = 1022, IDC_PORT = 1023, IDC_USE_SSL = 1024 };

  // Edits the GlobalSettings the (temporary) session points to.
  CProxyProp(wxWindow* book, CSession& session);

  void OnOK() override;

 private:
  ProxyValues m_values;
};
