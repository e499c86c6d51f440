#include "sheets/field_validators.h"

#include <wx/textctrl.h>

#include "settings/setting_fields.h"
#include "sheets/field_rules.h"
#include "sheets/sheet_message.h"

namespace {

// As the framework does after a refused value: the warning, then the box with its text
// selected, ready to be typed over.
void Refuse(wxTextCtrl* box, const std::string& warning) {
  ShowSheetMessage(warning, wxOK | wxICON_EXCLAMATION, box);
  if (box) {
    box->SetFocus();
    box->SelectAll();
  }
}

// Writes the text only when it differs, so the caret of a box being typed in stays put.
void ShowText(wxTextCtrl* box, const wxString& text) {
  if (box->GetValue() != text) box->ChangeValue(text);
}

}  // namespace

std::string ToUtf8(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.data(), text.size()); }

CIntegerValidator::CIntegerValidator(int32_t* value, const FieldLimit* limit)
    : m_pValue(value), m_pLimit(limit) {}

wxTextCtrl* CIntegerValidator::Box() const { return wxDynamicCast(GetWindow(), wxTextCtrl); }

bool CIntegerValidator::Validate(wxWindow*) {
  wxTextCtrl* box = Box();
  if (!box) return false;
  int32_t value = 0;
  if (auto warning = CheckIntegerText(ToUtf8(box->GetValue()), m_pLimit, value)) {
    Refuse(box, *warning);
    return false;
  }
  return true;
}

bool CIntegerValidator::TransferToWindow() {
  wxTextCtrl* box = Box();
  if (!box) return false;
  ShowText(box, wxString::Format("%d", static_cast<int>(*m_pValue)));
  return true;
}

bool CIntegerValidator::TransferFromWindow() {
  wxTextCtrl* box = Box();
  if (!box) return false;
  int32_t value = 0;
  if (CheckIntegerText(ToUtf8(box->GetValue()), m_pLimit, value)) return false;
  *m_pValue = value;
  return true;
}

CTextValidator::CTextValidator(std::string* value, size_t maxChars)
    : m_pValue(value), m_nMaxChars(maxChars) {}

wxTextCtrl* CTextValidator::Box() const { return wxDynamicCast(GetWindow(), wxTextCtrl); }

bool CTextValidator::Validate(wxWindow*) {
  wxTextCtrl* box = Box();
  if (!box) return false;
  if (auto warning = CheckTextLength(ToUtf8(box->GetValue()), m_nMaxChars)) {
    Refuse(box, *warning);
    return false;
  }
  return true;
}

bool CTextValidator::TransferToWindow() {
  wxTextCtrl* box = Box();
  if (!box) return false;
  if (m_nMaxChars != 0) box->SetMaxLength(static_cast<unsigned long>(m_nMaxChars));
  ShowText(box, FromUtf8(*m_pValue));
  return true;
}

bool CTextValidator::TransferFromWindow() {
  wxTextCtrl* box = Box();
  if (!box) return false;
  *m_pValue = ToUtf8(box->GetValue());
  return true;
}

void MakeDigitsOnly(wxTextCtrl* box) {
  box->Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
    const wxChar typed = event.GetUnicodeKey();
    if (typed == WXK_NONE) {
      event.Skip();  // no character: arrows, Home, End and the like
      return;
    }
    const bool digit = typed >= '0' && typed <= '9';
    // Control characters (Backspace, Tab, Enter, Escape), Delete and shortcuts pass.
    const bool editing = typed < WXK_SPACE || typed == WXK_DELETE || event.HasModifiers();
    if (digit || editing) event.Skip();
  });
}
