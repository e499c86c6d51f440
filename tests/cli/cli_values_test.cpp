// The command line's NAME=VALUE settings bound to the profile tables and checked against the
// pages' limits, the image series range, and the listing of both profile sections.
#include "cli/cli_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "settings/messages.h"

namespace {

// Sets and globals stay in separate lists because each name is looked up among the settings of its
// own option: DownloadLevel is known to --set and unknown to --global.
CliOptions WithSets(std::vector<std::string> sets, std::vector<std::string> globals = {}) {
  CliOptions o;
  o.sets = std::move(sets);
  o.globals = std::move(globals);
  return o;
}

struct BadValue {
  CliOptions options;
  std::string message;  // the whole one-line error
};

class CliBadValueTest : public ::testing::TestWithParam<BadValue> {};

TEST_P(CliBadValueTest, IsRefusedWithTheArgumentAndTheStandardWarning) {
  ScanValues values;
  // The result is empty on success and otherwise holds the error text, so a true value means
  // refusal.
  const auto error = ResolveScanValues(GetParam().options, values);
  ASSERT_TRUE(error);
  // The text starts with the option itself. The program name seen on stderr in the end-to-end
  // tests is not part of it.
  EXPECT_EQ(*error, GetParam().message);
}

// Level and path have options of their own, and an error names that option: "--level 1000" and not
// "--set DownloadLevel=1000".
CliOptions WithLevel(std::string level) {
  CliOptions o;
  o.level = std::move(level);
  return o;
}
CliOptions WithPath(std::string path) {
  CliOptions o;
  o.path = std::move(path);
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadValueTest,
    ::testing::Values(
        BadValue{WithSets({"DownloadLevel=0"}),
                 "--set DownloadLevel=0: Please enter an integer between 1 and 999."},
        BadValue{WithSets({"DownloadRetries=11"}),
                 "--set DownloadRetries=11: Please enter an integer between 0 and 10."},
        BadValue{WithSets({"DownloadTime=241"}),
                 "--set DownloadTime=241: Please enter an integer between 1 and 240."},
        BadValue{WithSets({"FileSizeFilter=0"}),
                 "--set FileSizeFilter=0: Please enter an integer between 1 and 500."},
        BadValue{WithSets({"DownloadLevel=two"}),
                 "--set DownloadLevel=two: Please enter an integer."},
        BadValue{WithSets({"UseFileSizeFilter=2"}),
                 "--set UseFileSizeFilter=2: Please enter an integer between 0 and 1."},
        BadValue{WithSets({"UseFileSizeFilter=maybe"}),
                 "--set UseFileSizeFilter=maybe: Please enter an integer."},
        BadValue{WithSets({"FileExtensions=jpg;.png"}),
                 "--set FileExtensions=jpg;.png: Error: An invalid extension character specified."},
        BadValue{WithSets({"FileExtensions=" + std::string(257, 'a')}),
                 "--set FileExtensions=" + std::string(257, 'a') +
                     ": Please enter no more than 256 characters."},
        BadValue{WithSets({"Colour=red"}),
                 "--set Colour=red: unknown session setting \"Colour\" (netgarner-cli settings "
                 "lists every name)"},
        BadValue{WithSets({"downloadlevl=3"}),
                 "--set downloadlevl=3: unknown session setting \"downloadlevl\"; did you mean "
                 "DownloadLevel? (netgarner-cli settings lists every name)"},
        BadValue{WithSets({"Extensions=jpg"}),
                 "--set Extensions=jpg: unknown session setting \"Extensions\"; did you mean "
                 "FileExtensions? (netgarner-cli settings lists every name)"},
        BadValue{WithSets({"PreventOutside=1"}),
                 "--set PreventOutside=1: unknown session setting \"PreventOutside\"; did you "
                 "mean PreventOutsideURL or PreventOutsideDomain? (netgarner-cli settings lists "
                 "every name)"},
        BadValue{WithSets({"DownloadLevel"}), "--set DownloadLevel: expected NAME=VALUE"},
        BadValue{WithSets({"=3"}), "--set =3: expected NAME=VALUE"},
        BadValue{WithSets({}, {"Threads=17"}),
                 "--global Threads=17: Please enter an integer between 1 and 16."},
        BadValue{WithSets({}, {"Threads=0"}),
                 "--global Threads=0: Please enter an integer between 1 and 16."},
        BadValue{WithSets({}, {"Port=99999999999"}),
                 "--global Port=99999999999: Please enter an integer."},
        BadValue{WithSets({}, {"Port=0"}),
                 "--global Port=0: Please enter an integer between 1 and 65535."},
        BadValue{WithSets({}, {"port=65536"}),
                 "--global port=65536: Please enter an integer between 1 and 65535."},
        BadValue{WithSets({}, {"Port=-80"}),
                 "--global Port=-80: Please enter an integer between 1 and 65535."},
        BadValue{WithSets({}, {"DownloadLevel=3"}),
                 "--global DownloadLevel=3: unknown application setting \"DownloadLevel\" "
                 "(netgarner-cli settings lists every name)"},
        BadValue{WithLevel("1000"), "--level 1000: Please enter an integer between 1 and 999."},
        BadValue{
            WithPath("/" + std::string(1024, 'd')),
            "--path /" + std::string(1024, 'd') + ": Please enter no more than 1024 characters."}));

TEST(CliValuesTest, ConnectionsComeFromJOrTheLongOptionOrSetWithinTheirLimits) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    int32_t connections;  // 0: refused with message
    const char* message;
  };
  const Case cases[] = {
      {{"-j", "8"}, 8, ""},
      {{"--connections", "1"}, 1, ""},
      {{"--set", "connections=16"}, 16, ""},
      {{"--set", "Connections=2", "-j", "3"}, 3, ""},  // -j after --set
      {{"-j", "17"}, 0, "--connections 17: Please enter an integer between 1 and 16."},
      {{"--set", "Connections=0"},
       0,
       "--set Connections=0: Please enter an integer between 1 and 16."},
  };
  for (const Case& c : cases) {
    Args args = c.args;
    args.insert(args.end(), {"html", "http://a/"});
    const ParsedCommandLine p = ParseCommandLine(args);
    ASSERT_FALSE(p.exitCode) << p.error;
    ScanValues values;
    const auto error = ResolveScanValues(p.options, values);
    if (c.connections == 0) {
      ASSERT_TRUE(error) << c.message;
      EXPECT_EQ(*error, c.message);
      continue;
    }
    ASSERT_FALSE(error) << *error;
    SessionSettings s;
    ApplySessionValues(values.session, s);
    EXPECT_EQ(s.Connections.Get(), c.connections) << c.args.front();
  }
}

