// netgarner-cli end to end: the built program against the in-process test server, as a script
// would run it (output, files on disk, exit codes, Ctrl+C).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli_process.h"
#include "support/sandbox.h"
#include "support/test_server.h"

namespace {

using cli_test::CliProcess;
using cli_test::CliResult;
using cli_test::Lines;
using Args = std::vector<std::string>;

// Enough bytes of something that is neither a page nor a program.
std::string ImageBody(char fill) {
  // 3004 bytes in all: four fixed ones, then the fill character 3000 times. A different fill per
  // image lets a test tell from a stored file which reply it came from, as the check of img04.jpg
  // does.
  return std::string("\xFF\xD8\xFF\xE0", 4) + std::string(3000, fill);
}

Reply Image(char fill) { return Reply{200, {{"Content-Type", "image/jpeg"}}, ImageBody(fill)}; }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". An empty part would match at each position and give the length of the text plus
// one.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

class CliEndToEndTest : public ::testing::Test {
 protected:
  // The ini file every run names is there, empty, unless a test writes its own.
  CliEndToEndTest() { m_sandbox.Write("Netgarner.ini", ""); }

  // The fixture creates none of these three paths. A test that needs a profile or an ini file
  // writes it into the sandbox under the same name, and the output folder is left for the program
  // to make.
  std::string Profile() const { return m_sandbox.Str() + "/profile.conf"; }
  std::string Ini() const { return m_sandbox.Str() + "/Netgarner.ini"; }
  std::string Out() const { return m_sandbox.Str() + "/out"; }

  // Never the user's own profile or folders: every run names its files, and the child's home
  // is the sandbox.
  Args WithFiles(Args args) const {
    // The file options go in front because the test's own arguments can end in a command word and
    // its operands. A test that has to name another profile or ini file bypasses this helper and
    // calls cli_test::Run itself.
    Args all{"--profile", Profile(), "--ini", Ini(), "--no-progress"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  std::map<std::string, std::string> Env() const {
    return {{"HOME", m_sandbox.Str()}, {"XDG_CONFIG_HOME", m_sandbox.Str() + "/config"}};
  }
  CliResult Run(const Args& args) const { return cli_test::Run(WithFiles(args), Env()); }

  std::vector<std::string> Downloaded() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error_code overload a missing output folder gives an end iterator instead of an
    // exception, so a run that stored nothing yields an empty list.
    for (const auto& e : std::filesystem::recursive_directory_iterator(Out(), ec)) {
      if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), Out()).string());
    }
    // Directory iteration has no specified order; sorting lets a test compare the names with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // GoogleTest builds a new fixture for each test, so no test sees the files or requests of
  // another. Within one test both carry over from run to run, so request counts after a second run
  // include those of the first.
  Sandbox m_sandbox;
  TestServer m_server;
};

