#include "sheets/target_prop.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textcompleter.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "core/scan_setup.h"
#include "core/session.h"
#include "core/states.h"
#include "platform_gui/shell.h"
#include "settings/field_checks.h"
#include "settings/mirror_preset.h"
#include "settings/setting_fields.h"
#include "sheets/field_validators.h"
#include "sheets/session_sheet.h"

namespace {

// The path box's completion: the subfolders of the folder typed so far. The library's own
// directory completion does nothing on GTK (its text entry knows only the string and custom
// completers), so this is the custom one.
class CSubfolderCompleter : public wxTextCompleterSimple {
 public:
  // Offers whole paths, not just the missing endings, because the entry matches and replaces its
  // entire text.
  void GetCompletions(const wxString& prefix, wxArrayString& res) override {
    for (const std::string& folder : SubfolderCompletions(ToUtf8(prefix))) {
      res.push_back(FromUtf8(folder));
    }
  }
};

// wxALIGN_RIGHT puts the caption before the box. The validator keeps the pointer, so value has to
// outlive the control's use, as the fields of m_values do.
wxCheckBox* LeftTextCheck(wxWindow* parent, int id, const wxString& caption, bool* value) {
  auto* box = new wxCheckBox(parent, id, caption, wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT,
                             wxGenericValidator(value));
  return box;
}

wxCheckBox* Check(wxWindow* parent, int id, const wxString& caption, bool* value) {
  return new wxCheckBox(parent, id, caption, wxDefaultPosition, wxDefaultSize, 0,
                        wxGenericValidator(value));
}

constexpr const SessionField& kPath = SettingRow(&SessionSettings::DownloadPath);
constexpr const SessionField& kLevel = SettingRow(&SessionSettings::DownloadLevel);
constexpr const SessionField& kTime = SettingRow(&SessionSettings::DownloadTime);
constexpr const SessionField& kRetries = SettingRow(&SessionSettings::DownloadRetries);

}  // namespace

