// The man page and the bash completion built from the settings table: the same entries as
// `settings --help`, every name the command line takes and no other, every option, and the
// completion's words as bash offers them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "cli/cli_values.h"
#include "settings/setting_fields.h"

#if defined(NG_CLI_MAN_PAGE) && defined(NG_BASH_COMPLETION)

namespace {

using cli_test::Lines;

// A file that cannot be opened gives an empty string rather than an error, so the tests notice it
// by the entries they then miss.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "NAME|MEANING|FACTS" for each entry of `settings --help`, in order.
std::vector<std::string> HelpEntries(const std::string& help) {
  std::vector<std::string> entries;
  const std::vector<std::string> lines = Lines(help);
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    const std::string& line = lines[i];
    // An entry is three lines in a row: a name indented by exactly two blanks, its meaning by six,
    // and its facts by six before "Type: ". The check on the third character keeps the deeper
    // lines from being taken for names.
    if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ' &&
        lines[i + 1].rfind("      ", 0) == 0 && lines[i + 2].rfind("      Type: ", 0) == 0) {
      entries.push_back(line.substr(2) + "|" + lines[i + 1].substr(6) + "|" +
                        lines[i + 2].substr(6));
    }
  }
  return entries;
}

// Turns the roff escapes listed here back into plain characters, so that text from the man page
// can be compared with the program's help output. Each escape is replaced through the whole text
// before the next one is looked for.
std::string Unroff(std::string text) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"\\-", "-"}, {"\\e", "\\"}, {"\\&", ""}, {"\\(oq", "'"}, {"\\(cq", "'"}}) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, from.size(), to);
      // Going on behind the replacement keeps the search from reading its own result again; for an
      // escape that is simply dropped, it goes on at the same spot.
      at += to.size();
    }
  }
  return text;
}

// The same for the man page's SETTINGS section: ".TP", ".B NAME", meaning, ".br", facts.
std::vector<std::string> ManEntries(const std::string& page) {
  std::vector<std::string> entries;
  const std::vector<std::string> lines = Lines(page);
  size_t i = 0;
  while (i < lines.size() && lines[i] != ".SH SETTINGS") ++i;
  // The scan starts on the SETTINGS heading itself, so that heading is exempt from the test that
  // stops at the next ".SH"; without this the loop would end at once. If the section is absent, i
  // is already at the end and the result is empty.
  for (; i + 4 < lines.size() && (lines[i].rfind(".SH", 0) != 0 || lines[i] == ".SH SETTINGS");
       ++i) {
    // Requiring ".br" three lines below ".TP" means that the meaning must stand on a single line;
    // an entry of another shape is left out and shows up as a difference from the help.
    if (lines[i] == ".TP" && lines[i + 1].rfind(".B ", 0) == 0 && lines[i + 3] == ".br") {
      entries.push_back(Unroff(lines[i + 1].substr(3)) + "|" + Unroff(lines[i + 2]) + "|" +
                        Unroff(lines[i + 4]));
    }
  }
  return entries;
}

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('|')); }

