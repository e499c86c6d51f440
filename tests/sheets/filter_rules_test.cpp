#include "sheets/filter_rules.h"

#include <gtest/gtest.h>

#include "core/session.h"

namespace {

TEST(HasInvalidExtensionChar, RefusesTheSevenCharacters) {
  // Semicolons, spaces and hyphens are accepted, so "mp3; jpg" passes, but a dot is refused:
  // extensions are listed without one.
  const struct {
    const char* extensions;
    bool invalid;
  } cases[] = {
      {"jpg;.png", true}, {"jp?g", true},         {"*", true},   {"a:b", true},
      {"a\\b", true},     {"a\"b", true},         {"a|b", true}, {"mp3; jpg", false},
      {"", false},        {"mp3;jpg;x-y", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasInvalidExtensionChar(c.extensions), c.invalid) << c.extensions;
  }
}

TEST(FilterValues, RenameChoiceZeroIsPrefix) {
  CSession s;
  s.m_settings.PrefixRename = true;
  FilterValues v = ReadFilterValues(s);
  EXPECT_EQ(v.renameChoice, 0);
  // The choice runs opposite to the flag: 0 stands for PrefixRename on and 1 for off, so both
  // directions are written and checked.
  v.renameChoice = 1;
  v.duplicateAction = DuplicateRename;
  v.fileExtensions = "mp3; jpg";
  WriteFilterValues(s, v);
  EXPECT_FALSE(s.m_settings.PrefixRename.Get());
  EXPECT_EQ(s.m_settings.DuplicateAction.Get(), DuplicateRename);
  EXPECT_EQ(s.m_settings.FileExtensions.Get(), "mp3; jpg");
  v.renameChoice = 0;
  WriteFilterValues(s, v);
  EXPECT_TRUE(s.m_settings.PrefixRename.Get());
}

TEST(FilterValues, CarryTheOfflineCopySettings) {
  CSession s;
  s.m_settings.SpanHostsForRequisites = true;
  FilterValues v = ReadFilterValues(s);
  EXPECT_FALSE(v.fetchRequisites);
  EXPECT_TRUE(v.spanHostsForRequisites);
  EXPECT_FALSE(v.convertLinks);
  v.fetchRequisites = true;
  v.spanHostsForRequisites = false;
  v.convertLinks = true;
  WriteFilterValues(s, v);
  EXPECT_TRUE(s.m_settings.FetchRequisites.Get());
  EXPECT_FALSE(s.m_settings.SpanHostsForRequisites.Get());
  EXPECT_TRUE(s.m_settings.ConvertLinks.Get());
}

}  // namespace
