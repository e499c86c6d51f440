// The shape of netgarner-cli's command line: subcommands, options before and after them, the
// paths made absolute, and the usage errors that end the program with code 2.
#include "cli/cli_options.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <wx/version.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "platform/system.h"

namespace {

using Args = std::vector<std::string>;

// The absolute path expected for a relative name, taken from the test's own working folder, which
// must therefore not change between parsing and comparing.
std::string Cwd(const std::string& name) {
  return (std::filesystem::current_path() / name).string();
}

TEST(CliOptionsTest, HtmlTakesEveryUrlAndTheOptionsOnEitherSide) {
  // Options stand before, between and after the URLs, and --set is given on both sides of the
  // subcommand. The checks below show that URLs and repeated options are collected in the order
  // given, and that -l and -o fill level and path.
  const ParsedCommandLine p =
      ParseCommandLine({"--profile", "p.conf", "--set", "A=1", "html", "http://a/", "--set", "B=2",
                        "http://b/", "-l", "4", "--global", "Threads=1", "--quiet", "-o", "out"});
  // An empty exitCode means that the program should go on and the options are filled in; a set one
  // means that it should end with that code.
  ASSERT_FALSE(p.exitCode) << p.error;
  const CliOptions& o = p.options;
  EXPECT_EQ(o.command, CliCommand::Html);
  EXPECT_EQ(o.urls, (Args{"http://a/", "http://b/"}));
  EXPECT_EQ(o.sets, (Args{"A=1", "B=2"}));
  EXPECT_EQ(o.globals, Args{"Threads=1"});
  // The level is kept as the text that was typed, not as a number.
  EXPECT_EQ(o.level, "4");
  EXPECT_TRUE(o.quiet);
  EXPECT_FALSE(o.noProgress);
  EXPECT_FALSE(o.user);
  EXPECT_FALSE(o.iniPath);
  // Made absolute against the working folder.
  EXPECT_EQ(o.profilePath, Cwd("p.conf"));
  EXPECT_EQ(o.path, Cwd("out"));
}

TEST(CliOptionsTest, AbsolutePathsStayAsTheyAre) {
  // Each system needs its own spelling, because a path without a drive, such as /etc/n.ini, is not
  // absolute on Windows and would be changed.
  const std::string ini = kWindowsSystem ? "C:\\etc\\n.ini" : "/etc/n.ini";
  const std::string folder = kWindowsSystem ? "D:\\srv\\dl" : "/srv/dl";
  const ParsedCommandLine p =
      ParseCommandLine({"--ini", ini, "--path", folder, "html", "http://a/"});
  ASSERT_FALSE(p.exitCode) << p.error;
  EXPECT_EQ(p.options.iniPath, ini);
  EXPECT_EQ(p.options.path, folder);
}

TEST(CliOptionsTest, ImagesTakesTheSampleAndLastOrCount) {
  ParsedCommandLine p = ParseCommandLine({"images", "http://h/img01.jpg", "--last", "9"});
  ASSERT_FALSE(p.exitCode) << p.error;
  EXPECT_EQ(p.options.command, CliCommand::Images);
  EXPECT_EQ(p.options.sample, "http://h/img01.jpg");
  EXPECT_EQ(p.options.last, "9");
  // An option that was not given stays empty, which tells a missing --count from one with a value.
  EXPECT_FALSE(p.options.count);

  // -3 starts with a dash like an option but must be taken as the value of --count. The sample URL
  // may also come after the options.
  p = ParseCommandLine({"--user", "ann", "images", "--count", "-3", "http://h/img01.jpg"});
  ASSERT_FALSE(p.exitCode) << p.error;
  EXPECT_EQ(p.options.count, "-3") << "checked later, as the up-down control would";
  EXPECT_EQ(p.options.user, "ann");
}

TEST(CliOptionsTest, SettingsListsOrTakesAssignments) {
  ParsedCommandLine p = ParseCommandLine({"settings"});
  ASSERT_FALSE(p.exitCode) << p.error;
  EXPECT_EQ(p.options.command, CliCommand::Settings);
  // Without assignments the list is empty, which is how a plain request to list the settings can
  // be told from one that stores values.
  EXPECT_TRUE(p.options.assignments.empty());

  p = ParseCommandLine({"--profile", "/tmp/p", "settings", "Threads=2", "DownloadLevel=5"});
  ASSERT_FALSE(p.exitCode) << p.error;
  // Words after settings go to assignments, apart from sets and globals, which hold the values
  // given with --set and --global.
  EXPECT_EQ(p.options.assignments, (Args{"Threads=2", "DownloadLevel=5"}));
}

TEST(CliOptionsTest, HelpAndVersionEndWithZero) {
  ParsedCommandLine p = ParseCommandLine({"--help"});
  // An empty exitCode does not equal ExitOk, so this also proves that the parser asked the program
  // to end instead of going on without a subcommand.
  ASSERT_EQ(p.exitCode, ExitOk);
  for (const char* word : {"html", "images", "settings", "--profile", "--ini", "--set", "--global",
                           "--path", "--level", "--user", "--no-progress", "--quiet"}) {
    EXPECT_NE(p.output.find(word), std::string::npos) << word;
  }
  p = ParseCommandLine({"images", "--help"});
  ASSERT_EQ(p.exitCode, ExitOk);
  // Help after a subcommand describes that subcommand's own options, here --count of images.
  EXPECT_NE(p.output.find("--count"), std::string::npos);
  p = ParseCommandLine({"--version"});
  ASSERT_EQ(p.exitCode, ExitOk);
  // rfind with position 0 matches only at the very start, so the program's name must open the
  // output.
  EXPECT_EQ(p.output.rfind("netgarner-cli ", 0), 0u) << p.output;
  // The libraries as loaded: what this process runs on too.
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  EXPECT_NE(p.output.find(std::string("\nlibcurl ") + curl->version), std::string::npos)
      << p.output;
  // These macros are fixed when the test is built. The text compared ends at the dot after the
  // minor number, so whatever follows it may differ.
  EXPECT_NE(p.output.find("\nwxWidgets " + std::to_string(wxMAJOR_VERSION) + "." +
                          std::to_string(wxMINOR_VERSION) + "."),
            std::string::npos)
      << p.output;
}

struct UsageCase {
  Args args;
  const char* mentions;  // a part of the message naming what is wrong
};

class CliUsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

// Runs once for each UsageCase below. The message must be a single line that names the problem,
// and output must stay empty so that help text is not mixed with an error.
TEST_P(CliUsageErrorTest, EndsWithCodeTwoAndAOneLineMessage) {
  const ParsedCommandLine p = ParseCommandLine(GetParam().args);
  ASSERT_EQ(p.exitCode, ExitUsage);
  EXPECT_FALSE(p.error.empty());
  EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
  EXPECT_NE(p.error.find(GetParam().mentions), std::string::npos) << p.error;
  EXPECT_TRUE(p.output.empty());
}

// The images cases show that exactly one of --last and --count is needed: neither is an error, and
// so are both. --set and --user are refused together with settings, and there the message must
// name the subcommand. For -o the message uses the long name, --path.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageErrorTest,
    ::testing::Values(UsageCase{{}, "subcommand"}, UsageCase{{"html"}, "URL"},
                      UsageCase{{"fetch", "http://a/"}, "fetch"},
                      UsageCase{{"--bogus", "html", "http://a/"}, "--bogus"},
                      UsageCase{{"--set", "html", "http://a/"}, ""},
                      UsageCase{{"images", "http://h/img1.jpg"}, "--last N or --count N"},
                      UsageCase{{"images", "http://h/img1.jpg", "--last", "3", "--count", "2"},
                                "--count"},
                      UsageCase{{"images"}, "SAMPLE_URL"},
                      UsageCase{{"--set", "DownloadLevel=3", "settings"}, "settings"},
                      UsageCase{{"--user", "ann", "settings"}, "settings"},
                      UsageCase{{"-o", "", "html", "http://a/"}, "--path"},
                      UsageCase{{"--profile", "", "settings"}, "--profile"}));

}  // namespace