TEST(CliValuesTest, AcceptedValuesApplyInOrderWithPathAndLevelLast) {
  // DownloadLevel and DownloadPath are given here and again below through level and path, with
  // different values, so the result shows which came last. "ExcludeFilter=" has an empty value,
  // which is accepted and is not the same as a missing "=".
  CliOptions o = WithSets({"DownloadLevel=3", "SpecialTrick=2", "UseFileSizeFilter=0",
                           "ExcludeFilter=", "DownloadPath=/a"},
                          {"Threads=1", "QuitWhenDone=1", "AgentName=Probe/1.0"});
  o.path = "/srv/dl";
  o.level = "4";
  ScanValues values;
  ASSERT_FALSE(ResolveScanValues(o, values));

  SessionSettings s;
  // Resolving only checks and collects; the settings change here. Values are applied in order, so
  // a later one for the same field replaces an earlier one: DownloadLevel becomes 3 and then 4.
  ApplySessionValues(values.session, s);
  EXPECT_EQ(s.DownloadLevel, 4) << "-l comes after --set";
  EXPECT_EQ(s.DownloadPath.Get(), "/srv/dl") << "-o comes after --set";
  EXPECT_EQ(s.SpecialTrick, 2) << "accepted for this run";
  EXPECT_FALSE(s.UseFileSizeFilter);
  EXPECT_EQ(s.ExcludeFilter.Get(), "");
  GlobalSettings g;
  ApplyGlobalValues(values.global, g);
  EXPECT_EQ(g.Threads, 1);
  EXPECT_TRUE(g.QuitWhenDone);
  EXPECT_EQ(g.AgentName.Get(), "Probe/1.0");
}