TEST_F(CliEndToEndTest, SeveralUrlsWithOneThreadRunOneAfterAnother) {
  for (const char* site : {"a", "b", "c"}) {
    const std::string dir = std::string("/") + site + "/";
    // A page and two images make three requests per site, nine in all. The file names are the same
    // at each site, so only the folder tells them apart.
    m_server.Route(
        dir + "index.html",
        Reply::Text("<html><body><img src=\"p1.jpg\"><img src=\"p2.jpg\"></body></html>"));
    m_server.Route(dir + "p1.jpg", Image('1'));
    m_server.Route(dir + "p2.jpg", Image('2'));
  }
  // Threads=1 allows one running session, which is what makes the request order predictable.
  // AppendSourcePath=1 keeps the equally named files of the three sites in separate folders;
  // without that, nine files could not exist side by side at the end.
  const CliResult r = Run({"--global", "Threads=1", "-o", Out(), "--set", "UseFileSizeFilter=0",
                           "--set", "AppendSourcePath=1", "html", m_server.Url("/a/index.html"),
                           m_server.Url("/b/index.html"), m_server.Url("/c/index.html")});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");

  // One after another: every request of a site comes before the first of the next.
  std::vector<char> sites;
  // Index 1 of a path such as "/b/p1.jpg" is the site letter. Only the letters are compared, so
  // the order of requests within a site is left open.
  for (const RecordedRequest& req : m_server.Requests()) sites.push_back(req.path.at(1));
  EXPECT_EQ(sites, (std::vector<char>{'a', 'a', 'a', 'b', 'b', 'b', 'c', 'c', 'c'}));

  const std::vector<std::string> lines = Lines(r.out);
  // Five records for each of three sessions plus three summaries make 18 lines. This has to be an
  // ASSERT, because the checks below index the lines up to 17.
  ASSERT_EQ(lines.size(), 3u * 5u + 3u) << r.out;
  for (int id = 1; id <= 3; ++id) {
    const std::string tag = "[" + std::to_string(id) + "] ";
    EXPECT_EQ(CountOf(r.out, tag), 6u) << "five records and one summary for " << tag;
  }
  // Each line of a record: "[ID] HH:MM:SS - TEXT".
  EXPECT_EQ(lines[0].substr(0, 4), "[1] ");
  // The text begins at offset 12: four characters of "[1] " and eight of the time. Cutting there
  // keeps the time of day out of the comparison.
  EXPECT_EQ(lines[0].substr(12), " - Session started.") << lines[0];
  EXPECT_EQ(lines[1].substr(12),
            " - File " + m_server.Url("/a/index.html") + " has been successfully downloaded.");
  // The summaries come last, in the order of the URLs.
  for (int i = 0; i < 3; ++i) {
    // The 15 records fill indexes 0 to 14, so the summary of session 1 is at 15 and that of
    // session 3 at 17.
    const std::string& s = lines[15 + i];
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. What stands between "failed, " and the URL is not checked.
    EXPECT_EQ(
        s.rfind("[" + std::to_string(i + 1) + "] Summary: 3 downloaded, 0 skipped, 0 failed, ", 0),
        0u)
        << s;
    EXPECT_TRUE(s.ends_with(m_server.Url(std::string("/") + "abc"[i] + "/index.html"))) << s;
  }
  EXPECT_EQ(Downloaded().size(), 9u);
  EXPECT_FALSE(std::filesystem::exists(Profile())) << "a scan never writes the profile";
}

TEST_F(CliEndToEndTest, ImageSeriesWithAGapDownloadsTheRestAndExitsWithOne) {
  // Number 3 gets no route, which makes the gap in the middle of the series.
  for (int n : {1, 2, 4, 5}) {
    m_server.Route("/pics/img0" + std::to_string(n) + ".jpg", Image(static_cast<char>('0' + n)));
  }
  const CliResult r = Run({"-o", Out(), "images", m_server.Url("/pics/img01.jpg"), "--last", "5"});
  // One missing image is enough for exit code 1, even though the run goes on past the gap and
  // stores the four others.
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "File " + m_server.Url("/pics/img03.jpg") + " was not found."))
      << r.out;
  EXPECT_EQ(CountOf(r.out, "has been successfully downloaded."), 4u) << r.out;
  // The names have no folder part: without AppendSourcePath the images land directly in the output
  // folder.
  EXPECT_EQ(Downloaded(),
            (std::vector<std::string>{"img01.jpg", "img02.jpg", "img04.jpg", "img05.jpg"}));
  EXPECT_EQ(Sandbox::Read(Out() + "/img04.jpg"), ImageBody('4'));
  EXPECT_TRUE(Contains(r.out, "[1] Summary: 4 downloaded, 0 skipped, 1 failed, "));
}

