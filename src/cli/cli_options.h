// The command line of netgarner-cli, parsed into a plain record. Only the shape of the command
// line is checked here; the values are checked against the settings tables by cli_values.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class CliCommand { Html, Images, Settings };

struct CliOptions {
  CliCommand command = CliCommand::Html;
  std::optional<std::string> profilePath;  // --profile; unset: the per-user profile
  std::optional<std::string> iniPath;      // --ini; unset: Netgarner.ini where it is looked for
  std::vector<std::string> sets;           // --set NAME=VALUE, in the order given
  std::vector<std::string> globals;        // --global NAME=VALUE, in the order given
  std::optional<std::string> path;         // -o/--path, already made absolute
  std::optional<std::string> level;        // -l/--level as typed
  std::optional<std::string> connections;  // -j/--connections as typed
  std::optional<std::string> user;         // --user
  bool mirror = false;  // --mirror: the offline-copy preset, under --set, -o and -l
  bool resume = false;  // --resume: continue the session's unfinished journal
  bool noProgress = false;
  bool quiet = false;

  std::vector<std::string> urls;     // html URL...
  std::string sample;                // images SAMPLE_URL
  std::optional<std::string> last;   // images --last N, as typed
  std::optional<std::string> count;  // images --count N, as typed

  std::vector<std::string> assignments;  // settings NAME=VALUE...
};

struct ParsedCommandLine {
  // Set when the program ends here: 0 after --help or --version (the text is in output),
  // ExitUsage after a usage error (a one-line message in error).
  std::optional<int> exitCode;
  std::string output;
  std::string error;
  CliOptions options;
};

// args are the arguments after the program name. Never throws.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