CTargetProp::CTargetProp(wxWindow* book, CSession& session)
    : CSheetPage(book, session, _("Target Path")),
      m_values(ConstructTargetValues(session, false, RecentDownloadPaths())),
      m_setUpValues(m_values) {
  auto* page = new wxBoxSizer(wxVERTICAL);

  // Group "Target path".
  wxStaticBoxSizer* target = AddGroup(page, _("Target path"));
  wxWindow* box = GroupBox(target);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  m_pUrl = new wxTextCtrl(box, IDC_URL, wxString(), wxDefaultPosition, wxSize(320, -1),
                          wxTE_READONLY, CTextValidator(&m_values.urlText));
  m_pPath = new wxTextCtrl(box, IDC_PATH, wxString(), wxDefaultPosition, wxSize(320, -1), 0,
                           CTextValidator(&m_values.downloadPath, kPath.limit.maxChars));
  grid->Add(new wxStaticText(box, wxID_ANY, _("&URL:")), wxSizerFlags().CentreVertical());
  grid->Add(m_pUrl, wxSizerFlags().Expand());
  grid->Add(new wxStaticText(box, wxID_ANY, _("Download &path:")), wxSizerFlags().CentreVertical());
  auto* pathRow = new wxBoxSizer(wxHORIZONTAL);
  pathRow->Add(m_pPath, wxSizerFlags(1).CentreVertical());
  auto* choose =
      new wxButton(box, IDC_CHOOSE_PATH, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  choose->SetToolTip(_("Choose the download folder"));
  pathRow->Add(choose, wxSizerFlags().CentreVertical().Border(wxLEFT, 4));
  grid->Add(pathRow, wxSizerFlags().Expand());
  target->Add(grid, wxSizerFlags().Expand().Border(wxALL, 4));
  auto* appendSource =
      LeftTextCheck(box, IDC_APPEND_SOURCE, _("&Append source path:"), &m_values.appendSourcePath);
  auto* parentPath =
      LeftTextCheck(box, IDC_PARENT_PATH, _("Images in parent path:"), &m_values.appendParentPath);
  auto* checks = new wxBoxSizer(wxHORIZONTAL);
  checks->Add(appendSource, wxSizerFlags().CentreVertical());
  checks->AddSpacer(24);
  checks->Add(parentPath, wxSizerFlags().CentreVertical());
  target->Add(checks, wxSizerFlags().Border(wxALL, 4));

  // Group "Download settings".
  wxStaticBoxSizer* download = AddGroup(page, _("Download settings"));
  box = GroupBox(download);
  auto* numbers = new wxFlexGridSizer(3, wxSize(8, 6));
  m_pLevel = new wxTextCtrl(box, IDC_LEVEL, wxString(), wxDefaultPosition, wxSize(60, -1), 0,
                            CIntegerValidator(&m_values.downloadLevel, &kLevel.limit));
  m_pLevelSpin = new wxSpinButton(box, IDC_LEVEL_SPIN, wxDefaultPosition, wxDefaultSize,
                                  wxSP_VERTICAL | wxSP_ARROW_KEYS);
  // The field's limits; without them the control's own range would run the wrong way.
  m_pLevelSpin->SetRange(kLevel.limit.minimum, kLevel.limit.maximum);
  auto* duration = new wxTextCtrl(box, IDC_DURATION, wxString(), wxDefaultPosition, wxSize(60, -1),
                                  0, CIntegerValidator(&m_values.downloadTime, &kTime.limit));
  auto* retries = new wxTextCtrl(box, IDC_RETRIES, wxString(), wxDefaultPosition, wxSize(60, -1), 0,
                                 CIntegerValidator(&m_values.downloadRetries, &kRetries.limit));
  for (wxTextCtrl* digits : {m_pLevel, duration, retries}) MakeDigitsOnly(digits);
  numbers->Add(new wxStaticText(box, wxID_ANY, _("Maximum download &level:")),
               wxSizerFlags().CentreVertical());
  numbers->Add(m_pLevel, wxSizerFlags().CentreVertical());
  numbers->Add(m_pLevelSpin, wxSizerFlags().CentreVertical());
  numbers->Add(new wxStaticText(box, wxID_ANY, _("Maximum download &duration:")),
               wxSizerFlags().CentreVertical());
  numbers->Add(duration, wxSizerFlags().CentreVertical());
  numbers->Add(new wxStaticText(box, wxID_ANY, _("min")), wxSizerFlags().CentreVertical());
  numbers->Add(new wxStaticText(box, wxID_ANY, _("&Reschedule failed download:")),
               wxSizerFlags().CentreVertical());
  numbers->Add(retries, wxSizerFlags().CentreVertical());
  numbers->Add(new wxStaticText(box, wxID_ANY, _("times")), wxSizerFlags().CentreVertical());
  download->Add(numbers, wxSizerFlags().Border(wxALL, 4));
  m_pOutsideUrl = Check(box, IDC_PREVENT_OUTSIDE_URL, _("Prevent ou&tside URL downloads"),
                        &m_values.preventOutsideURL);
  m_pOutsideDomain = Check(box, IDC_PREVENT_OUTSIDE_DOMAIN, _("Prevent outside domain downloads"),
                           &m_values.preventOutsideDomain);
  m_pDontKeepHtml =
      Check(box, IDC_DONT_KEEP_HTML, _("Don't &keep HTML files"), &m_values.dontKeepHTML);
  auto* pretty = Check(box, IDC_PRETTY_PATH, _("Pretty Pat&h"), &m_values.prettyPath);
  for (wxCheckBox* check : {m_pOutsideUrl, m_pOutsideDomain, m_pDontKeepHtml, pretty}) {
    download->Add(check, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, 4));
  }

  // Group "Offline copy": the layout and names of a copy read from disk, and the preset.
  wxStaticBoxSizer* offline = AddGroup(page, _("Offline copy"));
  box = GroupBox(offline);
  auto* choices = new wxFlexGridSizer(2, wxSize(8, 6));
  auto* layout = new wxChoice(box, IDC_FOLDER_LAYOUT, wxDefaultPosition, wxDefaultSize,
                              wxArrayString(), 0, wxGenericValidator(&m_values.folderLayout));
  for (const wxString& item : {_("Download folder"), _("Folder per host")}) layout->Append(item);
  m_pOutsideRule = new wxChoice(box, IDC_OUTSIDE_RULE, wxDefaultPosition, wxDefaultSize,
                                wxArrayString(), 0, wxGenericValidator(&m_values.outsideRule));
  for (const wxString& item : {_("Start page's folder"), _("Start folder and below")}) {
    m_pOutsideRule->Append(item);
  }
  choices->Add(new wxStaticText(box, wxID_ANY, _("Folder la&yout:")),
               wxSizerFlags().CentreVertical());
  choices->Add(layout, wxSizerFlags().CentreVertical());
  choices->Add(new wxStaticText(box, wxID_ANY, _("Outs&ide URL rule:")),
               wxSizerFlags().CentreVertical());
  choices->Add(m_pOutsideRule, wxSizerFlags().CentreVertical());
  offline->Add(choices, wxSizerFlags().Border(wxALL, 4));
  auto* keepQuery =
      Check(box, IDC_KEEP_QUERY, _("Keep the &query in file names"), &m_values.keepQueryInName);
  auto* addHtml = Check(box, IDC_ADD_HTML, _("Add .html to pa&ges"), &m_values.addHtmlExtension);
  for (wxCheckBox* check : {keepQuery, addHtml}) {
    offline->Add(check, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, 4));
  }
  auto* mirror = new wxButton(box, IDC_MIRROR, _("&Mirror for offline reading"));
  offline->Add(mirror, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, 4));
  SetSizer(page);

  // The exchange: the six check boxes, the path, the duration, the level, the retries, the URL,
  // then the offline-copy values.
  for (wxWindow* control : std::initializer_list<wxWindow*>{
           appendSource, parentPath, m_pOutsideUrl, m_pOutsideDomain, m_pDontKeepHtml, pretty,
           m_pPath, duration, m_pLevel, retries, m_pUrl, layout, m_pOutsideRule, keepQuery,
           addHtml}) {
    AddExchange(control);
  }
  mirror->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMirror(); });

  m_pLevelSpin->Bind(wxEVT_SPIN, &CTargetProp::OnLevelSpin, this);
  choose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFolder(); });
  m_pLevel->Bind(wxEVT_TEXT, &CTargetProp::OnLevelText, this);
  // A text box tells of no selection change: look after a click, a key and when idle.
  m_pUrl->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    event.Skip();
    CallAfter(&CTargetProp::CheckUrlSelection);
  });
  m_pUrl->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
    event.Skip();
    CallAfter(&CTargetProp::CheckUrlSelection);
  });
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    event.Skip();
    CheckUrlSelection();
  });
}

