/*
 * Turns the argument list into a ParsedCommandLine by way of CLI11. The options are declared
 * first, with CLI11 writing into the record or into local strings; after the parse the strings are
 * copied over, paths are made absolute and the rules of the chosen subcommand are checked. Bad
 * input leaves through UsageError with a one-line message, while help and version texts come back
 * as output with ExitOk. An exitCode left unset tells the caller to go on with the options.
 */
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "cli/cli_reference.h"
#include "cli/exit_codes.h"
#include "platform/library_versions.h"
#include "platform/paths.h"

#ifndef NG_VERSION
// Stands in when the build defines no version, since the --version text below is joined from this
// literal.
#define NG_VERSION "unknown"
#endif

namespace {

constexpr const char* kDescription =
    "netgarner-cli: downloads a web site (html) or a numbered image series (images) to disk,\n"
    "with the same profile, rules and log texts as the desktop program.";

// Also opens the footer of the settings subcommand. The codes are written out by hand, so a change
// to the Exit constants has to be repeated here.
constexpr const char* kFooter =
    "The password for --user comes from the environment variable NETGARNER_PASSWORD or, on a\n"
    "terminal, from a prompt that does not echo.\n"
    "Exit codes: 0 no entry failed; 1 some entry failed or stayed broken; 2 usage error;\n"
    "3 the profile or ini file cannot be read or a download folder cannot be created;\n"
    "130 interrupted by Ctrl+C (a second Ctrl+C exits at once).";

// CLI11 messages may span lines; a usage error is one line.
std::string OneLine(std::string text) {
  // A "\r\n" turns into two spaces; those at the end are trimmed afterwards, so a message that
  // ended in a line break leaves no blanks behind.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Gives the absolute form of a path option, or nullopt with error filled in. The file need not
// exist: "my.ini" given in /tmp becomes /tmp/my.ini either way. An empty name is refused first, as
// joining it to the working folder could yield the folder itself.
std::optional<std::string> Absolute(const char* option, const std::string& path,
                                    std::string& error) {
  if (path.empty()) {
    error = std::string(option) + ": the name is empty";
    return std::nullopt;
  }
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(Utf8ToPath(path), ec);
  if (ec) {
    error = std::string(option) + " " + path + ": " + ec.message();
    return std::nullopt;
  }
  return PathToUtf8(absolute);
}

// Starts from a fresh record, so options parsed before the error do not reach the caller.
ParsedCommandLine UsageError(std::string message) {
  ParsedCommandLine parsed;
  parsed.exitCode = ExitUsage;
  parsed.error = OneLine(std::move(message));
  return parsed;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  // Lists and flags are bound straight to the result through this reference.
  CliOptions& o = parsed.options;
  // Declared outside the try block because the handlers below still ask it for the help text and
  // the leftover words.
  CLI::App app{kDescription, "netgarner-cli"};
  try {
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("netgarner-cli ") + NG_VERSION + "\n" +
                                          CurlRuntimeVersion() + "\n" + WxRuntimeVersion());
    // Exactly one subcommand; the final else branch below relies on this to mean settings.
    app.require_subcommand(1);
    // Must come before the add_subcommand calls, since a subcommand copies this setting from its
    // parent when it is created.
    app.fallthrough();  // the options below may also follow the subcommand

    // CLI11 keeps references to these strings and fills them during parse. The Option pointers
    // tell afterwards whether an option was given at all, which an empty string could not.
    std::string profile, ini, path, level, connections, user;
    auto* profileOpt = app.add_option("--profile", profile,
                                      "use FILE as the profile store (a missing file means all "
                                      "defaults); a scan reads it and never writes it")
                           ->type_name("FILE");
    auto* iniOpt = app.add_option("--ini", ini,
                                  "use FILE as the site-override file instead of "
                                  "Netgarner.ini (a missing FILE is warned of)")
                       ->type_name("FILE");
    app.add_option("--set", o.sets,
                   "one session setting by its profile value name, in any case (DownloadPath, "
                   "DownloadLevel, FileExtensions, UseFileSizeFilter, ...); repeatable; yes/no as "
                   "0/1, yes/no, true/false or on/off; lists separated by ';'")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    app.add_option("--global", o.globals,
                   "one application setting by its profile value name (Threads, AgentName, "
                   "CompatibilityMode, UseProxy, Proxy, Port, DeleteThreadWhenDone); repeatable")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    auto* pathOpt =
        app.add_option("-o,--path", path, "same as --set DownloadPath=DIR")->type_name("DIR");
    auto* levelOpt =
        app.add_option("-l,--level", level, "same as --set DownloadLevel=N")->type_name("N");
    auto* connectionsOpt =
        app.add_option("-j,--connections", connections, "same as --set Connections=N")
            ->type_name("N");
    auto* userOpt = app.add_option("--user", user, "login user name")->type_name("NAME");
    app.add_flag("--mirror", o.mirror,
                 "a copy of the site that reads offline: page requisites (other hosts too), a "
                 "folder per host, queries kept in the names, .html for pages, the start folder "
                 "and below, links converted, no size filter, level 5; "
                 "--set, --path and --level still change any of them");
    app.add_flag("--resume", o.resume,
                 "continue the newest unfinished session of this URL and download folder from "
                 "its journal (KeepJournal): what it finished stays, the rest is fetched; its "
                 "own settings hold, --set, --path and --level still change them");
    app.add_flag("--no-progress", o.noProgress, "no progress line on the terminal");
    app.add_flag(
        "--quiet", o.quiet,
        "only the records of failed entries (outcome and reason), the summaries and errors");

    auto* html = app.add_subcommand("html", "crawl each URL as an HTML Scan of its own");
    html->add_option("URL", o.urls, "start URL (http, https or file)")->required();

    auto* images = app.add_subcommand("images", "fetch the numbered image series of one sample");
    images->add_option("SAMPLE_URL", o.sample, "URL of one image of the series")->required();
    std::string last, count;
    auto* lastOpt =
        images->add_option("--last", last, "the last number of the series")->type_name("N");
    auto* countOpt = images->add_option("--count", count, "the number of images from the sample on")
                         ->type_name("N");
    // Giving both is a parse error, so at most one of last and count is ever set.
    lastOpt->excludes(countOpt);

    auto* settings = app.add_subcommand(
        "settings",
        "without arguments: print both profile sections with their values;\n"
        "with NAME=VALUE...: store new defaults in the profile (all or nothing)");
    settings->add_option("NAME=VALUE", o.assignments, "profile values to store");
    // A callback, so the settings tables are only read and formatted when this help is really
    // printed.
    settings->footer(
        [] { return std::string(kFooter) + "\n\n" + SettingsHelpText(MakeSettingsReference()); });

    // A copy, because parse consumes its vector: {"html", "-l", "2"} goes in as {"2", "-l",
    // "html"}.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);  // CLI11 takes the arguments last first

    // Paths are made absolute here, against the working folder: the profile library would
    // otherwise take a relative profile name against the home folder.
    std::string error;
    // The condition assigns and tests at once: an option not given leaves its optional unset, and
    // a failed conversion returns with the error text from Absolute.
    if (*profileOpt && !(o.profilePath = Absolute("--profile", profile, error))) {
      return UsageError(error);
    }
    if (*iniOpt && !(o.iniPath = Absolute("--ini", ini, error))) return UsageError(error);
    if (*pathOpt && !(o.path = Absolute("--path", path, error))) return UsageError(error);
    if (*levelOpt) o.level = level;
    if (*connectionsOpt) o.connections = connections;
    if (*userOpt) o.user = user;

    if (html->parsed()) {
      o.command = CliCommand::Html;
    } else if (images->parsed()) {
      o.command = CliCommand::Images;
      if (*lastOpt) o.last = last;
      if (*countOpt) o.count = count;
      // A resumed series keeps the range its journal holds.
      if (!o.last && !o.count && !o.resume) {
        return UsageError("images: give --last N or --count N");
      }
    } else {
      o.command = CliCommand::Settings;
      // These options belong to the whole program, so CLI11 accepts them with settings too and
      // they have to be refused by hand. --profile, --ini, --quiet and --no-progress stay allowed.
      if (!o.sets.empty() || !o.globals.empty() || o.path || o.level || o.connections || o.user ||
          o.mirror || o.resume) {
        return UsageError(
            "settings: --set, --global, --path, --level, --connections, --user, --mirror and "
            "--resume apply to scans; store defaults with settings NAME=VALUE");
      }
    }
  } catch (const CLI::CallForHelp& e) {
    // CLI11 reports --help by throwing. This type and CallForVersion derive from ParseError, so
    // their handlers must stand before that one, or a help request would end as a usage error.
    // app.exit writes the text into the stream instead of the terminal.
    std::ostringstream out, err;
    app.exit(e, out, err);
    parsed.exitCode = ExitOk;
    parsed.output = out.str();
    return parsed;
  } catch (const CLI::CallForVersion& e) {
    std::ostringstream out, err;
    app.exit(e, out, err);
    parsed.exitCode = ExitOk;
    parsed.output = out.str();
    return parsed;
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a misspelt command as a missing one; name what was given instead.
    if (app.get_subcommands().empty()) {
      const std::vector<std::string> rest = app.remaining();
      if (!rest.empty() && !rest.front().empty() && rest.front().front() != '-') {
        return UsageError("unknown command \"" + rest.front() + "\": use html, images or settings");
      }
    }
    return UsageError(e.what());
  } catch (const std::exception& e) {
    // Keeps other standard exceptions, such as a failed path conversion, from leaving the
    // function.
    return UsageError(e.what());
  }
  return parsed;
}
