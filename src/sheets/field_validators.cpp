#include "sheets/field_validators.h"

#include <wx/textctrl.h>
#include <wx/translation.h>

#include <cctype>
#include <string>
#include <vector>

#include "settings/field_checks.h"
#include "settings/setting_fields.h"
#include "sheets/field_rules.h"
#include "sheets/sheet_message.h"

namespace {

// The warning in the user's language: the standard text it was filled from, translated and
// filled with the same numbers.
std::string TranslatedWarning(const std::string& warning) {
  for (const char* standard : {kWarnInteger, kWarnIntegerRange, kWarnMaxChars}) {
    // Match the text against the standard one, each "%n" standing for a number.
    std::vector<std::string> numbers;
    const std::string pattern = standard;
    size_t w = 0, p = 0;
    bool same = true;
    while (same && p < pattern.size()) {
      if (pattern[p] == '%' && p + 1 < pattern.size() && pattern[p + 1] >= '1' &&
          pattern[p + 1] <= '9') {
        const size_t start = w;
        if (w < warning.size() && warning[w] == '-') ++w;
        while (w < warning.size() && std::isdigit(static_cast<unsigned char>(warning[w]))) ++w;
        same = w > start;
        numbers.push_back(warning.substr(start, w - start));
        p += 2;
      } else {
        same = w < warning.size() && warning[w] == pattern[p];
        ++w;
        ++p;
      }
    }
    if (!same || w != warning.size()) continue;
    std::string out = ToUtf8(wxGetTranslation(standard));
    for (size_t i = 0; i < numbers.size(); ++i) {
      const std::string mark = "%" + std::to_string(i + 1);
      const size_t at = out.find(mark);
      if (at != std::string::npos) out.replace(at, mark.size(), numbers[i]);
    }
    return out;
  }
  return warning;
}

// As the framework does after a refused value: the warning, then the box with its text
// selected, ready to be typed over.
void Refuse(wxTextCtrl* box, const std::string& warning) {
  ShowSheetMessage(TranslatedWarning(warning), wxOK | wxICON_EXCLAMATION, box);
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