void CTargetProp::OnInitDialog() {
  CSheetPage::OnInitDialog();
  m_pLevelSpin->SetValue(m_values.downloadLevel);
#ifdef __WXMSW__
  m_pPath->AutoCompleteDirectories();
#else
  m_pPath->AutoComplete(new CSubfolderCompleter);
#endif
  if (m_session.m_nType == SessionImageScan) {
    // Values kept and written back unchanged.
    m_pDontKeepHtml->Disable();
    m_pOutsideUrl->Disable();
    m_pOutsideDomain->Disable();
    m_pOutsideRule->Disable();
  }
  // The focus first: GTK selects an entry's whole text when it takes the focus.
  m_pPath->SetFocus();
  m_pUrl->SetSelection(0, 0);
  m_pUrl->GetSelection(&m_nUrlFrom, &m_nUrlTo);
  m_pPath->SetInsertionPointEnd();
  m_pPath->ShowPosition(m_pPath->GetLastPosition());
}

void CTargetProp::OnSetActive() {
  m_values.urlText = TargetUrlText(m_session);
  const wxString url = FromUtf8(m_values.urlText);
  if (m_pUrl->GetValue() != url) m_pUrl->ChangeValue(url);
  // The notebook gives the focus to the page's first control, the read-only URL box, once the
  // change is over: the path box is where the user works.
  CallAfter([this] {
    if (!IsShownOnScreen()) return;
    // GTK selects an entry's whole text when it takes the focus: the caret stays where it was.
    long from = 0, to = 0;
    m_pPath->GetSelection(&from, &to);
    m_pPath->SetFocus();
    m_pPath->SetSelection(from, to);
  });
}

void CTargetProp::OnOK() {
  WriteTargetValues(m_session, m_values);
  AddRecentDownloadPath(m_values.downloadPath);
  (void)ClearClipboard();
}

