#include "core/page_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/session.h"
#include "core/states.h"
#include "core_fakes.h"
#include "settings/setting_fields.h"

namespace {

// ---- field limits ----

struct LimitCase {
  const char* name;
  FieldKind kind;
  std::string text;
  const char* warning;  // nullptr: accepted
};

const char* const kLevelWarn = "Please enter an integer between 1 and 999.";
const char* const kDurationWarn = "Please enter an integer between 1 and 240.";
const char* const kRetriesWarn = "Please enter an integer between 0 and 10.";
const char* const kSizeWarn = "Please enter an integer between 1 and 500.";
const char* const kDuplicatesWarn = "Please enter an integer between 0 and 2.";
const char* const kThreadsWarn = "Please enter an integer between 1 and 16.";
const char* const kYesNoWarn = "Please enter an integer between 0 and 1.";
const char* const kIntWarn = "Please enter an integer.";
const char* const kPathWarn = "Please enter no more than 1024 characters.";
const char* const kExtLenWarn = "Please enter no more than 256 characters.";
const char* const kExtCharWarn = "Error: An invalid extension character specified.";

std::vector<LimitCase> LimitCases() {
  using K = FieldKind;
  const std::string e = "\xC3\xA9";  // one character, two bytes
  std::string e1024;
  for (int i = 0; i < 1024; ++i) e1024 += e;
  return {
      {"DownloadLevel", K::Integer, "1", nullptr},
      {"DownloadLevel", K::Integer, "999", nullptr},
      {"DownloadLevel", K::Integer, "0", kLevelWarn},
      {"DownloadLevel", K::Integer, "1000", kLevelWarn},
      {"DownloadLevel", K::Integer, "-1", kLevelWarn},
      {"DownloadLevel", K::Integer, "", kIntWarn},
      {"DownloadLevel", K::Integer, "3x", kIntWarn},
      {"DownloadLevel", K::Integer, "99999999999", kIntWarn},
      {"DownloadTime", K::Integer, "1", nullptr},
      {"DownloadTime", K::Integer, "240", nullptr},
      {"DownloadTime", K::Integer, "0", kDurationWarn},
      {"DownloadTime", K::Integer, "241", kDurationWarn},
      {"DownloadRetries", K::Integer, "0", nullptr},
      {"DownloadRetries", K::Integer, "10", nullptr},
      {"DownloadRetries", K::Integer, "-1", kRetriesWarn},
      {"DownloadRetries", K::Integer, "11", kRetriesWarn},
      {"FileSizeFilter", K::Integer, "1", nullptr},
      {"FileSizeFilter", K::Integer, "500", nullptr},
      {"FileSizeFilter", K::Integer, "0", kSizeWarn},
      {"FileSizeFilter", K::Integer, "501", kSizeWarn},
      {"DuplicateAction", K::Integer, "0", nullptr},
      {"DuplicateAction", K::Integer, "2", nullptr},
      {"DuplicateAction", K::Integer, "-1", kDuplicatesWarn},
      {"DuplicateAction", K::Integer, "3", kDuplicatesWarn},
      {"Threads", K::Integer, "1", nullptr},
      {"Threads", K::Integer, "16", nullptr},
      {"Threads", K::Integer, "0", kThreadsWarn},
      {"Threads", K::Integer, "17", kThreadsWarn},
      // "integer, no range"
      {"Port", K::Integer, "0", nullptr},
      {"Port", K::Integer, "65536", nullptr},
      {"Port", K::Integer, "-2147483648", nullptr},
      {"Port", K::Integer, "2147483647", nullptr},
      {"Port", K::Integer, "2147483648", kIntWarn},
      {"Port", K::Integer, "http", kIntWarn},
      // Fields without a page limit: only their kind is checked.
      {"SpecialTrick", K::Integer, "7", nullptr},
      {"SpecialTrick", K::Integer, "seven", kIntWarn},
      {"UseProxy", K::YesNo, "0", nullptr},
      {"UseProxy", K::YesNo, "1", nullptr},
      {"UseProxy", K::YesNo, "2", kYesNoWarn},
      {"UseProxy", K::YesNo, "-1", kYesNoWarn},
      {"UseProxy", K::YesNo, "yes", kIntWarn},
      {"AgentName", K::Text, std::string(5000, 'a'), nullptr},
      {"ExcludeFilter", K::Text, "*.x?;a:b|\"", nullptr},
      // Texts
      {"DownloadPath", K::Text, std::string(1024, 'a'), nullptr},
      {"DownloadPath", K::Text, std::string(1025, 'a'), kPathWarn},
      {"DownloadPath", K::Text, e1024, nullptr},
      {"DownloadPath", K::Text, e1024 + "a", kPathWarn},
      {"DownloadPath", K::Text, "C:\\Download\\a.b", nullptr},
      {"FileExtensions", K::Text, std::string(256, 'a'), nullptr},
      {"FileExtensions", K::Text, std::string(257, 'a'), kExtLenWarn},
      // The length is checked before the characters.
      {"FileExtensions", K::Text, std::string(256, 'a') + ".", kExtLenWarn},
      {"FileExtensions", K::Text, "mp3; jpg", nullptr},
      {"FileExtensions", K::Text, "", nullptr},
      {"FileExtensions", K::Text, "jpg;.png", kExtCharWarn},
      {"FileExtensions", K::Text, "jp?g", kExtCharWarn},
      {"FileExtensions", K::Text, "*", kExtCharWarn},
      {"FileExtensions", K::Text, "a:b", kExtCharWarn},
      {"FileExtensions", K::Text, "a\\b", kExtCharWarn},
      {"FileExtensions", K::Text, "a\"b", kExtCharWarn},
      {"FileExtensions", K::Text, "a|b", kExtCharWarn},
  };
}

TEST(FieldLimitTest, EveryLimitAtItsBoundsGivesTheStandardWarning) {
  for (const auto& c : LimitCases()) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text.substr(0, 40));
    const auto warning = CheckFieldText(c.name, c.kind, c.text);
    if (c.warning) {
      ASSERT_TRUE(warning.has_value());
      EXPECT_EQ(*warning, c.warning);
    } else {
      EXPECT_FALSE(warning.has_value()) << *warning;
    }
  }
}

