#include "sheets/sheet_page.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/validate.h>

#include <iterator>

#include "core/scan_setup.h"
#include "sheets/field_rules.h"
#include "sheets/field_validators.h"
#include "sheets/session_sheet.h"
#include "sheets/source_rules.h"

CSheetPage::CSheetPage(wxWindow* book, CSession& session, const wxString& caption)
    : wxPanel(book, wxID_ANY), m_session(session), m_strCaption(caption) {}

void CSheetPage::OnInitDialog() { (void)UpdateData(false); }

bool CSheetPage::OnKillActive() { return UpdateData(true); }

// Takes no values itself: the sheet has already run OnKillActive on each shown page, either on
// leaving it or at OK.
bool CSheetPage::OnApply() {
  OnOK();
  return true;
}

void CSheetPage::Activate() {
  if (!m_bShown) {
    // Set before OnInitDialog, so a nested activation cannot initialise the page twice.
    m_bShown = true;
    OnInitDialog();
  }
  OnSetActive();
}

bool CSheetPage::UpdateData(bool save) {
  for (wxWindow* control : m_exchange) {
    wxValidator* validator = control->GetValidator();
    if (!validator) continue;
    if (save) {
      // Values taken before the refused control stay in the page's fields, but the false result
      // keeps OnOK from running.
      if (!validator->Validate(this) || !validator->TransferFromWindow()) return false;
    } else {
      (void)validator->TransferToWindow();
    }
  }
  return true;
}

namespace {

// The page's windows in the order of its layout (the order the user reads them in; captions are
// created after their boxes).
void LayoutOrder(wxSizer* sizer, std::vector<wxWindow*>& windows) {
  if (!sizer) return;
  for (wxSizerItem* item : sizer->GetChildren()) {
    if (item->IsWindow()) {
      windows.push_back(item->GetWindow());
      LayoutOrder(item->GetWindow()->GetSizer(), windows);
    } else if (item->IsSizer()) {
      LayoutOrder(item->GetSizer(), windows);
    }
  }
}

}  // namespace

wxWindow* CSheetPage::MnemonicTarget(char key) {
  std::vector<wxWindow*> windows;
  LayoutOrder(GetSizer(), windows);
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    auto* caption = dynamic_cast<wxStaticText*>(*it);
    if (!caption || MnemonicKey(ToUtf8(caption->GetLabel())) != key) continue;
    for (auto next = std::next(it); next != windows.end(); ++next) {
      if (dynamic_cast<wxStaticText*>(*next)) continue;
      if ((*next)->IsShown() && (*next)->IsEnabled() && (*next)->AcceptsFocus()) return *next;
    }
  }
  return nullptr;
}

void CSheetPage::AddExchange(wxWindow* control) { m_exchange.push_back(control); }

CSessionSheet* CSheetPage::GetSheet() const {
  // Null when the top-level window is not a CSessionSheet.
  return dynamic_cast<CSessionSheet*>(wxGetTopLevelParent(const_cast<CSheetPage*>(this)));
}

void CSheetPage::AcceptSourceOnLeave(bool editable, SessionType type, const std::string& url,
                                     const std::string& user, const std::string& password) {
  CSessionSheet* sheet = GetSheet();
  if (sheet && editable) sheet->AcceptSource(CleanStartSource(type, url, user, password));
}

wxStaticBoxSizer* CSheetPage::AddGroup(wxSizer* page, const wxString& caption) {
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, caption);
  page->Add(group, wxSizerFlags().Expand().Border(wxALL, 6));
  return group;
}

// Controls of a group are made children of its static box, not of the page.
wxWindow* CSheetPage::GroupBox(wxStaticBoxSizer* group) { return group->GetStaticBox(); }

void CSheetPage::AddLoginGroup(wxSizer* page, int userId, const std::string* url, std::string* user,
                               std::string* password, RememberedLogin& last, wxTextCtrl*& userBox,
                               wxTextCtrl*& passwordBox) {
  m_pLoginUrl = url;
  m_pLoginUser = user;
  m_pLoginPassword = password;
  m_pLastLogin = &last;
  wxStaticBoxSizer* security = AddGroup(page, _("Page Security"));
  wxWindow* box = GroupBox(security);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  userBox = new wxTextCtrl(box, userId, wxString(), wxDefaultPosition, wxSize(200, -1), 0,
                           CTextValidator(user));
  passwordBox = new wxTextCtrl(box, userId + 1, wxString(), wxDefaultPosition, wxSize(200, -1),
                               wxTE_PASSWORD, CTextValidator(password));
  grid->Add(new wxStaticText(box, wxID_ANY, _("User&name:")), wxSizerFlags().CentreVertical());
  grid->Add(userBox);
  grid->Add(new wxStaticText(box, wxID_ANY, _("&Password:")), wxSizerFlags().CentreVertical());
  grid->Add(passwordBox);
  security->Add(grid, wxSizerFlags().Border(wxALL, 4));
  userBox->Bind(wxEVT_KILL_FOCUS, &CSheetPage::OnLoginUserKillFocus, this);
}

void CSheetPage::OfferLogin() {
  if (auto login = LoginToOffer(*m_pLoginUrl, *m_pLastLogin)) {
    *m_pLoginUser = login->user;
    *m_pLoginPassword = login->password;
  }
}

void CSheetPage::RememberLogin(const std::string& url) {
  if (!m_pLoginUser->empty()) *m_pLastLogin = {url, *m_pLoginUser, *m_pLoginPassword};
}

void CSheetPage::OnLoginUserKillFocus(wxFocusEvent& event) {
  event.Skip();
  if (!HasBeenShown() || IsBeingDeleted()) return;
  (void)UpdateData(true);
  if (auto password = PasswordToOffer(*m_pLoginUrl, *m_pLoginUser, *m_pLastLogin)) {
    *m_pLoginPassword = *password;
  }
  (void)UpdateData(false);
}