TEST(CliValuesTest, NamesIgnoreCaseAndYesNoTakesWords) {
  struct Case {
    const char* value;
    bool yes;
  };
  for (const Case& c : std::vector<Case>{{"1", true},
                                         {"0", false},
                                         {"yes", true},
                                         {"No", false},
                                         {"TRUE", true},
                                         {"false", false},
                                         {"On", true},
                                         {"off", false}}) {
    ScanValues values;
    const auto error = ResolveScanValues(
        WithSets({std::string("skipbanners=") + c.value}, {std::string("USEPROXY=") + c.value}),
        values);
    ASSERT_FALSE(error) << *error;
    SessionSettings s;
    s.SkipBanners = !c.yes;
    ApplySessionValues(values.session, s);
    EXPECT_EQ(s.SkipBanners.Get(), c.yes) << c.value;
    GlobalSettings g;
    g.UseProxy = !c.yes;
    ApplyGlobalValues(values.global, g);
    EXPECT_EQ(g.UseProxy.Get(), c.yes) << c.value;
  }
  ScanValues values;
  ASSERT_FALSE(
      ResolveScanValues(WithSets({"downloadLEVEL=3", "specialtrick=1"}, {"port=1"}), values));
  ASSERT_EQ(values.session.size(), 2u);
  EXPECT_STREQ(values.session[0].field->name, "DownloadLevel");
  EXPECT_STREQ(values.session[1].field->name, "SpecialTrick");
  ASSERT_FALSE(ResolveStoredValues({"threads=2", "downloadlevel=7", "prefixrename=off"}, values));
  EXPECT_EQ(values.global.size(), 1u);
  EXPECT_EQ(values.session.size(), 2u);
  EXPECT_TRUE(ResolveStoredValues({"specialtrick=1"}, values)) << "never stored, in any case";
}

TEST(CliValuesTest, AListWrittenWithCommasIsTakenAsWrittenWithOneWarning) {
  ScanValues values;
  ASSERT_FALSE(ResolveScanValues(
      WithSets({"FileExtensions=jpg,png,css", "ExcludeFilter=*a*;*b,c*", "DownloadPath=/a,b"},
               {"AgentName=Probe, 1.0"}),
      values));
  EXPECT_EQ(values.warnings,
            std::vector<std::string>{"--set FileExtensions=jpg,png,css: lists are separated by "
                                     "';', not ',' (the value is used as written)"});
  SessionSettings s;
  ApplySessionValues(values.session, s);
  EXPECT_EQ(s.FileExtensions.Get(), "jpg,png,css");
  ASSERT_FALSE(ResolveStoredValues({"priorityfilter=*.png,*.gif"}, values));
  EXPECT_EQ(values.warnings.size(), 1u);
}