TEST_F(CliEndToEndTest, ImageSeriesInAFolderWithAnEscapedBlank) {
  for (int n : {7, 8, 9}) {
    m_server.Route("/my%20pics/img" + std::to_string(n) + ".jpg",
                   Image(static_cast<char>('0' + n)));
  }
  // Starting at 7, a count of 3 covers 7, 8 and 9. The routes exist only in the escaped spelling,
  // so the program has to ask for "%20" in the numbers it makes up as well as in the sample.
  const CliResult r =
      Run({"-o", Out(), "images", m_server.Url("/my%20pics/img7.jpg"), "--count", "3"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(CountOf(r.out, "has been successfully downloaded."), 3u) << r.out;
  EXPECT_EQ(m_server.RequestsFor("/my%20pics/img9.jpg").size(), 1u);
  EXPECT_EQ(Downloaded().size(), 3u);
}

TEST_F(CliEndToEndTest, RetriedEntryThatSucceedsCountsAsDone) {
  int calls = 0;
  // The first request gets a 503 and each later one the page, so success depends on the program
  // asking again.
  m_server.Route("/busy.html", [&calls](const RecordedRequest&) {
    return ++calls == 1 ? Reply{503} : Reply::Text("<html><body>ok</body></html>");
  });
  const CliResult r =
      Run({"-o", Out(), "--set", "DownloadRetries=2", "html", m_server.Url("/busy.html")});
  // The exit code follows the final outcome of the entry, while the summary counts each attempt:
  // one failed and one downloaded for the same URL, yet the code is 0.
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "Broken files rescheduled for download.")) << r.out;
  EXPECT_TRUE(Contains(r.out, "[1] Summary: 1 downloaded, 0 skipped, 1 failed, ")) << r.out;
}

TEST_F(CliEndToEndTest, SiteSectionAppliesAndTheCommandLineWins) {
  // The site key of 127.0.0.1 is its last two labels. Level 1 from the site leaves the linked
  // page alone; the command line asks for depth 2.
  m_sandbox.Write("Netgarner.ini", "[0.1]\nLevel=1\n");
  m_server.Route("/s/index.html", Reply::Text("<html><a href=\"next.html\">n</a></html>"));
  // The linked page answers 404 so that the exit code also shows whether the link was followed: 0
  // when it was left alone, 1 when it was requested.
  m_server.Route("/s/next.html", Reply{404});
  CliResult r = Run({"-o", Out(), "html", m_server.Url("/s/index.html")});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(m_server.RequestsFor("/s/next.html").empty()) << "the site's level 1 applied";

  r = Run({"-o", Out(), "-l", "2", "html", m_server.Url("/s/index.html")});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  // The log covers both runs. One entry therefore means that the first run asked for nothing here
  // and the second asked once, without retrying the 404.
  EXPECT_EQ(m_server.RequestsFor("/s/next.html").size(), 1u);
}

struct UsageRun {
  // May contain "{{url}}" as a placeholder. The table is built before any fixture exists, so the
  // address of the test server is not yet known there.
  Args args;
  const char* message;  // part of stderr
};

class CliUsageRunTest : public CliEndToEndTest, public ::testing::WithParamInterface<UsageRun> {};

