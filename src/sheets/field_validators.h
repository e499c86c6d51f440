// The edit boxes' data exchange: an integer box (with or without limits) and a text box with a
// maximum length, over the core's limit functions. A failed check shows the standard warning
// with the exclamation icon and gives the box the focus with its text selected.
#pragma once

#include <wx/validate.h>

#include <cstddef>
#include <cstdint>
#include <string>

class wxTextCtrl;
struct FieldLimit;

class CIntegerValidator : public wxValidator {
 public:
  // limit null: any integer 32 bits hold.
  CIntegerValidator(int32_t* value, const FieldLimit* limit);
  wxObject* Clone() const override { return new CIntegerValidator(*this); }
  bool Validate(wxWindow* parent) override;
  bool TransferToWindow() override;
  bool TransferFromWindow() override;

 private:
  wxTextCtrl* Box() const;
  int32_t* m_pValue;
  const FieldLimit* m_pLimit;
};

class CTextValidator : public wxValidator {
 public:
  // maxChars 0: no limit. A limit also goes to the box's own maximum length.
  CTextValidator(std::string* value, size_t maxChars = 0);
  wxObject* Clone() const override { return new CTextValidator(*this); }
  bool Validate(wxWindow* parent) override;
  bool TransferToWindow() override;
  bool TransferFromWindow() override;

 private:
  wxTextCtrl* Box() const;
  std::string* m_pValue;
  size_t m_nMaxChars;
};

// Lets only digits, editing and navigation keys through to the box; a pasted text is checked by
// the exchange.
void MakeDigitsOnly(wxTextCtrl* box);

// A wxString as UTF-8 and back.
std::string ToUtf8(const wxString& text);
wxString FromUtf8(const std::string& text);
