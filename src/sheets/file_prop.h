// The Filters page: the wanted extensions, the name and tag filters with their check boxes, the
// minimum file size, and what happens to a file whose name is taken.
#pragma once

#include <array>

#include "sheets/filter_rules.h"
#include "sheets/sheet_page.h"

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

class CFileProp : public CSheetPage {
 public:
  enum {
    IDC_SIZE_CHECK = 1004,
    IDC_IMAGE_NAME = 1007,
    IDC_SIZE = 1008,
    IDC_TAG = 1009,
    IDC_SKIP_BANNERS = 1010,
    IDC_SKIP_REPEATING = 1011,
    IDC_DUPLICATES = 1012,
    IDC_RENAME = 1013,
    IDC_EXCLUDE_CHECK = 1014,
    IDC_EXTENSIONS = 1015,
    IDC_EXCLUDE = 1016,
    IDC_PRIORITY_CHECK = 1017,
    IDC_PRIORITY = 1018,
    IDC_HTML_NAME = 1027,
    IDC_IMAGE_NAME_CHECK = 1031,
    IDC_HTML_NAME_CHECK = 1032,
    IDC_TAG_CHECK = 1033,
    IDC_FETCH_REQUISITES = 1040,
    IDC_SPAN_HOSTS = 1041,
    IDC_CONVERT_LINKS = 1042,
  };

  CFileProp(wxWindow* book, CSession& session);

  void OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;
  void OnSetUp() override;
  void OnPreset(const SessionSettings& preset) override;

  const FilterValues& GetValues() const { return m_values; }

 private:
  struct Filter {
    wxCheckBox* check;
    wxTextCtrl* box;
  };
  void OnFilterCheck(const Filter& filter);
  void OnDuplicates();
  void OnExtensionsText(wxCommandEvent& event);

  FilterValues m_values;
  FilterValues m_setUpValues;  // as the last set-up gave them, to tell the user's edits
  std::array<Filter, 6> m_filters{};
  wxTextCtrl* m_pExtensions = nullptr;
  wxChoice* m_pDuplicates = nullptr;
  wxChoice* m_pRename = nullptr;
};
