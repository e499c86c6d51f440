#include "sheets/file_prop.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "core/session.h"
#include "settings/messages.h"
#include "settings/setting_fields.h"
#include "sheets/field_validators.h"
#include "sheets/page_merge.h"
#include "sheets/sheet_message.h"

namespace {

// wxWidgets clones the validator it is given, so passing a temporary works; the clone keeps the
// pointer, so the bool must stay at its address for as long as data is exchanged.
wxCheckBox* Check(wxWindow* parent, int id, const wxString& caption, bool* value) {
  return new wxCheckBox(parent, id, caption, wxDefaultPosition, wxDefaultSize, 0,
                        wxGenericValidator(value));
}

wxTextCtrl* Edit(wxWindow* parent, int id, std::string* value, size_t maxChars = 0) {
  return new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(220, -1), 0,
                        CTextValidator(value, maxChars));
}

}  // namespace

CFileProp::CFileProp(wxWindow* book, CSession& session)
    : CSheetPage(book, session, _("Filters")),
      m_values(ReadFilterValues(session)),
      m_setUpValues(m_values) {
  auto* page = new wxBoxSizer(wxVERTICAL);
  const FieldLimit& extensionsLimit = SettingRow(&SessionSettings::FileExtensions).limit;
  const FieldLimit& sizeLimit = SettingRow(&SessionSettings::FileSizeFilter).limit;

  // Group "Download Filters".
  wxStaticBoxSizer* download = AddGroup(page, _("Download Filters"));
  wxWindow* box = GroupBox(download);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  m_pExtensions = Edit(box, IDC_EXTENSIONS, &m_values.fileExtensions, extensionsLimit.maxChars);
  grid->Add(new wxStaticText(box, wxID_ANY, _("E&xtensions:")), wxSizerFlags().CentreVertical());
  grid->Add(m_pExtensions, wxSizerFlags().Expand());
  auto* exclude =
      Check(box, IDC_EXCLUDE_CHECK, _("Files cannot contain:"), &m_values.useExcludeFilter);
  auto* excludeBox = Edit(box, IDC_EXCLUDE, &m_values.excludeFilter);
  auto* priority =
      Check(box, IDC_PRIORITY_CHECK, _("Prioritize names:"), &m_values.usePriorityFilter);
  auto* priorityBox = Edit(box, IDC_PRIORITY, &m_values.priorityFilter);
  grid->Add(exclude, wxSizerFlags().CentreVertical());
  grid->Add(excludeBox, wxSizerFlags().Expand());
  grid->Add(priority, wxSizerFlags().CentreVertical());
  grid->Add(priorityBox, wxSizerFlags().Expand());
  download->Add(grid, wxSizerFlags().Expand().Border(wxALL, 4));
  auto* banners =
      Check(box, IDC_SKIP_BANNERS, _("Skip ads / &banners if recognized"), &m_values.skipBanners);
  auto* repeating =
      Check(box, IDC_SKIP_REPEATING, _("Skip &reoccouring pages"), &m_values.preventRepeating);
  download->Add(banners, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, 4));
  download->Add(repeating, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, 4));
  auto* duplicates = new wxBoxSizer(wxHORIZONTAL);
  m_pDuplicates = new wxChoice(box, IDC_DUPLICATES, wxDefaultPosition, wxDefaultSize,
                               wxArrayString(), 0, wxGenericValidator(&m_values.duplicateAction));
  for (const wxString& item : {_("Ignore"), _("Overwrite"), _("Rename"), _("Update")})
    m_pDuplicates->Append(item);
  m_pRename = new wxChoice(box, IDC_RENAME, wxDefaultPosition, wxDefaultSize, wxArrayString(), 0,
                           wxGenericValidator(&m_values.renameChoice));
  for (const wxString& item : {_("Prefix"), _("Postfix")}) m_pRename->Append(item);
  duplicates->Add(new wxStaticText(box, wxID_ANY, _("&Duplicates:")),
                  wxSizerFlags().CentreVertical());
  duplicates->AddSpacer(8);
  duplicates->Add(m_pDuplicates, wxSizerFlags().CentreVertical());
  duplicates->AddSpacer(8);
  duplicates->Add(m_pRename, wxSizerFlags().CentreVertical());
  download->Add(duplicates, wxSizerFlags().Border(wxALL, 4));

  // Group "HTML Filters".
  wxStaticBoxSizer* html = AddGroup(page, _("HTML Filters"));
  box = GroupBox(html);
  grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  auto* htmlName =
      Check(box, IDC_HTML_NAME_CHECK, _("Names must co&ntain:"), &m_values.useHtmlFileNameFilter);
  auto* htmlNameBox = Edit(box, IDC_HTML_NAME, &m_values.htmlFileNameFilter);
  grid->Add(htmlName, wxSizerFlags().CentreVertical());
  grid->Add(htmlNameBox, wxSizerFlags().Expand());
  html->Add(grid, wxSizerFlags().Expand().Border(wxALL, 4));
  auto* requisites = Check(box, IDC_FETCH_REQUISITES, _("Also fetch what pages need to sho&w"),
                           &m_values.fetchRequisites);
  auto* spanHosts =
      Check(box, IDC_SPAN_HOSTS, _("... from other &hosts too"), &m_values.spanHostsForRequisites);
  auto* convert = Check(box, IDC_CONVERT_LINKS, _("Con&vert links for offline reading"),
                        &m_values.convertLinks);
  for (wxCheckBox* check : {requisites, spanHosts, convert}) {
    html->Add(check, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, 4));
  }

  // Group "Image Filters".
  wxStaticBoxSizer* image = AddGroup(page, _("Image Filters"));
  box = GroupBox(image);
  grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  auto* imageName =
      Check(box, IDC_IMAGE_NAME_CHECK, _("Names must con&tain:"), &m_values.useImageFileNameFilter);
  auto* imageNameBox = Edit(box, IDC_IMAGE_NAME, &m_values.imageFileNameFilter);
  auto* tag = Check(box, IDC_TAG_CHECK, _("Tag must contain:"), &m_values.useImageTagFilter);
  auto* tagBox = Edit(box, IDC_TAG, &m_values.imageTagFilter);
  auto* size = Check(box, IDC_SIZE_CHECK, _("Minimum file &size:"), &m_values.useFileSizeFilter);
  auto* sizeBox = new wxTextCtrl(box, IDC_SIZE, wxString(), wxDefaultPosition, wxSize(60, -1), 0,
                                 CIntegerValidator(&m_values.fileSizeFilter, &sizeLimit));
  MakeDigitsOnly(sizeBox);
  grid->Add(imageName, wxSizerFlags().CentreVertical());
  grid->Add(imageNameBox, wxSizerFlags().Expand());
  grid->Add(tag, wxSizerFlags().CentreVertical());
  grid->Add(tagBox, wxSizerFlags().Expand());
  grid->Add(size, wxSizerFlags().CentreVertical());
  auto* sizeRow = new wxBoxSizer(wxHORIZONTAL);
  sizeRow->Add(sizeBox, wxSizerFlags().CentreVertical());
  sizeRow->AddSpacer(6);
  sizeRow->Add(new wxStaticText(box, wxID_ANY, _("Kb")), wxSizerFlags().CentreVertical());
  grid->Add(sizeRow);
  image->Add(grid, wxSizerFlags().Expand().Border(wxALL, 4));
  SetSizer(page);

  m_filters = {{{htmlName, htmlNameBox},
                {tag, tagBox},
                {imageName, imageNameBox},
                {exclude, excludeBox},
                {priority, priorityBox},
                {size, sizeBox}}};
  for (const Filter& filter : m_filters) {
    filter.box->Disable();
    filter.check->Bind(wxEVT_CHECKBOX, [this, filter](wxCommandEvent&) { OnFilterCheck(filter); });
  }
  m_pDuplicates->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnDuplicates(); });
  m_pExtensions->Bind(wxEVT_TEXT, &CFileProp::OnExtensionsText, this);

  // The exchange, in the order of the page.
  for (wxWindow* control : std::initializer_list<wxWindow*>{
           m_pExtensions, exclude,      excludeBox, priority,    priorityBox, banners,   repeating,
           m_pDuplicates, m_pRename,    htmlName,   htmlNameBox, requisites,  spanHosts, convert,
           imageName,     imageNameBox, tag,        tagBox,      size,        sizeBox}) {
    AddExchange(control);
  }
}

