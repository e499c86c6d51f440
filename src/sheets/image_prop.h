// The Image Path page: the URL of one image of a numbered series, the number found in it, how
// many images follow it, and an optional login.
#pragma once

#include <string>

#include "sheets/sheet_page.h"
#include "sheets/source_rules.h"

class wxSpinButton;
class wxSpinEvent;
class wxStaticText;
class wxTextCtrl;

class CImageProp : public CSheetPage {
 public:
  enum {
    IDC_URL = 1000,
    IDC_TO = 1001,
    IDC_SPIN = 1002,
    IDC_USER = 1003,
    IDC_PASSWORD = 1004,
    IDC_COUNT = 1019,
  };

  CImageProp(wxWindow* book, CSession& session);

  void OnInitDialog() override;
  bool OnKillActive() override;
  bool OnApply() override;
  void OnOK() override;

  const ImageValues& GetValues() const { return m_values; }
  const ImageRange& GetRange() const { return m_range; }

 private:
  // Parses the sample URL afresh: the format, the template, the numbers, the "&To:" text, the
  // up-down control's range, and the login remembered for the site.
  void ParseImageUrl();
  void ShowRange();
  void OnSpin(wxSpinEvent& event);
  void OnCountText(wxCommandEvent& event);
  void ShowCount();

  ImageValues m_values;
  ImageRange m_range;
  bool m_bEditable = false;
  wxTextCtrl* m_pUrl = nullptr;
  wxTextCtrl* m_pTo = nullptr;
  wxTextCtrl* m_pCount = nullptr;
  wxSpinButton* m_pSpin = nullptr;
  wxTextCtrl* m_pUser = nullptr;
  wxTextCtrl* m_pPassword = nullptr;
};