TEST(CliValuesTest, StoredValuesTakeBothSectionsButNothingUnstored) {
  ScanValues values;
  // Names from both sections may be mixed in one list and are sorted by section: Threads, UseSSL
  // and Proxy go to the application values, DownloadLevel to the session values.
  ASSERT_FALSE(
      ResolveStoredValues({"Threads=2", "DownloadLevel=7", "UseSSL=1", "Proxy=p"}, values));
  ASSERT_EQ(values.global.size(), 3u);
  ASSERT_EQ(values.session.size(), 1u);
  EXPECT_STREQ(values.session[0].field->name, "DownloadLevel");

  // SpecialTrick is accepted by --set for a single run, as the test above shows, but it has no
  // place in the profile and so cannot be stored. The valid Threads=2 in front does not save the
  // list.
  for (const char* refused : {"SpecialTrick=1", "PriorityPending=1", "Window=0,0,10,10",
                              "SplitterHeight=100", "Columns=1", "TotalFiles=3"}) {
    const auto error = ResolveStoredValues({"Threads=2", refused}, values);
    ASSERT_TRUE(error) << refused;
    EXPECT_NE(error->find("unknown profile value"), std::string::npos) << *error;
  }
  const auto error = ResolveStoredValues({"Threads=2", "DownloadLevel=0"}, values);
  ASSERT_TRUE(error);
  // Here the error is introduced by the command word "settings", where the scan options use
  // "--set" or "--global".
  EXPECT_EQ(*error, "settings DownloadLevel=0: Please enter an integer between 1 and 999.");
}

struct MirrorCase {
  std::vector<std::string> args;
  int32_t level;
  bool sizeFilter;
  int32_t layout;
};

// --mirror sets the offline-copy preset; whatever the command line names itself wins over it,
// before or after the flag. Without the flag nothing of it applies.
TEST(CliValuesTest, MirrorPresetYieldsToTheCommandLinesOwnValues) {
  const MirrorCase cases[] = {
      {{"html", "--mirror", "http://a/"}, 5, false, 1},
      {{"--set", "DownloadLevel=3", "html", "--mirror", "http://a/"}, 3, false, 1},
      {{"--mirror", "--set", "usefilesizefilter=on", "-l", "7", "html", "http://a/", "--set",
        "FolderLayout=0"},
       7,
       true,
       0},
      {{"html", "http://a/"}, 2, true, 0},
  };
  for (const MirrorCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    ASSERT_FALSE(parsed.exitCode) << parsed.error;
    ScanValues values;
    ASSERT_FALSE(ResolveScanValues(parsed.options, values));
    SessionSettings s;
    ApplySessionValues(values.session, s);
    EXPECT_EQ(s.DownloadLevel.Get(), c.level);
    EXPECT_EQ(s.UseFileSizeFilter.Get(), c.sizeFilter);
    EXPECT_EQ(s.FolderLayout.Get(), c.layout);
    const bool mirror = c.level != 2;
    EXPECT_EQ(s.KeepQueryInName.Get(), mirror);
    EXPECT_EQ(s.AddHtmlExtension.Get(), mirror);
    EXPECT_EQ(s.OutsideRule.Get(), mirror ? OutsideStartFolderAndBelow : OutsideStartFolder);
  }
  EXPECT_TRUE(ParseCommandLine({"settings", "--mirror"}).exitCode);
}

TEST(CliValuesTest, ListingHasBothSectionsInProfileOrder) {
  GlobalSettings g;
  g.Threads = 3;
  g.UseProxy = true;
  SessionSettings s;
  s.DownloadPath = "/srv/dl";
  s.PrefixRename = false;
  const std::string listing = FormatSettingsListing(g, s);

  std::vector<std::string> lines;
  for (size_t pos = 0, end; pos < listing.size(); pos = end + 1) {
    end = listing.find('\n', pos);
    ASSERT_NE(end, std::string::npos) << "every line ends in a line feed";
    lines.push_back(listing.substr(pos, end - pos));
  }
  std::vector<std::string> expected{"[Settings]"};
  for (const auto& f : GlobalProfileFields())
    expected.push_back(std::string(f.name) + "=" + FieldText(g, f));
  expected.push_back("[Session]");
  for (const auto& f : SessionProfileFields())
    expected.push_back(std::string(f.name) + "=" + FieldText(s, f));
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(lines.size(), 1u + 10u + 1u + 39u);
  EXPECT_EQ(lines[1], "Threads=3");
  EXPECT_EQ(lines[7], "UseProxy=1");
  EXPECT_EQ(lines[12], "DownloadPath=/srv/dl");
  EXPECT_EQ(lines[1 + 10 + 1 + 27], "PrefixRename=0");
  EXPECT_EQ(lines.back(), "KeepJournal=1");
}

