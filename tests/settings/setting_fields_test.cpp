#include "settings/setting_fields.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

#include "platform/ascii.h"
#include "platform/profile_store.h"
#include "settings/field_checks.h"

namespace {

// The number of fields of an aggregate: the most initialisers it takes.
struct AnyField {
  template <typename T>
  operator T() const;  // NOLINT: only named in unevaluated operands
};

template <typename T, typename... A>
constexpr size_t FieldCount() {
  if constexpr (requires { T{A{}...}; }) {
    return FieldCount<T, A..., AnyField>();
  } else {
    return sizeof...(A) - 1;
  }
}

// The fields of GlobalSettings that are no settings and so have no row: the two keyword lists
// and the byte total.
constexpr size_t kGlobalFieldsWithoutRow = 3;

static_assert(FieldCount<SessionSettings>() == std::size(setting_rows::kSessionRows),
              "a field of SessionSettings has no row");
static_assert(FieldCount<GlobalSettings>() ==
                  std::size(setting_rows::kGlobalRows) + kGlobalFieldsWithoutRow,
              "a field of GlobalSettings has no row");

// Each row holds exactly the member of its kind, and no two rows hold the same member, so the
// member pointer lookup finds each row and only it.
template <typename Record>
constexpr bool EveryRowHoldsOneOwnMember() {
  const auto rows = setting_rows::Rows<Record>();
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    const int held = (r.yesNo != nullptr) + (r.integer != nullptr) + (r.text != nullptr);
    if (held != 1) return false;
    if ((r.kind == FieldKind::YesNo) != (r.yesNo != nullptr)) return false;
    if ((r.kind == FieldKind::Integer) != (r.integer != nullptr)) return false;
    for (size_t j = 0; j < i; ++j) {
      const auto& o = rows[j];
      if ((r.yesNo && r.yesNo == o.yesNo) || (r.integer && r.integer == o.integer) ||
          (r.text && r.text == o.text)) {
        return false;
      }
    }
  }
  return true;
}
static_assert(EveryRowHoldsOneOwnMember<SessionSettings>());
static_assert(EveryRowHoldsOneOwnMember<GlobalSettings>());
static_assert(setting_rows::RowIndex(&SessionSettings::DownloadLevel) == 3);
static_assert(SettingRow(&SessionSettings::DownloadLevel).limit.maximum == 999);
static_assert(SettingRow(&GlobalSettings::Threads).limit.maximum == 16);

// Names as the command line compares them: without regard to case, across both sections.
TEST(SettingRowsTest, NamesAndSiteKeysAreUniqueAndEveryRowIsDescribed) {
  std::set<std::string> names, siteKeys;
  auto walk = [&](const auto& rows) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      EXPECT_TRUE(names.insert(AsciiLowerCopy(row.name)).second);
      if (row.siteKey) {
        EXPECT_TRUE(siteKeys.insert(AsciiLowerCopy(row.siteKey)).second);
      }
      const std::string description = row.description;
      EXPECT_GT(description.size(), 10u);
      EXPECT_EQ(description.find('\n'), std::string::npos);
      EXPECT_EQ(description.back(), '.');
      // A switch named by a row is a yes/no of the same record.
      if (row.enabledBy) {
        bool found = false;
        for (const auto& other : rows) found = found || other.yesNo == row.enabledBy;
        EXPECT_TRUE(found);
      }
    }
  };
  walk(SessionRows());
  walk(GlobalRows());
  EXPECT_EQ(names.size(), SessionRows().size() + GlobalRows().size());
}

TEST(SettingRowsTest, EveryDefaultKeepsItsLimit) {
  auto walk = [](const auto& rows) {
    for (const auto& row : rows) {
      const std::string value = DefaultFieldText(row);
      EXPECT_EQ(CheckFieldText(row, value), std::nullopt) << row.name << "=" << value;
    }
  };
  walk(SessionRows());
  walk(GlobalRows());
}

TEST(SettingRowsTest, ListsAreTheRowsOfKindList) {
  for (const auto& row : SessionRows()) {
    EXPECT_EQ(IsSemicolonList(row.name), row.kind == FieldKind::List) << row.name;
    if (row.siteKey) {
      EXPECT_EQ(IsSemicolonList(row.siteKey), row.kind == FieldKind::List) << row.siteKey;
    }
  }
  for (const auto& row : GlobalRows()) EXPECT_FALSE(IsSemicolonList(row.name)) << row.name;
}

// A value of the row's kind other than its default, and within its limit.
template <typename Record>
std::string OtherValue(const SettingField<Record>& row) {
  switch (row.kind) {
    case FieldKind::YesNo:
      return DefaultFieldText(row) == "1" ? "0" : "1";
    case FieldKind::Integer: {
      const int32_t def = *ParseWholeInt(DefaultFieldText(row));
      return std::to_string(def < row.limit.maximum ? def + 1 : def - 1);
    }
    case FieldKind::Text:
    case FieldKind::List:
      return "x" + std::string(row.name).substr(0, 3);
  }
  return {};
}

// Every stored row survives a write and a read; every row that is never stored comes back as its
// default whatever the record held.
template <typename Record>
void ExpectRoundTrip(const char* section) {
  Record written;
  for (const auto& row : setting_rows::Rows<Record>()) {
    const std::string value = OtherValue(row);
    ASSERT_EQ(CheckFieldText(row, value), std::nullopt) << row.name << "=" << value;
    ASSERT_TRUE(SetFieldText(written, row, value)) << row.name;
  }
  MemoryProfileStore store;
  written.WriteProfile(store);
  Record read;
  read.ReadProfile(store);
  for (const auto& row : setting_rows::Rows<Record>()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(store.Has(section, row.name), row.stored);
    EXPECT_EQ(FieldText(read, row), row.stored ? FieldText(written, row) : DefaultFieldText(row));
    if (row.stored) {
      EXPECT_NE(FieldText(read, row), DefaultFieldText(row));
    }
  }
  // And read over a record that held other values: the unstored ones are reset too.
  Record reused = written;
  reused.ReadProfile(store);
  for (const auto& row : setting_rows::Rows<Record>()) {
    EXPECT_EQ(FieldText(reused, row), FieldText(read, row)) << row.name;
  }
}

TEST(SettingRowsTest, ProfileRoundTripOfEveryRow) {
  ExpectRoundTrip<SessionSettings>(kSessionSection);
  ExpectRoundTrip<GlobalSettings>(kSettingsSection);
}

}  // namespace
