// The Html Path page: the start URL of an HTML Scan and an optional login for its site.
#pragma once

#include <string>

#include "sheets/sheet_page.h"
#include "sheets/source_rules.h"

class wxTextCtrl;

class CHtmlProp : public CSheetPage {
 public:
  enum { IDC_URL = 1002, IDC_USER = 1003, IDC_PASSWORD = 1004 };

  CHtmlProp(wxWindow* book, CSession& session);

  void OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;

 private:
  HtmlValues m_values;
  std::string m_strLoadedUrl;  // the URL as the session held it
  bool m_bEditable = false;
  bool m_bUrlFocused = false;  // the URL box has had the focus once
  wxTextCtrl* m_pUrl = nullptr;
  wxTextCtrl* m_pUser = nullptr;
  wxTextCtrl* m_pPassword = nullptr;
};