TEST_P(CliUsageRunTest, ExitsWithTwoBeforeAnyRequest) {
  Args args = GetParam().args;
  for (std::string& a : args) {
    const size_t at = a.find("{{url}}");
    // 7 is the length of the placeholder, and only the first one in an argument is replaced. The
    // inserted URL ends in a slash, so "{{url}}a.html" becomes the server's "/a.html".
    if (at != std::string::npos) a.replace(at, 7, m_server.Url("/"));
  }
  const CliResult r = Run(args);
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  EXPECT_TRUE(Contains(r.err, GetParam().message)) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(m_server.RequestCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(Out()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageRunTest,
    ::testing::Values(
        UsageRun{{"--set", "DownloadLevel=0", "html", "{{url}}a.html"},
                 "netgarner-cli: --set DownloadLevel=0: Please enter an integer between 1 and "
                 "999.\n"},
        UsageRun{{"--set", "NoSuchThing=1", "html", "{{url}}a.html"}, "NoSuchThing"},
        UsageRun{{"html", "ftp://127.0.0.1/a"}, "not a usable start URL"},
        UsageRun{{"html", "http://"}, "not a usable start URL"},
        // The URL is echoed without the password it carries.
        UsageRun{{"html", "ftp://ann:s3cret@127.0.0.1/a"},
                 "not a usable start URL (http, https or file): ftp://127.0.0.1/a\n"},
        UsageRun{{"html", "{{url}}a.html", "not a url"}, "not a usable start URL"},
        UsageRun{{"images", "{{url}}2004/pic.jpg", "--last", "3"},
                 "Invalid image URL.\nThe URL must have an image extension and contain\nat least "
                 "one digit."},
        UsageRun{{"images", "{{url}}x00000001.jpg", "--count", "1000001"}, "1000000"},
        UsageRun{{"--frobnicate", "html", "{{url}}a.html"}, "--frobnicate"}));

TEST_F(CliEndToEndTest, NoSessionCanStartWhenThreadsIsZero) {
  // The zero has to come from the profile, since --global Threads=0 is refused as out of range
  // before the run gets this far.
  m_sandbox.Write("profile.conf", "[Settings]\nThreads=0\n");
  const CliResult r = Run({"-o", Out(), "html", m_server.Url("/a.html")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "netgarner-cli: No session can start: Threads is 0.\n");
  EXPECT_EQ(m_server.RequestCount(), 0u);
}

TEST_F(CliEndToEndTest, MaxThreadsOfASiteStopsTheRunUnlessTheCommandLineSetsThreads) {
  m_sandbox.Write("Netgarner.ini", "[0.1]\nMaxThreads=0\n");
  m_server.Route("/m.html", Reply::Text("<html><body>m</body></html>"));
  CliResult r = Run({"-o", Out(), "html", m_server.Url("/m.html")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "netgarner-cli: No session can start: Threads is 0.\n");
  EXPECT_EQ(m_server.RequestCount(), 0u);

  // Same ini file, but the command line's Threads replaces the site's MaxThreads. The count of one
  // request below spans both runs, as the first made none.
  r = Run({"-o", Out(), "--global", "Threads=1", "html", m_server.Url("/m.html")});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(m_server.RequestCount(), 1u);
}

TEST_F(CliEndToEndTest, UnreadableFilesAndAnUncreatableFolderExitWithThree) {
  std::filesystem::create_directories(m_sandbox.Path() / "adir");
  m_sandbox.Write("file", "x");
  const std::string url = m_server.Url("/a.html");
  // Called without WithFiles, which would add a second --profile. A folder stands where a file is
  // expected, so reading it fails. In the next call the profile is merely missing, which is no
  // error, so the code 3 there comes from the ini path.
  EXPECT_EQ(cli_test::Run({"--profile", m_sandbox.Str() + "/adir", "html", url}, Env()).code, 3);
  EXPECT_EQ(cli_test::Run({"--profile", Profile(), "--ini", m_sandbox.Str() + "/adir", "html", url},
                          Env())
                .code,
            3);
  // "file" is a regular file, so no folder can be made below it.
  const CliResult r = Run({"-o", m_sandbox.Str() + "/file/sub", "html", url});
  EXPECT_EQ(r.code, 3);
  EXPECT_TRUE(Contains(r.err, "cannot create the download folder")) << r.err;
  EXPECT_EQ(m_server.RequestCount(), 0u);
}

TEST_F(CliEndToEndTest, SettingsListsStoresAllOrNothingAndKeepsTheFramesValues) {
  m_sandbox.Write("profile.conf",
                  "[Settings]\nWindow=1,2,3,4\nThreads=6\n[Session]\nDownloadLevel=4\n");
  CliResult r = Run({"settings"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 51u) << r.out;
  EXPECT_EQ(lines[0], "[Settings]");
  EXPECT_EQ(lines[1], "Threads=6");
  EXPECT_EQ(lines[2], "DeleteThreadWhenDone=0");
  EXPECT_EQ(lines[6], "AgentName=Sitevore");
  EXPECT_EQ(lines[11], "[Session]");
  EXPECT_EQ(lines[15], "DownloadLevel=4");
  EXPECT_EQ(lines[39], "PrefixRename=1");
  EXPECT_EQ(lines.back(), "KeepJournal=1");

  const std::string before = Sandbox::Read(Profile());
  r = Run({"settings", "Threads=2", "DownloadLevel=0"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(Contains(r.err, "Please enter an integer between 1 and 999.")) << r.err;
  EXPECT_EQ(Sandbox::Read(Profile()), before) << "nothing stored";

  r = Run({"settings", "Threads=2", "DownloadLevel=7", "UseFileSizeFilter=0"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  r = Run({"settings"});
  lines = Lines(r.out);
  EXPECT_EQ(lines[1], "Threads=2");
  EXPECT_EQ(lines[15], "DownloadLevel=7");
  EXPECT_TRUE(Contains(r.out, "\nUseFileSizeFilter=0\n"));
  EXPECT_TRUE(Contains(Sandbox::Read(Profile()), "Window=1,2,3,4")) << "left as it was";
}

TEST_F(CliEndToEndTest, QuietKeepsOnlyTheSummaries) {
  m_server.Route("/q.html", Reply::Text("<html><body>q</body></html>"));
  const CliResult r = Run({"--quiet", "-o", Out(), "html", m_server.Url("/q.html")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;
  EXPECT_TRUE(Contains(r.out, "[1] Summary: 1 downloaded"));
}

TEST_F(CliEndToEndTest, DoubtfulFilesAndListsGetOneWarningLineEachAndTheScanGoesOn) {
  m_server.Route("/w.html", Reply::Text("<html><body>w</body></html>"));
  const std::string url = m_server.Url("/w.html");
  const std::string missingIni = m_sandbox.Str() + "/Netgarnr.ini";
  // No profile and a misspelt ini: all defaults, one line about the ini, the page is fetched.
  CliResult r = cli_test::Run({"--profile", m_sandbox.Str() + "/none.conf", "--ini", missingIni,
                               "--no-progress", "-o", Out(), "html", url},
                              Env());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "netgarner-cli: warning: --ini " + missingIni +
                       ": no such file; no site overrides apply\n");
  EXPECT_EQ(Downloaded(), std::vector<std::string>{"w.html"});

  // A text file as the profile: one line, however many lines it holds.
  const std::string text = m_sandbox.Str() + "/notes.txt";
  m_sandbox.Write("notes.txt", "shopping\nmilk\nbread\neggs\n");
  r = cli_test::Run({"--profile", text, "--ini", Ini(), "--no-progress", "-o", Out(), "html", url},
                    Env());
  EXPECT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
  EXPECT_TRUE(Contains(r.err, "warning: the profile " + text + " holds 4 lines")) << r.err;

  // Lists written with ',' in the profile, a site section and on the command line.
  m_sandbox.Write("profile.conf", "[Session]\nExcludeFilter=*ads*,*track*\n");
  m_sandbox.Write("Netgarner.ini", "[0.1]\nPriorityFilter=*.png,*.gif\n");
  r = Run({"-o", Out(), "--set", "fileextensions=jpg,png", "html", url});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_TRUE(Contains(lines[0], "--set FileExtensions=jpg,png: lists are separated by ';'"))
      << lines[0];
  EXPECT_TRUE(Contains(lines[1],
                       "profile [Session] ExcludeFilter=*ads*,*track*: lists are "
                       "separated by ';'"))
      << lines[1];
  EXPECT_TRUE(Contains(lines[2], "[0.1] PriorityFilter=*.png,*.gif: lists are separated by ';'"))
      << lines[2];
}

// The second run over the copy finds every file current: the server's 304s are neither downloads
// nor failures, and the summary counts them apart.
TEST_F(CliEndToEndTest, AnUpdateRunCountsTheFilesThatAreUpToDate) {
  const std::string stamp = "Tue, 15 Nov 1994 08:12:31 GMT";
  const auto serve = [&](const std::string& path, Reply reply) {
    reply.headers.push_back({"Last-Modified", stamp});
    m_server.Route(path, [reply, stamp](const RecordedRequest& request) {
      return request.Header("If-Modified-Since") == stamp ? Reply{304} : reply;
    });
  };
  serve("/u/index.html",
        Reply::Text("<html><body><img src=\"p1.jpg\"><img src=\"p2.jpg\"></body></html>"));
  serve("/u/p1.jpg", Image('1'));
  serve("/u/p2.jpg", Image('2'));
  const Args args{"--set", "UseFileSizeFilter=0",        "--set", "DuplicateAction=3", "-o", Out(),
                  "html",  m_server.Url("/u/index.html")};
  const CliResult first = Run(args);
  ASSERT_EQ(first.code, 0) << first.out << first.err;
  EXPECT_TRUE(Contains(first.out, "[1] Summary: 3 downloaded, 0 skipped, 0 failed")) << first.out;

  const CliResult second = Run(args);
  ASSERT_EQ(second.code, 0) << second.out << second.err;
  EXPECT_EQ(CountOf(second.out, " is up to date."), 3u) << second.out;
  EXPECT_TRUE(Contains(second.out, "[1] Summary: 0 downloaded, 3 up to date, 0 skipped, 0 failed"))
      << second.out;
  EXPECT_EQ(Downloaded(), (std::vector<std::string>{"index.html", "p1.jpg", "p2.jpg"}));
}

TEST_F(CliEndToEndTest, AFileThatCannotBeWrittenIsNeitherLoggedNorCountedAsDownloaded) {
  m_server.Route("/taken1.jpg", Image('t'));
  std::filesystem::create_directories(std::filesystem::path(Out()) / "taken1.jpg" / "inside");
  const CliResult r = Run({"--set", "UseFileSizeFilter=0", "--set", "DuplicateAction=1", "-o",
                           Out(), "images", m_server.Url("/taken1.jpg"), "--count", "1"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_FALSE(Contains(r.out, "successfully downloaded")) << r.out;
  EXPECT_TRUE(Contains(r.out, "Unable to write destination file " + m_server.Url("/taken1.jpg")))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "[1] Summary: 0 downloaded, 0 skipped, 1 failed")) << r.out;
}

TEST_F(CliEndToEndTest, QuietStillNamesEveryFailedEntryAndWhy) {
  m_server.Route("/qf.html", Reply::Text("<html><body><img src=\"gone.jpg\"><img src=\"ok.jpg\">"
                                         "</body></html>"));
  m_server.Route("/ok.jpg", Image('k'));
  m_server.Route("/gone.jpg", Reply{404});
  const CliResult r = Run(
      {"--quiet", "--set", "UseFileSizeFilter=0", "-o", Out(), "html", m_server.Url("/qf.html")});
  EXPECT_EQ(r.code, 1) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_TRUE(Contains(lines[0], "File " + m_server.Url("/gone.jpg") + " was not found."))
      << lines[0];
  EXPECT_TRUE(Contains(lines[1], "Reason: HTTP/1.1 404 Not Found.")) << lines[1];
  EXPECT_TRUE(Contains(lines[2], "[1] Summary: 2 downloaded, 0 skipped, 1 failed")) << lines[2];
}

TEST_F(CliEndToEndTest, LoginFromTheEnvironment) {
  Reply page = Reply::Text("<html><body>secret</body></html>");
  page.user = "ann";
  page.password = "pa:ss word";
  m_server.Route("/private.html", page);
  auto env = Env();
  env["NETGARNER_PASSWORD"] = "pa:ss word";
  // Started directly because Run takes its environment from Env() and has no place for the
  // password. The colon and the blank in the password must arrive unchanged for the page to be
  // served.
  CliProcess p(WithFiles({"--user", "ann", "-o", Out(), "html", m_server.Url("/private.html")}),
               env);
  EXPECT_EQ(p.Wait(), 0) << p.Out() << p.Err();
  EXPECT_EQ(Downloaded(), std::vector<std::string>{"private.html"});
}

TEST_F(CliEndToEndTest, ImageSeriesInAFolderWithALiteralBlank) {
  for (int n : {7, 8, 9}) {
    m_server.Route("/my%20pics/img" + std::to_string(n) + ".jpg",
                   Image(static_cast<char>('0' + n)));
  }
  const CliResult r =
      Run({"-o", Out(), "images", m_server.Url("/my pics/img7.jpg"), "--count", "3"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(CountOf(r.out, "has been successfully downloaded."), 3u) << r.out;
  EXPECT_FALSE(Contains(r.out, "outside")) << r.out;
  EXPECT_EQ(m_server.RequestsFor("/my%20pics/img9.jpg").size(), 1u);
  EXPECT_EQ(Downloaded().size(), 3u);
}

// A login written into the start URL logs the session in, and no output, log line or file name
// shows the password; --user, when given too, wins with its own password.
struct UrlLoginRun {
  const char* name;
  Args options;           // before the command
  const char* password;   // NETGARNER_PASSWORD, or nullptr
  const char* loginUser;  // what the server must receive
  const char* loginPassword;
};

void PrintTo(const UrlLoginRun& c, std::ostream* os) { *os << c.name; }

class CliUrlLoginTest : public CliEndToEndTest,
                        public ::testing::WithParamInterface<UrlLoginRun> {};

TEST_P(CliUrlLoginTest, TheServerGetsTheLoginAndNothingShowsThePassword) {
  const UrlLoginRun& c = GetParam();
  Reply about = Reply::Text(
      "<html><body><a href=\"next.html#more\">next</a>"
      "<a href=\"" +
      m_server.Url("/about.html").insert(7, "ann:s3cret@") + "#top\">again</a></body></html>");
  about.user = c.loginUser;
  about.password = c.loginPassword;
  Reply next = Reply::Text("<html><body>next</body></html>");
  next.user = c.loginUser;
  next.password = c.loginPassword;
  m_server.Route("/about.html", about);
  m_server.Route("/next.html", next);

  Args args = c.options;
  for (const std::string& a :
       Args{"-o", Out(), "html", m_server.Url("/about.html#intro").insert(7, "ann:s3cret@")}) {
    args.push_back(a);
  }
  auto env = Env();
  env["NETGARNER_PASSWORD"] = c.password ? c.password : "";
  CliProcess p(WithFiles(args), env);
  EXPECT_EQ(p.Wait(), 0) << p.Out() << p.Err();

  const std::string output = p.Out() + p.Err();
  EXPECT_FALSE(Contains(output, "s3cret")) << output;
  EXPECT_FALSE(Contains(output, "#")) << output;
  EXPECT_TRUE(Contains(
      p.Out(), "File " + m_server.Url("/about.html") + " has been successfully downloaded."))
      << p.Out();
  EXPECT_EQ(Downloaded(), (std::vector<std::string>{"about.html", "next.html"}));
  EXPECT_EQ(m_server.RequestsFor("/about.html").size(), 1u);
  EXPECT_EQ(m_server.RequestsFor("/next.html").size(), 1u);
  for (const RecordedRequest& request : m_server.Requests()) {
    EXPECT_EQ(request.Header("Authorization"), BasicAuthorization(c.loginUser, c.loginPassword))
        << request.target;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUrlLoginTest,
    ::testing::Values(UrlLoginRun{"FromTheUrl", {}, nullptr, "ann", "s3cret"},
                      UrlLoginRun{
                          "UserOptionWins", {"--user", "bob"}, "bobs word", "bob", "bobs word"}));

TEST_F(CliEndToEndTest, CtrlCStopsRunningAndWaitingSessionsAndSummarisesThem) {
  // The reply stalls partway through its body, which holds the first session in the middle of a
  // download until the signal comes.
  m_server.Route("/slow.html", Reply{.headers = {{"Content-Type", "text/html"}},
                                     .body = "<html><body>" + std::string(5000, 's'),
                                     .stallAfter = 100});
  m_server.Route("/later.html", Reply::Text("<html>later</html>"));
  // With one thread the second URL has to wait, so the signal meets one running and one waiting
  // session. Run is no use here, as it returns only the finished result.
  CliProcess p(WithFiles({"--global", "Threads=1", "-o", Out(), "html", m_server.Url("/slow.html"),
                          m_server.Url("/later.html")}),
               Env());
  ASSERT_TRUE(p.Started());
  // The signal must not go out before the download is under way, or the first session might not be
  // running yet. The server's own count of stalled replies is the sign to wait for.
  ASSERT_TRUE(WaitFor([&] { return m_server.Stalled() == 1; })) << p.Out() << p.Err();
  p.Signal(SIGINT);
  // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl+C.
  EXPECT_EQ(p.Wait(), 130) << p.Out() << p.Err();

  const std::string out = p.Out();
  EXPECT_TRUE(Contains(out, "[1] ")) << out;
  EXPECT_TRUE(Contains(out, "- Session interrupted.")) << out;
  EXPECT_TRUE(Contains(out, "[1] ") && Contains(out, "- Session closed.")) << out;
  EXPECT_TRUE(Contains(out, "[1] Summary: 0 downloaded, ")) << out;
  EXPECT_TRUE(Contains(out, "[2] Summary: not started - " + m_server.Url("/later.html"))) << out;
  EXPECT_TRUE(m_server.RequestsFor("/later.html").empty());
}

}  // namespace
