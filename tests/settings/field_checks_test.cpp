#include "settings/field_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/messages.h"
#include "settings/setting_fields.h"

namespace {

struct LimitCase {
  const char* name;  // a value name of either section
  std::string text;
  const char* warning;  // nullptr: accepted
};

const char* const kLevelWarn = "Please enter an integer between 1 and 999.";
const char* const kDurationWarn = "Please enter an integer between 1 and 240.";
const char* const kRetriesWarn = "Please enter an integer between 0 and 10.";
const char* const kSizeWarn = "Please enter an integer between 1 and 500.";
const char* const kDuplicatesWarn = "Please enter an integer between 0 and 3.";
const char* const kThreadsWarn = "Please enter an integer between 1 and 16.";
const char* const kYesNoWarn = "Please enter an integer between 0 and 1.";
const char* const kIntWarn = "Please enter an integer.";
const char* const kPathWarn = "Please enter no more than 1024 characters.";
const char* const kExtLenWarn = "Please enter no more than 256 characters.";
const char* const kExtCharWarn = "Error: An invalid extension character specified.";

std::vector<LimitCase> LimitCases() {
  const std::string e = "\xC3\xA9";  // one character, two bytes
  std::string e1024;
  for (int i = 0; i < 1024; ++i) e1024 += e;
  return {
      {"DownloadLevel", "1", nullptr},
      {"DownloadLevel", "999", nullptr},
      {"DownloadLevel", "0", kLevelWarn},
      {"DownloadLevel", "1000", kLevelWarn},
      {"DownloadLevel", "-1", kLevelWarn},
      {"DownloadLevel", "", kIntWarn},
      {"DownloadLevel", "3x", kIntWarn},
      {"DownloadLevel", "99999999999", kIntWarn},
      {"DownloadTime", "1", nullptr},
      {"DownloadTime", "240", nullptr},
      {"DownloadTime", "0", kDurationWarn},
      {"DownloadTime", "241", kDurationWarn},
      {"DownloadRetries", "0", nullptr},
      {"DownloadRetries", "10", nullptr},
      {"DownloadRetries", "-1", kRetriesWarn},
      {"DownloadRetries", "11", kRetriesWarn},
      {"FileSizeFilter", "1", nullptr},
      {"FileSizeFilter", "500", nullptr},
      {"FileSizeFilter", "0", kSizeWarn},
      {"FileSizeFilter", "501", kSizeWarn},
      {"DuplicateAction", "0", nullptr},
      {"DuplicateAction", "3", nullptr},
      {"DuplicateAction", "-1", kDuplicatesWarn},
      {"DuplicateAction", "4", kDuplicatesWarn},
      {"Threads", "1", nullptr},
      {"Threads", "16", nullptr},
      {"Threads", "0", kThreadsWarn},
      {"Threads", "17", kThreadsWarn},
      // "integer, no range"
      {"Port", "0", nullptr},
      {"Port", "65536", nullptr},
      {"Port", "-2147483648", nullptr},
      {"Port", "2147483647", nullptr},
      {"Port", "2147483648", kIntWarn},
      {"Port", "http", kIntWarn},
      // Fields without a page limit: only their kind is checked.
      {"SpecialTrick", "7", nullptr},
      {"SpecialTrick", "seven", kIntWarn},
      {"UseProxy", "0", nullptr},
      {"UseProxy", "1", nullptr},
      {"UseProxy", "2", kYesNoWarn},
      {"UseProxy", "-1", kYesNoWarn},
      {"UseProxy", "yes", kIntWarn},
      {"AgentName", std::string(5000, 'a'), nullptr},
      {"ExcludeFilter", "*.x?;a:b|\"", nullptr},
      // Texts
      {"DownloadPath", std::string(1024, 'a'), nullptr},
      {"DownloadPath", std::string(1025, 'a'), kPathWarn},
      {"DownloadPath", e1024, nullptr},
      {"DownloadPath", e1024 + "a", kPathWarn},
      {"DownloadPath", "C:\\Download\\a.b", nullptr},
      {"FileExtensions", std::string(256, 'a'), nullptr},
      {"FileExtensions", std::string(257, 'a'), kExtLenWarn},
      // The length is checked before the characters.
      {"FileExtensions", std::string(256, 'a') + ".", kExtLenWarn},
      {"FileExtensions", "mp3; jpg", nullptr},
      {"FileExtensions", "", nullptr},
      {"FileExtensions", "jpg;.png", kExtCharWarn},
      {"FileExtensions", "jp?g", kExtCharWarn},
      {"FileExtensions", "*", kExtCharWarn},
      {"FileExtensions", "a:b", kExtCharWarn},
      {"FileExtensions", "a\\b", kExtCharWarn},
      {"FileExtensions", "a\"b", kExtCharWarn},
      {"FileExtensions", "a|b", kExtCharWarn},
  };
}

TEST(FieldLimitTest, EveryLimitAtItsBoundsGivesTheStandardWarning) {
  for (const auto& c : LimitCases()) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text.substr(0, 40));
    std::optional<std::string> warning;
    if (const SessionField* session = FindSessionField(c.name)) {
      warning = CheckFieldText(*session, c.text);
    } else {
      const GlobalField* global = FindGlobalField(c.name);
      ASSERT_NE(global, nullptr);
      warning = CheckFieldText(*global, c.text);
    }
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
  const char* samples[] = {"0",    "1", "2", "-1", "16", "17",        "999",
                           "1000", "",  "x", "+1", "01", "2147483648"};
  auto agree = [&](auto& record, const auto& field) {
    for (const char* text : samples) {
      auto copy = record;
      const bool accepted = !CheckFieldText(field, text).has_value();
      if (accepted) {
        EXPECT_TRUE(SetFieldText(copy, field, text)) << field.name << "=" << text;
      }
      if (!IsTextKind(field.kind) && !SetFieldText(copy, field, text)) {
        EXPECT_FALSE(accepted) << field.name << "=" << text;
      }
    }
  };
  SessionSettings session;
  for (const auto& field : SessionRows()) agree(session, field);
  GlobalSettings globals;
  for (const auto& field : GlobalRows()) agree(globals, field);
}