// The base class has to run first, since the code after it reads the state of the controls.
void CFileProp::OnInitDialog() {
  CSheetPage::OnInitDialog();
  for (const Filter& filter : m_filters) {
    if (filter.check->GetValue()) OnFilterCheck(filter);
  }
  // Called whatever the selection is, because the rename choice is created visible and has to be
  // hidden unless Rename is selected.
  OnDuplicates();
}

void CFileProp::OnSetUp() {
  // The site section may set filters; on a page shown already the user's edits stay.
  const FilterValues fresh = ReadFilterValues(m_session);
  if (!HasBeenShown()) {
    m_values = fresh;
  } else {
    using V = FilterValues;
    MergeUnedited(m_values, m_setUpValues, fresh, &V::fileExtensions, &V::useExcludeFilter,
                  &V::excludeFilter, &V::usePriorityFilter, &V::priorityFilter, &V::skipBanners,
                  &V::preventRepeating, &V::useHtmlFileNameFilter, &V::htmlFileNameFilter,
                  &V::useImageFileNameFilter, &V::imageFileNameFilter, &V::useImageTagFilter,
                  &V::imageTagFilter, &V::useFileSizeFilter, &V::fileSizeFilter,
                  &V::duplicateAction, &V::renameChoice, &V::fetchRequisites,
                  &V::spanHostsForRequisites, &V::convertLinks);
    (void)UpdateData(false);
    for (const Filter& filter : m_filters) OnFilterCheck(filter);
    OnDuplicates();
  }
  m_setUpValues = fresh;
}

