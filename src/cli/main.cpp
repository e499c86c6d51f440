// netgarner-cli: the command-line front end over the download core.
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/exit_codes.h"
#include "platform/wx_library.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (parsed.exitCode) {
    std::cout << parsed.output << std::flush;
    if (!parsed.error.empty()) std::cerr << "netgarner-cli: " << parsed.error << "\n";
    return *parsed.exitCode;
  }
  InstallInterruptHandler();
  WxLibrary wx;  // the profile store's classes need wxBase initialised
  if (!wx.Ok()) {
    std::cerr << "netgarner-cli: cannot initialise the profile library\n";
    return ExitFiles;
  }
#ifdef _WIN32
  CliConsole console{std::cout, std::cerr, _isatty(_fileno(stderr)) != 0,
                     _isatty(_fileno(stdin)) != 0};
#else
  CliConsole console{std::cout, std::cerr, isatty(STDERR_FILENO) == 1, isatty(STDIN_FILENO) == 1};
#endif
  try {
    return RunCli(parsed.options, console);
  } catch (const std::exception& e) {
    std::cerr << "netgarner-cli: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "netgarner-cli: unexpected failure\n";
  }
  return ExitSomeFailed;
}
