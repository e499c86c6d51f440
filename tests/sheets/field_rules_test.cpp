#include "sheets/field_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/setting_fields.h"

namespace {

TEST(CheckIntegerText, GivesTheStandardWarningsWithTheirNumbers) {
  const FieldLimit* level = &SettingRow(&SessionSettings::DownloadLevel).limit;
  const FieldLimit* time = &SettingRow(&SessionSettings::DownloadTime).limit;
  const FieldLimit* retries = &SettingRow(&SessionSettings::DownloadRetries).limit;
  const FieldLimit* threads = &SettingRow(&GlobalSettings::Threads).limit;
  const FieldLimit* size = &SettingRow(&SessionSettings::FileSizeFilter).limit;
  const FieldLimit* port = &SettingRow(&GlobalSettings::Port).limit;
  const struct {
    const FieldLimit* limit;
    const char* text;
    std::optional<std::string> warning;
    int32_t value;
  } cases[] = {
      {level, "0", "Please enter an integer between 1 and 999.", 0},
      {level, "999", std::nullopt, 999},
      {level, "1000", "Please enter an integer between 1 and 999.", 0},
      {time, "241", "Please enter an integer between 1 and 240.", 0},
      {retries, "11", "Please enter an integer between 0 and 10.", 0},
      {retries, "0", std::nullopt, 0},
      {threads, "17", "Please enter an integer between 1 and 16.", 0},
      {threads, "16", std::nullopt, 16},
      {size, "501", "Please enter an integer between 1 and 500.", 0},
      {size, "0", "Please enter an integer between 1 and 500.", 0},
      {level, "", "Please enter an integer.", 0},
      {level, "12a", "Please enter an integer.", 0},
      {level, " 12 ", std::nullopt, 12},
      // No range: whatever 32 bits hold is taken as it stands.
      {port, "abc", "Please enter an integer.", 0},
      {port, "0", std::nullopt, 0},
      {port, "70000", std::nullopt, 70000},
      {port, "-1", std::nullopt, -1},
      {port, "99999999999", "Please enter an integer.", 0},
      {nullptr, "42", std::nullopt, 42},
  };
  for (const auto& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(CheckIntegerText(c.text, c.limit, value), c.warning) << c.text;
    if (!c.warning) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(CheckTextLength, CountsCharactersNotBytes) {
  EXPECT_EQ(CheckTextLength(std::string(1024, 'a'), 1024), std::nullopt);
  EXPECT_EQ(CheckTextLength(std::string(1025, 'a'), 1024),
            "Please enter no more than 1024 characters.");
  EXPECT_EQ(CheckTextLength(std::string(257, 'a'), 256),
            "Please enter no more than 256 characters.");
  std::string wide;
  // Each round adds one character of two UTF-8 bytes, so the text is 512 bytes but 256 characters
  // long and just fits the limit.
  for (int i = 0; i < 256; ++i) wide += "\xC3\xA6";
  EXPECT_EQ(CheckTextLength(wide, 256), std::nullopt);
  // A limit of 0 means that any length is accepted.
  EXPECT_EQ(CheckTextLength(std::string(5000, 'a'), 0), std::nullopt);
}

TEST(MnemonicKey, IsTheLetterAfterTheOneAmpersand) {
  EXPECT_EQ(MnemonicKey("Download &path:"), 'p');
  EXPECT_EQ(MnemonicKey("&URL:"), 'u');
  EXPECT_EQ(MnemonicKey("Fish && &Chips"), 'c');
  EXPECT_EQ(MnemonicKey("Fish && Chips"), 0);
  EXPECT_EQ(MnemonicKey("Images in parent path:"), 0);
  EXPECT_EQ(MnemonicKey("trailing &"), 0);
}

}  // namespace
