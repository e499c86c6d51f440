#include "sheets/image_prop.h"

#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/scan_setup.h"
#include "core/session.h"
#include "settings/field_checks.h"
#include "settings/messages.h"
#include "sheets/field_validators.h"
#include "sheets/session_sheet.h"
#include "sheets/sheet_message.h"

namespace {

wxString CountTextOf(const ImageRange& range) { return FromUtf8(range.CountText()); }

}  // namespace

CImageProp::CImageProp(wxWindow* book, CSession& session)
    : CSheetPage(book, session, _("Image Path")),
      m_values(ReadImageValues(session)),
      m_bEditable(IsSourceEditable(session)) {
  m_range.format = m_values.format;
  m_range.first = m_values.first;
  m_range.last = m_values.last;

  auto* page = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* image = AddGroup(page, _("Image"));
  wxWindow* box = GroupBox(image);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  m_pUrl = new wxTextCtrl(box, IDC_URL, wxString(), wxDefaultPosition, wxSize(340, -1), 0,
                          CTextValidator(&m_values.sampleUrl, kMaxUrlChars));
  m_pTo =
      new wxTextCtrl(box, IDC_TO, wxString(), wxDefaultPosition, wxSize(340, -1), wxTE_READONLY);
  grid->Add(new wxStaticText(box, wxID_ANY, _("Filename &URL:")), wxSizerFlags().CentreVertical());
  grid->Add(m_pUrl, wxSizerFlags().Expand());
  grid->Add(new wxStaticText(box, wxID_ANY, _("&To:")), wxSizerFlags().CentreVertical());
  grid->Add(m_pTo, wxSizerFlags().Expand());
  image->Add(grid, wxSizerFlags().Expand().Border(wxALL, 4));
  auto* count = new wxBoxSizer(wxHORIZONTAL);
  // Typed or stepped: a count typed moves the last number as the arrows do.
  m_pCount = new wxTextCtrl(box, IDC_COUNT, CountTextOf(m_range), wxDefaultPosition, wxSize(90, -1),
                            wxTE_CENTRE);
  MakeDigitsOnly(m_pCount);
  m_pSpin = new wxSpinButton(box, IDC_SPIN, wxDefaultPosition, wxDefaultSize,
                             wxSP_VERTICAL | wxSP_ARROW_KEYS);
  count->Add(new wxStaticText(box, wxID_ANY, _("Number of images:")),
             wxSizerFlags().CentreVertical());
  count->AddSpacer(8);
  count->Add(m_pCount, wxSizerFlags().CentreVertical());
  count->Add(m_pSpin, wxSizerFlags().CentreVertical());
  image->Add(count, wxSizerFlags().Border(wxALL, 4));

  static_assert(IDC_PASSWORD == IDC_USER + 1);
  AddLoginGroup(page, IDC_USER, &m_values.sampleUrl, &m_values.user, &m_values.password,
                LastImageLogin(), m_pUser, m_pPassword);
  SetSizer(page);

  for (wxWindow* control : {static_cast<wxWindow*>(m_pUrl), static_cast<wxWindow*>(m_pUser),
                            static_cast<wxWindow*>(m_pPassword)}) {
    AddExchange(control);
  }
  m_pUrl->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
    event.Skip();
    if (HasBeenShown()) ParseImageUrl();
  });
  // The click that placed the caret would undo a selection made at once.
  m_pUrl->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    CallAfter([this] { m_pUrl->SelectAll(); });
  });
  m_pSpin->Bind(wxEVT_SPIN, &CImageProp::OnSpin, this);
  m_pCount->Bind(wxEVT_TEXT, &CImageProp::OnCountText, this);
}

void CImageProp::ShowCount() {
  const wxString text = CountTextOf(m_range);
  if (m_pCount->GetValue() != text) m_pCount->ChangeValue(text);
}

