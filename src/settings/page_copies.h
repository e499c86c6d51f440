// A property page's copy of some settings: its plain values bound to the rows of the fields they
// edit, so that reading a record into the page and writing it back name each field once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "settings/setting_fields.h"

template <typename Record, typename Values>
struct PageCopy {
  const SettingField<Record>* row;
  void (*read)(const Record& record, Values& values);
  // Through the field's own safe setter, so a reader without the page's lock sees the old or
  // the new value, never a torn one.
  void (*write)(Record& record, const Values& values);
};

namespace page_copies {
template <typename T>
struct MemberOf;
template <typename T, typename C>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

template <auto Field, auto Value>
void Read(const typename MemberOf<decltype(Field)>::Class& record,
          typename MemberOf<decltype(Value)>::Class& values) {
  values.*Value = (record.*Field).Get();
}

template <auto Field, auto Value>
void Write(typename MemberOf<decltype(Field)>::Class& record,
           const typename MemberOf<decltype(Value)>::Class& values) {
  (record.*Field).Set(values.*Value);
}
}  // namespace page_copies

// One binding, checked when it compiles: the field has a row, and the page's value has the
// field's plain type. PageValue<&SessionSettings::ExcludeFilter, &FilterValues::excludeFilter>().
template <auto Field, auto Value>
consteval auto PageValue() {
  using Record = typename page_copies::MemberOf<decltype(Field)>::Class;
  using Values = typename page_copies::MemberOf<decltype(Value)>::Class;
  using Plain = typename page_copies::MemberOf<decltype(Value)>::Type;
  using Stored = decltype((std::declval<const Record&>().*Field).Get());
  static_assert(std::is_same_v<Stored, Plain>, "the page's value has not the field's type");
  constexpr size_t index = setting_rows::RowIndex(Field);
  static_assert(index != SIZE_MAX, "the field has no settings row");
  return PageCopy<Record, Values>{&setting_rows::Rows<Record>()[index],
                                  &page_copies::Read<Field, Value>,
                                  &page_copies::Write<Field, Value>};
}

template <typename Record, typename Values>
void ReadPageValues(const Record& record, Values& values,
                    std::span<const PageCopy<Record, Values>> copies) {
  for (const auto& c : copies) c.read(record, values);
}

// Reads only the rows for which wanted is true (the rows a preset sets).
template <typename Record, typename Values>
void ReadPageValuesOf(const Record& record, Values& values,
                      std::span<const PageCopy<Record, Values>> copies,
                      bool (*wanted)(const SettingField<Record>& row)) {
  for (const auto& c : copies) {
    if (wanted(*c.row)) c.read(record, values);
  }
}

template <typename Record, typename Values>
void WritePageValues(Record& record, const Values& values,
                     std::span<const PageCopy<Record, Values>> copies) {
  for (const auto& c : copies) c.write(record, values);
}