struct RangeCase {
  const char* sample;
  const char* last;      // --last, or nullptr
  // A null pointer leaves the option out, while an empty string is an option given without a
  // value, which is refused.
  const char* count;     // --count, or nullptr
  int32_t expectedLast;  // -1: refused
};

class CliImageRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CliImageRangeTest, LastIsClampedAsByTheUpDownControl) {
  const RangeCase& c = GetParam();
  ImageUrlParse parse;
  ASSERT_TRUE(ParseImageUrl(c.sample, parse));
  CliOptions o;
  if (c.last) o.last = c.last;
  if (c.count) o.count = c.count;
  // No case expects -7, so a call that succeeds without setting the result fails the comparison.
  int32_t last = -7;
  const auto error = ResolveImageLast(parse, o, last);
  if (c.expectedLast < 0) {
    ASSERT_TRUE(error);
    // The message has to fit on one line, like the other errors of the command line.
    EXPECT_EQ(error->find('\n'), std::string::npos);
  } else {
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(last, c.expectedLast);
  }
}

// The sample img007 gives the first number 7 and an upper end of 999. A count of 3 ends at 7 + 3 -
// 1 = 9. Results below 7 are raised to 7 and those above 999 lowered to it, even for the extreme
// 64-bit counts, where plain addition would overflow. A one-digit sample also reaches 999. Twenty
// nines do not fit 64 bits and are refused, not clamped. From x00000001 a count of 1000000 just
// fits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliImageRangeTest,
    ::testing::Values(RangeCase{"http://h/img007.jpg", "9", nullptr, 9},
                      RangeCase{"http://h/img007.jpg", "5", nullptr, 7},
                      RangeCase{"http://h/img007.jpg", "5000", nullptr, 999},
                      RangeCase{"http://h/img007.jpg", nullptr, "3", 9},
                      RangeCase{"http://h/img007.jpg", nullptr, "1", 7},
                      RangeCase{"http://h/img007.jpg", nullptr, "0", 7},
                      RangeCase{"http://h/img007.jpg", nullptr, "-9223372036854775808", 7},
                      RangeCase{"http://h/img007.jpg", nullptr, "9223372036854775807", 999},
                      RangeCase{"http://h/p5.jpg", nullptr, "2000", 999},
                      RangeCase{"http://h/img007.jpg", "seven", nullptr, -1},
                      RangeCase{"http://h/img007.jpg", nullptr, "", -1},
                      RangeCase{"http://h/img007.jpg", "99999999999999999999", nullptr, -1},
                      // At most a million entries.
                      RangeCase{"http://h/x00000001.jpg", nullptr, "1000000", 1000000},
                      RangeCase{"http://h/x00000001.jpg", nullptr, "1000001", -1},
                      RangeCase{"http://h/x00000000.jpg", "99999999", nullptr, -1}));

TEST(CliValuesTest, TooLongASeriesNamesTheLimit) {
  ImageUrlParse parse;
  ASSERT_TRUE(ParseImageUrl("http://h/x00000001.jpg", parse));
  CliOptions o;
  // Eight digits leave room for five million numbers, so clamping does not shorten the series and
  // the limit on entries has to refuse it.
  o.count = "5000000";
  int32_t last = 0;
  const auto error = ResolveImageLast(parse, o, last);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("--count 5000000"), std::string::npos) << *error;
  // The text "1000000" does not occur in "--count 5000000", so it can only be the limit itself.
  EXPECT_NE(error->find("1000000"), std::string::npos) << *error;
}

}  // namespace