// Runs a bash script; its standard output.
std::string Bash(const std::string& script) {
  // The process id keeps test processes running side by side from writing to the same script.
  // Calls within one process reuse the name, which works because each waits for bash to end and
  // then removes the file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("ng_completion_" + std::to_string(getpid()));
  // The unnamed stream is closed at the end of this statement, so the whole script is on disk
  // before bash opens it.
  std::ofstream(file) << script;
  std::string out;
  if (FILE* pipe = popen(("bash " + file.string()).c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  std::filesystem::remove(file);
  return out;
}

// What bash's completion offers for the words (the last one is completed), sorted, one per line.
std::string Complete(const std::vector<std::string>& words, const std::string& setup = "") {
  // The script asks bash which function is registered for netgarner-cli and takes its name from
  // the text after -F, so the tests do not depend on that name. With nothing registered it exits
  // early and prints nothing. Otherwise it fills COMP_WORDS and COMP_CWORD as bash would, calls
  // the function and prints COMPREPLY.
  std::string script = "source '" + std::string(NG_BASH_COMPLETION) + "'\n" + setup +
                       "registered=$(complete -p netgarner-cli) || exit 1\n"
                       "function=$(sed -n 's/.* -F \\([^ ]*\\) .*/\\1/p' <<<\"$registered\")\n"
                       "COMP_WORDS=(";
  // Single quotes make bash take each word literally, so a word must not contain a single quote
  // itself.
  for (const std::string& w : words) script += "'" + w + "' ";
  // COMP_CWORD counts from 0, so three words give 2, the last one. The list of words must not be
  // empty, or the subtraction would wrap around.
  script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
            "\n\"$function\" 2>/dev/null\n"
            "for w in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$w\"; done | sort\n";
  return Bash(script);
}

// The options `--help` lists, from its "Options:" block: the words of each line's head that
// begin with '-' ("-o,--path DIR" gives -o and --path).
std::vector<std::string> HelpOptions(const std::vector<std::string>& args) {
  std::vector<std::string> options;
  bool inOptions = false;
  for (const std::string& line : Lines(cli_test::Run(args).out)) {
    if (line == "Options:") {
      inOptions = true;
    } else if (line.empty() || line.back() == ':') {
      inOptions = false;
    } else if (inOptions && line.rfind("  -", 0) == 0) {
      // The head runs from the first dash to the next blank, so an option's argument and
      // description are cut off before the split at commas.
      std::stringstream head(line.substr(2, line.find(' ', 2) - 2));
      for (std::string word; std::getline(head, word, ',');) options.push_back(word);
    }
  }
  return options;
}

TEST(SettingsReferenceTest, ManPageListsWhatSettingsHelpLists) {
  // Another home: the download folder's default must not carry the builder's home folder.
  const cli_test::CliResult help =
      cli_test::Run({"settings", "--help"}, {{"HOME", "/nonexistent/else"}});
  ASSERT_EQ(help.code, 0) << help.err;
  const std::vector<std::string> fromHelp = HelpEntries(help.out);
  const std::vector<std::string> fromMan = ManEntries(ReadFile(NG_CLI_MAN_PAGE));
  // Two empty lists would compare equal, so a change in the help's layout that HelpEntries no
  // longer recognises must fail here.
  ASSERT_FALSE(fromHelp.empty()) << help.out;
  // The vectors are compared element by element, so the order of the settings has to match as well
  // as their text.
  EXPECT_EQ(fromHelp, fromMan);
}

TEST(SettingsReferenceTest, ListsExactlyTheNamesTheCommandLineTakes) {
  const cli_test::CliResult help = cli_test::Run({"settings", "--help"});
  std::set<std::string> listed;
  for (const std::string& entry : HelpEntries(help.out)) listed.insert(NameOf(entry));
  // Each row's name with its default value, as --set and --global take it or refuse it.
  auto accepted = [](bool global, const std::string& name, const std::string& value) {
    CliOptions options;
    (global ? options.globals : options.sets).push_back(name + "=" + value);
    ScanValues values;
    // ResolveScanValues returns an empty optional when it takes the value; anything else counts as
    // refused.
    return !ResolveScanValues(options, values).has_value();
  };
  size_t rows = 0;
  for (const SessionField& row : SessionRows()) {
    ++rows;
    // Checks both directions at once: a name that is accepted must be listed, and one that is
    // refused must not be.
    EXPECT_EQ(listed.count(row.name), accepted(false, row.name, DefaultFieldText(row)) ? 1u : 0u)
        << row.name;
  }
  for (const GlobalField& row : GlobalRows()) {
    ++rows;
    EXPECT_EQ(listed.count(row.name), accepted(true, row.name, DefaultFieldText(row)) ? 1u : 0u)
        << row.name;
  }
  // Guards the loops above, which would also pass if nothing were listed and everything were
  // refused.
  EXPECT_GT(listed.size(), rows / 2);
  // A row's facts: its limits and its default.
  const std::string out = help.out;
  EXPECT_NE(out.find("  DownloadLevel\n"), std::string::npos);
  // The limits are written out, but the default comes from the settings table, so changing a
  // default does not break this check.
  EXPECT_NE(out.find("Type: integer, 1-999. Default: " +
                     DefaultFieldText(SettingRow(&SessionSettings::DownloadLevel)) + "."),
            std::string::npos);
  EXPECT_NE(out.find("Type: list, at most 256 characters, without *?:\\.\"|. Default: \"" +
                     DefaultFieldText(SettingRow(&SessionSettings::FileExtensions)) + "\"."),
            std::string::npos);
  EXPECT_NE(out.find("Type: integer, 1-65535. Default: " +
                     DefaultFieldText(SettingRow(&GlobalSettings::Port)) + "."),
            std::string::npos);
}

TEST(BashCompletionTest, BashCompletesCommandsOptionsNamesAndPaths) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ng_completion_dir_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "sub");
  // The file shares the start "su" with the folder, so the cases below can show that -o offers
  // only the folder while --profile offers both.
  std::ofstream(dir / "summary.txt") << "x";
  const std::string d = dir.string();
  struct Case {
    std::vector<std::string> words;
    std::string offered;
  };
  // Expected text is in the sorted order Complete prints, one word per line, and an empty string
  // means that nothing is offered. In the case with -l, the 3 is that option's value, and images
  // must still be recognised as the subcommand after it.
  const std::vector<Case> cases = {
      {{"netgarner-cli", "ht"}, "html\n"},
      {{"netgarner-cli", "--no-"}, "--no-progress\n"},
      {{"netgarner-cli", "--set", "DownloadL"}, "DownloadLevel=\n"},
      {{"netgarner-cli", "--set", "Special"}, "SpecialTrick=\n"},
      {{"netgarner-cli", "--global", "Thr"}, "Threads=\n"},
      {{"netgarner-cli", "--global", "DownloadL"}, ""},
      // settings stores values: a value that lasts one run is not offered.
      {{"netgarner-cli", "settings", "Special"}, ""},
      {{"netgarner-cli", "-l", "3", "images", "--la"}, "--last\n"},
      {{"netgarner-cli", "-o", d + "/su"}, d + "/sub\n"},
      {{"netgarner-cli", "--profile", d + "/su"}, d + "/sub\n" + d + "/summary.txt\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Complete(c.words), c.offered) << c.words.back();
  }
  std::filesystem::remove_all(dir);
}

TEST(BashCompletionTest, EveryOptionIsCompletedAndInTheManPage) {
  // Unescaped first, so that an option written as \-\-path in the page is found as --path.
  const std::string page = Unroff(ReadFile(NG_CLI_MAN_PAGE));
  const std::string offered = Complete({"netgarner-cli", "-"});
  const std::string offeredImages = Complete({"netgarner-cli", "images", "-"});
  std::vector<std::string> options = HelpOptions({"--help"});
  // An empty list would let the loop below pass without checking anything.
  ASSERT_GT(options.size(), 10u);
  for (const std::string& option : HelpOptions({"images", "--help"})) options.push_back(option);
  for (const std::string& option : options) {
    bool inPage = false;
    // The first three are macros with the option right behind them; the last is the quoted comma
    // between two names, as in .BR -o ", " --path, and finds the second name.
    for (const char* macro : {".B ", ".BI ", ".BR ", "\", \" "}) {
      inPage |= page.find(macro + option) != std::string::npos;
    }
    EXPECT_TRUE(inPage) << option << " is not in the man page";
    // The newline ends the word, so a longer option that merely begins with this one does not
    // count.
    EXPECT_NE(offeredImages.find(option + "\n"), std::string::npos) << option;
  }
  // --last belongs to images, so it must not be offered before a subcommand is given.
  EXPECT_EQ(offered.find("--last\n"), std::string::npos);
  for (const char* command : {"html", "images", "settings"}) {
    EXPECT_NE(page.find(std::string(".B ") + command), std::string::npos) << command;
    EXPECT_NE(page.find(std::string(".BI ") + command), std::string::npos) << command;
  }
}

}  // namespace

#endif
