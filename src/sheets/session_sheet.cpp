#include "sheets/session_sheet.h"

#include <wx/button.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

#include <cctype>
#include <utility>

#include "core/session.h"
#include "core/states.h"
#include "settings/messages.h"
#include "sheets/file_prop.h"
#include "sheets/html_prop.h"
#include "sheets/image_prop.h"
#include "sheets/pref_prop.h"
#include "sheets/proxy_prop.h"
#include "sheets/sheet_message.h"
#include "sheets/sheet_page.h"
#include "sheets/target_prop.h"

namespace {

int32_t TitleId(CSessionSheet::Kind kind) {
  switch (kind) {
    case CSessionSheet::Kind::NewHtmlScan:
      return IDS_TITLE_HTML_SCAN;
    case CSessionSheet::Kind::NewImageScan:
      return IDS_TITLE_IMAGE_SCAN;
    case CSessionSheet::Kind::Properties:
      return IDS_TITLE_SESSION;
    case CSessionSheet::Kind::Preferences:
      return IDS_TITLE_GLOBAL;
  }
  return IDS_TITLE_SESSION;
}

}  // namespace

wxString CSessionSheet::PropertiesTitle(const wxString& title) {
  return wxString::Format(_("%s Properties"), title);
}

CSessionSheet::CSessionSheet(wxWindow* parent, Kind kind, CSession& session,
                             std::function<bool()> alive)
    : m_alive(std::move(alive)), m_setUp(session) {
  Create(parent, wxID_ANY, PropertiesTitle(wxString::FromUTF8(ScreenMessageText(TitleId(kind)))));
  // The pages are checked one by one as the user leaves them and on OK, never all at once.
  SetExtraStyle(GetExtraStyle() & ~wxWS_EX_VALIDATE_RECURSIVELY);
  CreateButtons(wxOK | wxCANCEL);

  wxBookCtrlBase* book = GetBookCtrl();
  bool html = kind == Kind::NewHtmlScan;
  if (kind == Kind::Properties) html = session.m_nType == SessionHtmlScan;
  if (kind == Kind::Preferences) {
    AddSheetPage(new CPrefProp(book, session));
    AddSheetPage(new CTargetProp(book, session));
    AddSheetPage(new CFileProp(book, session));
    AddSheetPage(new CProxyProp(book, session));
  } else if (html) {
    AddSheetPage(new CHtmlProp(book, session));
    AddSheetPage(new CTargetProp(book, session));
    AddSheetPage(new CFileProp(book, session));
  } else {
    AddSheetPage(new CImageProp(book, session));
    AddSheetPage(new CTargetProp(book, session));
  }
  LayoutDialog();

  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &CSessionSheet::OnPageChanging, this);
  book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &CSessionSheet::OnPageChanged, this);
  Bind(wxEVT_BUTTON, &CSessionSheet::OnOK, this, wxID_OK);
  Bind(wxEVT_CHAR_HOOK, &CSessionSheet::OnCharHook, this);
}

// Seen before the toolkit's own key handling: GTK finds no control for a caption's mnemonic (the
// page's panel lies between them), and an up-down control keeps Enter to itself.
void CSessionSheet::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  wxWindow* focus = FindFocus();
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && event.GetModifiers() == wxMOD_NONE &&
      dynamic_cast<wxSpinButton*>(focus)) {
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(FindWindow(wxID_OK));
    ProcessWindowEvent(ok);
    return;
  }
  if (event.GetModifiers() == wxMOD_ALT && key < 128 && std::isalnum(key)) {
    CSheetPage* page = GetCurrentPage();
    const char letter = static_cast<char>(std::tolower(key));
    if (wxWindow* target = page ? page->MnemonicTarget(letter) : nullptr) {
      target->SetFocus();
      if (auto* box = dynamic_cast<wxTextCtrl*>(target)) box->SelectAll();
      return;
    }
  }
  event.Skip();
}

CSessionSheet::~CSessionSheet() = default;

void CSessionSheet::AddSheetPage(CSheetPage* page) {
  GetBookCtrl()->AddPage(page, page->GetCaption(), m_pages.empty());
  m_pages.push_back(page);
}

CSheetPage* CSessionSheet::GetCurrentPage() const {
  const int selection = GetBookCtrl()->GetSelection();
  if (selection == wxNOT_FOUND || static_cast<size_t>(selection) >= m_pages.size()) return nullptr;
  return m_pages[static_cast<size_t>(selection)];
}

void CSessionSheet::AcceptSource(const StartSource& source) {
  if (!m_setUp.Accept(source)) return;
  for (CSheetPage* page : m_pages) page->OnSetUp();
}

int CSessionSheet::ShowModal() {
  if (CSheetPage* page = GetCurrentPage()) page->Activate();
  return wxPropertySheetDialog::ShowModal();
}

void CSessionSheet::OnPageChanging(wxBookCtrlEvent& event) {
  if (event.GetEventObject() != GetBookCtrl()) return event.Skip();
  const int old = event.GetOldSelection();
  if (old != wxNOT_FOUND && static_cast<size_t>(old) < m_pages.size() &&
      !m_pages[static_cast<size_t>(old)]->OnKillActive()) {
    event.Veto();
    // GTK's notebook does not always hold a veto of a change asked for by SetSelection: the new
    // page may show all the same. The refused page is put back once the change is over.
    m_nRefusedPage = old;
    CallAfter(&CSessionSheet::RestoreRefusedPage);
    return;
  }
  event.Skip();
}

void CSessionSheet::OnPageChanged(wxBookCtrlEvent& event) {
  event.Skip();
  if (event.GetEventObject() != GetBookCtrl()) return;
  if (m_nRefusedPage != wxNOT_FOUND) return;  // a change that was refused: no activation
  const int selection = event.GetSelection();
  if (selection != wxNOT_FOUND && static_cast<size_t>(selection) < m_pages.size()) {
    m_pages[static_cast<size_t>(selection)]->Activate();
  }
}

void CSessionSheet::RestoreRefusedPage() {
  const int refused = m_nRefusedPage;
  m_nRefusedPage = wxNOT_FOUND;
  if (refused != wxNOT_FOUND && GetBookCtrl()->GetSelection() != refused) {
    GetBookCtrl()->ChangeSelection(static_cast<size_t>(refused));
  }
}

void CSessionSheet::OnOK(wxCommandEvent&) {
  // The framework's own OK would check and take every page, shown or not: each page here writes
  // once, and only when it has been shown or took a preset's values.
  if (CSheetPage* current = GetCurrentPage(); current && !current->OnKillActive()) return;
  for (size_t i = 0; i < m_pages.size(); ++i) {
    CSheetPage* page = m_pages[i];
    if (!page->MustWrite()) continue;
    if (!page->OnApply()) {
      if (GetCurrentPage() != page) GetBookCtrl()->SetSelection(i);
      return;
    }
  }
  EndModal(wxID_OK);
}