void CTargetProp::OnSetUp() {
  CSessionSheet* sheet = GetSheet();
  const TargetValues fresh =
      ConstructTargetValues(m_session, sheet && sheet->SiteGavePath(), RecentDownloadPaths());
  if (!HasBeenShown()) {
    m_values = fresh;
  } else {
    // Left already, so m_values hold what the page showed last, edits included.
    MergeUneditedTargetValues(m_values, m_setUpValues, fresh);
    (void)UpdateData(false);
    m_pLevelSpin->SetValue(m_values.downloadLevel);
  }
  m_setUpValues = fresh;
}

void CTargetProp::CheckUrlSelection() {
  if (!HasBeenShown()) return;
  long from = 0, to = 0;
  m_pUrl->GetSelection(&from, &to);
  // One selection can be noticed by several events; the unchanged range stops it from being
  // inserted again.
  if (from == m_nUrlFrom && to == m_nUrlTo) return;
  // Stored before the test for an empty selection, so clearing counts as a change: after 5-9, then
  // 9-9, selecting 5-9 again is seen as new.
  m_nUrlFrom = from;
  m_nUrlTo = to;
  if (from == to) return;
  if (auto name = FolderNameToInsert(ToUtf8(m_pUrl->GetStringSelection()))) {
    InsertFolderName(*name);
  }
}

void CTargetProp::InsertFolderName(const std::string& name) {
  // GTK keeps an entry's caret and selection while the focus is elsewhere (in the URL box).
  long from = 0, to = 0;
  m_pPath->GetSelection(&from, &to);
  const wxString text = FromUtf8(name);
  // With no selection from equals to, and the name is inserted at the caret; otherwise it replaces
  // the selected part.
  m_pPath->Replace(from, to, text);
  // The length is in wxString characters, not UTF-8 bytes. With the caret at 8, "Photos" moves it
  // to 14, ready for the next name.
  m_pPath->SetInsertionPoint(from + static_cast<long>(text.length()));
}

CTargetProp::FolderChooser& CTargetProp::TheFolderChooser() {
  static FolderChooser chooser;
  return chooser;
}

// The system's folder chooser, opened at the folder typed so far.
std::optional<std::string> CTargetProp::ShowFolderChooser(wxWindow* parent,
                                                          const std::string& start) {
  wxDirDialog dialog(parent, _("Choose the download folder"), FromUtf8(start),
                     wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return ToUtf8(dialog.GetPath());
}

void CTargetProp::ChooseFolder() {
  const std::string start = ToUtf8(m_pPath->GetValue());
  const FolderChooser& chooser = TheFolderChooser();
  const std::optional<std::string> folder =
      chooser ? chooser(this, start) : ShowFolderChooser(this, start);
  if (!folder) return;
  m_pPath->ChangeValue(FromUtf8(*folder));
  m_pPath->SetFocus();
  m_pPath->SetInsertionPointEnd();
}

void CTargetProp::OnLevelSpin(wxSpinEvent& event) {
  // ChangeValue raises no wxEVT_TEXT, so OnLevelText does not run in answer to the arrows.
  m_pLevel->ChangeValue(wxString::Format("%d", event.GetPosition()));
}

void CTargetProp::OnLevelText(wxCommandEvent& event) {
  event.Skip();
  // The arrows go on from the number typed, as a buddy control's would.
  long typed = 0;
  // Empty, non-numeric or out-of-range text leaves the arrows where they were. In a range of 1 to
  // 999, typing 12 makes the next step up 13, while 1000 is ignored here.
  if (m_pLevel->GetValue().ToLong(&typed) && typed >= m_pLevelSpin->GetMin() &&
      typed <= m_pLevelSpin->GetMax()) {
    m_pLevelSpin->SetValue(static_cast<int>(typed));
  }
}

void CTargetProp::OnMirror() {
  // What was typed so far first: the preset changes only its own values.
  if (!UpdateData(true)) return;
  SessionSettings preset;
  ApplyMirrorPreset(preset);
  CSessionSheet* sheet = GetSheet();
  if (!sheet) {
    OnPreset(preset);
    return;
  }
  for (size_t i = 0; i < sheet->GetPageCount(); ++i) sheet->GetPage(i)->OnPreset(preset);
}

void CTargetProp::OnPreset(const SessionSettings& preset) {
  TakePresetValues(m_values, preset);
  if (!HasBeenShown()) {
    MarkPresetTaken();
    return;
  }
  (void)UpdateData(false);
  m_pLevelSpin->SetValue(m_values.downloadLevel);
}