// A text the check lets through is one the settings record takes, and the other way round.
TEST(FieldLimitTest, CheckAgreesWithSetFieldText) {
  const char* samples[] = {"0", "1", "2", "-1", "16", "17", "999", "1000", "", "x", "+1", "01",
                           "2147483648"};
  auto agree = [&](auto& record, const auto& field) {
    for (const char* text : samples) {
      auto copy = record;
      const bool accepted = !CheckFieldText(field, text).has_value();
      if (accepted) {
        EXPECT_TRUE(SetFieldText(copy, field, text)) << field.name << "=" << text;
      }
      if (field.kind != FieldKind::Text && !SetFieldText(copy, field, text)) {
        EXPECT_FALSE(accepted) << field.name << "=" << text;
      }
    }
  };
  SessionSettings session;
  for (const auto& field : SessionProfileFields()) agree(session, field);
  agree(session, *FindSessionField("SpecialTrick"));
  GlobalSettings globals;
  for (const auto& field : GlobalProfileFields()) agree(globals, field);
}

TEST(FieldLimitTest, EveryLimitNamesAFieldOfItsSectionAndKind) {
  std::vector<std::string> seen;
  for (const auto& limit : PageFieldLimits()) {
    SCOPED_TRACE(limit.name);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), limit.name), 0);
    seen.push_back(limit.name);
    EXPECT_EQ(FindFieldLimit(limit.name), &limit);
    if (std::string(limit.section) == kSessionSection) {
      const SessionField* field = FindSessionField(limit.name);
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->kind, limit.kind);
    } else {
      EXPECT_EQ(std::string(limit.section), kSettingsSection);
      const GlobalField* field = FindGlobalField(limit.name);
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->kind, limit.kind);
    }
  }
  EXPECT_EQ(FindFieldLimit("NoSuchValue"), nullptr);
  EXPECT_EQ(FindFieldLimit("downloadlevel"), nullptr);
}

// The desktop pages hand in values they parsed themselves.
TEST(FieldLimitTest, TypedValuesAreCheckedByTheSameLimits) {
  const FieldLimit* level = FindFieldLimit("DownloadLevel");
  ASSERT_NE(level, nullptr);
  EXPECT_FALSE(CheckIntegerValue(*level, 1).has_value());
  EXPECT_FALSE(CheckIntegerValue(*level, 999).has_value());
  EXPECT_EQ(CheckIntegerValue(*level, 0).value_or(""), kLevelWarn);
  EXPECT_EQ(CheckIntegerValue(*level, int64_t{1} << 40).value_or(""), kLevelWarn);
  const FieldLimit* port = FindFieldLimit("Port");
  ASSERT_NE(port, nullptr);
  EXPECT_FALSE(CheckIntegerValue(*port, 70000).has_value());
  EXPECT_EQ(CheckIntegerValue(*port, int64_t{1} << 40).value_or(""), kIntWarn);
  const FieldLimit* ext = FindFieldLimit("FileExtensions");
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(CheckTextValue(*ext, "gif;.jpg").value_or(""), MessageText(IDS_INVALID_EXTENSION_CHAR));
  EXPECT_FALSE(CheckTextValue(*ext, "gif;jpg").has_value());
}

TEST(FieldLimitTest, UrlBoxesHoldAtMost1024Characters) {
  EXPECT_FALSE(CheckUrlText("http://host/" + std::string(1024 - 12, 'a')).has_value());
  EXPECT_EQ(CheckUrlText("http://host/" + std::string(1024 - 11, 'a')).value_or(""), kPathWarn);
  EXPECT_FALSE(CheckUrlText("").has_value());
}

}  // namespace
