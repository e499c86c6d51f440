#include "ui/number_format.h"

#include <wx/datetime.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#include <limits>

namespace {

std::string LocaleNumberInfo(wxLocaleInfo what) {
  return std::string(wxUILocale::GetCurrent().GetInfo(what, wxLOCALE_CAT_NUMBER).utf8_str());
}

}  // namespace

const std::string& UserDecimalSeparator() {
  static const std::string separator = [] {
    std::string s = LocaleNumberInfo(wxLOCALE_DECIMAL_POINT);
    // A locale without a decimal point falls back to ".", since "1.30" would otherwise run
    // together as "130".
    return s.empty() ? std::string(".") : s;
  }();
  return separator;
}

namespace {

// The units after bytes, through the catalogue ("size" context).
wxString UnitText(int unit) {
  switch (unit) {
    case 1:
      return wxGETTEXT_IN_CONTEXT("size", "KB");
    case 2:
      return wxGETTEXT_IN_CONTEXT("size", "MB");
    case 3:
      return wxGETTEXT_IN_CONTEXT("size", "GB");
    case 4:
      return wxGETTEXT_IN_CONTEXT("size", "TB");
    case 5:
      return wxGETTEXT_IN_CONTEXT("size", "PB");
    default:
      return wxGETTEXT_IN_CONTEXT("size", "EB");
  }
}

}  // namespace

const std::string& UserGroupSeparator() {
  static const std::string separator = LocaleNumberInfo(wxLOCALE_THOUSANDS_SEP);
  return separator;
}

std::string FormatCount(int64_t value) { return FormatCount(value, UserGroupSeparator()); }

std::string FormatCount(int64_t value, std::string_view groupSeparator) {
  // The magnitude as unsigned, so that the smallest int64 has one too.
  const bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  out.reserve(digits.size() + (digits.size() / 3) * groupSeparator.size() + 1);
  if (negative) out += '-';
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: for 1234567 a separator goes in before index 1 (six left)
    // and index 4 (three left), giving "1,234,567" with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += groupSeparator;
    out += digits[i];
  }
  return out;
}

std::string FormatByteSize(uint64_t bytes) { return FormatByteSize(bytes, UserDecimalSeparator()); }

std::string FormatByteSize(uint64_t bytes, std::string_view decimalSeparator) {
  if (bytes < 1024) {
    return std::to_string(bytes) + " " +
           std::string(wxGETTEXT_IN_CONTEXT("size", "bytes").utf8_str());
  }
  // Hundredths of the unit, exact and cut: 128 bits hold bytes * 100 for every 64-bit value.
  int unit = 1;
  unsigned __int128 hundredths = 0;
  for (;; ++unit) {
    // Each pass starts again from the full byte count, so cuts do not add up. 1024000 bytes give
    // 100000 hundredths of a KB, one too many for three digits, so the next pass gives 97
    // hundredths: "0.97 MB".
    hundredths = (static_cast<unsigned __int128>(bytes) * 100) >> (10 * unit);
    if (hundredths < 100000 || unit == 6) break;
  }
  const auto whole = static_cast<uint64_t>(hundredths / 100);
  const auto fraction = static_cast<unsigned>(hundredths % 100);
  std::string number = std::to_string(whole);
  if (whole < 10) {
    number += decimalSeparator;
    number += static_cast<char>('0' + fraction / 10);
    number += static_cast<char>('0' + fraction % 10);
  } else if (whole < 100) {
    number += decimalSeparator;
    number += static_cast<char>('0' + fraction / 10);
  }
  return number + " " + std::string(UnitText(unit).utf8_str());
}

std::string FormatLogTime(std::time_t time) {
  return std::string(wxDateTime(time).Format("%X").utf8_str());
}
