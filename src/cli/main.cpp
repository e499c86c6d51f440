// netgarner-cli: the command-line front end over the download core.
#ifdef _WIN32
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/exit_codes.h"
#include "platform/paths.h"
#include "platform/wx_library.h"

namespace {

// The arguments as UTF-8. On Windows the narrow ones are in the ANSI code page, which holds few
// letters: the wide command line is taken instead.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(PathToUtf8(std::filesystem::path(wide[i])));
    ::LocalFree(wide);
  }
  return args;
#else
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = Arguments(argc, argv);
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
