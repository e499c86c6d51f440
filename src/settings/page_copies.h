// A property page's copy of some settings: its plain values bound to the rows of the fields they
// edit, so that reading a record into the page and writing it back name each field once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "settings/setting_fields.h"

template <typename Record, typename Values>
struct PageCopy {
  const SettingField<Record>* row;
  bool Values::*yesNo = nullptr;
  int32_t Values::*integer = nullptr;
  std::string Values::*text = nullptr;
};

// One binding, checked when it compiles: the field has a row, and the page's value has the
// field's plain type.
template <typename Record, typename Values, typename Member, typename Plain>
consteval PageCopy<Record, Values> BindPageValue(Member Record::*field, Plain Values::*value) {
  const size_t index = setting_rows::RowIndex(field);
  if (index == SIZE_MAX) setting_rows::NoRowForThisField();
  PageCopy<Record, Values> copy{&setting_rows::Rows<Record>()[index]};
  if constexpr (std::is_same_v<Member, AtomicField<bool>> && std::is_same_v<Plain, bool>) {
    copy.yesNo = value;
  } else if constexpr (std::is_same_v<Member, AtomicField<int32_t>> &&
                       std::is_same_v<Plain, int32_t>) {
    copy.integer = value;
  } else {
    static_assert(std::is_same_v<Member, GuardedString> && std::is_same_v<Plain, std::string>,
                  "the page's value has not the field's type");
    copy.text = value;
  }
  return copy;
}

template <typename Record, typename Values>
void ReadPageValues(const Record& record, Values& values,
                    std::span<const PageCopy<Record, Values>> copies) {
  for (const auto& c : copies) {
    if (c.yesNo) values.*c.yesNo = (record.*c.row->yesNo).Get();
    if (c.integer) values.*c.integer = (record.*c.row->integer).Get();
    if (c.text) values.*c.text = (record.*c.row->text).Get();
  }
}

// Each field through its own safe setter, so a reader without the page's lock sees the old or
// the new value of each, never a torn one.
template <typename Record, typename Values>
void WritePageValues(Record& record, const Values& values,
                     std::span<const PageCopy<Record, Values>> copies) {
  for (const auto& c : copies) {
    if (c.yesNo) (record.*c.row->yesNo).Set(values.*c.yesNo);
    if (c.integer) (record.*c.row->integer).Set(values.*c.integer);
    if (c.text) (record.*c.row->text).Set(values.*c.text);
  }
}