void CImageProp::OnCountText(wxCommandEvent& event) {
  event.Skip();
  long long count = 0;
  if (!HasBeenShown() || m_range.format.empty() || !m_pCount->GetValue().ToLongLong(&count) ||
      count < 1) {
    return;  // an empty or partial text is left to the user; the range stays as it was
  }
  m_range.MoveLastTo(int64_t{m_range.first} + count - 1);
  m_pTo->ChangeValue(FromUtf8(m_range.ToText()));
  m_pSpin->SetValue(m_range.last);
  // A count beyond the largest number is held there: the box shows the count kept.
  if (static_cast<long long>(m_range.last) - m_range.first + 1 != count) {
    CallAfter(&CImageProp::ShowCount);
  }
}

void CImageProp::OnInitDialog() {
  CSheetPage::OnInitDialog();
  if (!m_bEditable) {
    m_pUrl->SetEditable(false);
    m_pSpin->Disable();
    m_pCount->SetEditable(false);
    m_pTo->ChangeValue(FromUtf8(m_range.ToText()));
    ShowCount();
    return;
  }
  // A waiting session's own range is kept when its sample still gives the same series.
  const ImageRange stored = m_range;
  ParseImageUrl();
  if (!stored.format.empty() && stored.format == m_range.format && stored.first == m_range.first &&
      stored.last > stored.first) {
    m_range.MoveLastTo(stored.last);
    ShowRange();
  }
}

void CImageProp::ParseImageUrl() {
  (void)UpdateData(true);
  m_values.templateUrl.clear();
  m_values.format.clear();
  m_range = ImageRange{};
  m_pTo->ChangeValue(FromUtf8(m_values.sampleUrl));

  OfferLogin();
  ImageUrlParse parse;
  if (ParseImageSample(m_values.sampleUrl, parse)) {
    m_values.templateUrl = parse.templateUrl;
    m_values.format = parse.format;
    m_range = ImageRange::FromParse(parse);
    ShowRange();
  }
  (void)UpdateData(false);
}

void CImageProp::ShowRange() {
  m_pTo->ChangeValue(FromUtf8(m_range.ToText()));
  ShowCount();
  m_pSpin->SetRange(m_range.first, m_range.Ceiling());
  m_pSpin->SetValue(m_range.last);
}

void CImageProp::OnSpin(wxSpinEvent& event) {
  (void)UpdateData(true);
  m_range.MoveLastTo(event.GetPosition());
  m_pTo->ChangeValue(FromUtf8(m_range.ToText()));
  ShowCount();
  CSessionSheet* sheet = GetSheet();
  if (sheet && !sheet->IsSessionAlive()) {
    m_pUrl->SetEditable(false);
    m_pSpin->Disable();
  }
}

bool CImageProp::OnKillActive() {
  if (m_values.format.empty()) {
    ShowSheetMessage(IDS_INVALID_IMAGE_URL, wxOK | wxICON_EXCLAMATION, this);
    return false;
  }
  if (!CSheetPage::OnKillActive()) return false;
  AcceptSourceOnLeave(m_bEditable, SessionImageScan, m_values.sampleUrl, m_values.user,
                      m_values.password);
  return true;
}

bool CImageProp::OnApply() {
  // Asks when the two ends are equal or one apart: 5 to 5 gives 0 and 5 to 6 gives 1, while 5 to 7
  // passes without a question. Any answer but Yes returns before anything is written.
  if (m_range.last - m_range.first <= 1 &&
      ShowSheetMessage(IDS_CONFIRM_NO_COUNT, wxYES_NO | wxICON_QUESTION, this) != wxYES) {
    return false;
  }
  OnOK();
  return true;
}

void CImageProp::OnOK() {
  CSessionSheet* sheet = GetSheet();
  if (sheet && !sheet->IsSessionAlive()) return;
  if (!m_bEditable) {
    // The source cannot have changed: only the login is written, and the stored template is not
    // cleaned a second time.
    ImageValues stored = ReadImageValues(m_session);
    stored.user = m_values.user;
    stored.password = m_values.password;
    RememberLogin(stored.templateUrl);
    WriteImageValues(m_session, stored);
    return;
  }
  SplitImageSample(m_values);
  m_values.templateUrl = CleanImageTemplate(m_values.templateUrl);
  m_values.first = m_range.first;
  m_values.last = m_range.last;
  RememberLogin(m_values.templateUrl);
  WriteImageValues(m_session, m_values);
}
