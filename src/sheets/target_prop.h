// The Target Path page: where a session's files go, how deep and how long it runs, and the
// outside rules; a selection in the URL box becomes a folder name in the path box.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sheets/sheet_page.h"
#include "sheets/target_rules.h"

class wxCheckBox;
class wxChoice;
class wxSpinButton;
class wxSpinEvent;
class wxTextCtrl;

class CTargetProp : public CSheetPage {
 public:
  enum {
    IDC_PATH = 1001,
    IDC_URL = 1002,
    IDC_APPEND_SOURCE = 1003,
    IDC_LEVEL = 1004,
    IDC_DURATION = 1005,
    IDC_PREVENT_OUTSIDE_URL = 1006,
    IDC_PARENT_PATH = 1007,
    IDC_PRETTY_PATH = 1009,
    IDC_PREVENT_OUTSIDE_DOMAIN = 1010,
    IDC_LEVEL_SPIN = 1026,
    IDC_RETRIES = 1028,
    IDC_DONT_KEEP_HTML = 1029,
    IDC_FOLDER_LAYOUT = 1060,
    IDC_KEEP_QUERY = 1061,
    IDC_ADD_HTML = 1062,
    IDC_OUTSIDE_RULE = 1063,
    IDC_MIRROR = 1064,
    IDC_CHOOSE_PATH = 1040,  // "...": the system's folder chooser
  };

  // What "..." asks: the folder chosen from a start folder, or none when cancelled. Unset (the
  // default), the system's folder chooser; tests set their own.
  using FolderChooser =
      std::function<std::optional<std::string>(wxWindow* parent, const std::string& start)>;
  static FolderChooser& TheFolderChooser();
  static std::optional<std::string> ShowFolderChooser(wxWindow* parent, const std::string& start);

  // Takes the session's values and makes the suggestion (see ConstructTargetValues).
  CTargetProp(wxWindow* book, CSession& session);

  void OnInitDialog() override;
  void OnSetActive() override;
  void OnOK() override;
  void OnSetUp() override;
  void OnPreset(const SessionSettings& preset) override;

  const TargetValues& GetValues() const { return m_values; }

 private:
  void CheckUrlSelection();
  void ChooseFolder();
  void InsertFolderName(const std::string& name);
  void OnLevelSpin(wxSpinEvent& event);
  void OnLevelText(wxCommandEvent& event);
  void OnMirror();

  TargetValues m_values;
  TargetValues m_setUpValues;  // as the last set-up gave them, to tell the user's edits
  wxTextCtrl* m_pUrl = nullptr;
  wxTextCtrl* m_pPath = nullptr;
  wxTextCtrl* m_pLevel = nullptr;
  wxSpinButton* m_pLevelSpin = nullptr;
  wxCheckBox* m_pDontKeepHtml = nullptr;
  wxCheckBox* m_pOutsideUrl = nullptr;
  wxCheckBox* m_pOutsideDomain = nullptr;
  wxChoice* m_pOutsideRule = nullptr;
  long m_nUrlFrom = 0, m_nUrlTo = 0;  // the URL box's selection as last seen
};