// The desktop pages hand in values they parsed themselves.
TEST(FieldLimitTest, TypedValuesAreCheckedByTheSameLimits) {
  const FieldLimit* level = &SettingRow(&SessionSettings::DownloadLevel).limit;
  EXPECT_FALSE(CheckIntegerValue(*level, 1).has_value());
  EXPECT_FALSE(CheckIntegerValue(*level, 999).has_value());
  EXPECT_EQ(CheckIntegerValue(*level, 0).value_or(""), kLevelWarn);
  EXPECT_EQ(CheckIntegerValue(*level, int64_t{1} << 40).value_or(""), kLevelWarn);
  const FieldLimit* port = &SettingRow(&GlobalSettings::Port).limit;
  EXPECT_FALSE(CheckIntegerValue(*port, 70000).has_value());
  EXPECT_EQ(CheckIntegerValue(*port, int64_t{1} << 40).value_or(""), kIntWarn);
  const FieldLimit* ext = &SettingRow(&SessionSettings::FileExtensions).limit;
  EXPECT_EQ(CheckTextValue(*ext, "gif;.jpg").value_or(""), MessageText(IDS_INVALID_EXTENSION_CHAR));
  EXPECT_FALSE(CheckTextValue(*ext, "gif;jpg").has_value());
}

TEST(FieldLimitTest, UrlBoxesHoldAtMost1024Characters) {
  EXPECT_FALSE(CheckUrlText("http://host/" + std::string(1024 - 12, 'a')).has_value());
  EXPECT_EQ(CheckUrlText("http://host/" + std::string(1024 - 11, 'a')).value_or(""), kPathWarn);
  EXPECT_FALSE(CheckUrlText("").has_value());
}

}  // namespace