void CFileProp::OnFilterCheck(const Filter& filter) {
  // Only the check box's own value: the other boxes are checked when the page is left.
  (void)filter.check->GetValidator()->TransferFromWindow();
  // Unticking only disables the box and does not clear it, so ticking it again brings the old
  // pattern back.
  filter.box->Enable(filter.check->GetValue());
}

void CFileProp::OnDuplicates() {
  (void)m_pDuplicates->GetValidator()->TransferFromWindow();
  // Compares a list position with the constant, so the "Rename" item must sit at the index
  // DuplicateRename. With no selection the index is -1 and the rename choice is hidden.
  const bool rename = m_pDuplicates->GetSelection() == DuplicateRename;
  // Sizers give a hidden control no room, so a change of visibility needs a new layout; when
  // nothing changes, the layout is skipped.
  if (m_pRename->IsShown() != rename) {
    m_pRename->Show(rename);
    Layout();
  }
}

void CFileProp::OnExtensionsText(wxCommandEvent& event) {
  event.Skip();
  // Typed letters become lower case, the caret where it was.
  const wxString text = m_pExtensions->GetValue();
  const wxString lower = text.Lower();
  // Text that is already lower case is not rewritten, which leaves the caret and any selection
  // alone.
  if (lower == text) return;
  // Replacing the text moves the caret, so its position is saved first. Typing P into "j|g" gives
  // "jPg" with the caret at 2, and it is put back at 2 after the text becomes "jpg".
  const long caret = m_pExtensions->GetInsertionPoint();
  // ChangeValue sends no text event, whereas SetValue would call this handler again.
  m_pExtensions->ChangeValue(lower);
  m_pExtensions->SetInsertionPoint(caret);
}

// The exchange comes first so that the character check sees the text now in the box, not the one
// last stored. Returning false refuses to leave the page, and the focus goes to the extensions box
// for correction.
bool CFileProp::OnKillActive() {
  if (!UpdateData(true)) return false;
  if (HasInvalidExtensionChar(m_values.fileExtensions)) {
    ShowSheetMessage(IDS_INVALID_EXTENSION_CHAR, wxOK | wxICON_EXCLAMATION, this);
    m_pExtensions->SetFocus();
    return false;
  }
  return true;
}

// Reads no controls: it writes m_values as the last exchange left them, so OnKillActive has to
// succeed before this is called.
void CFileProp::OnOK() { WriteFilterValues(m_session, m_values); }

void CFileProp::OnPreset(const SessionSettings& preset) {
  TakePresetValues(m_values, preset);
  if (!HasBeenShown()) {
    MarkPresetTaken();  // shown later, the page shows them; never shown, OK still writes them
    return;
  }
  (void)UpdateData(false);
  for (const Filter& filter : m_filters) OnFilterCheck(filter);
  OnDuplicates();
}
