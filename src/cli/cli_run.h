// Running netgarner-cli once its command line is parsed: the scans with their main loop (the
// command line's user-interface thread) and the settings command.
#pragma once

#include <iosfwd>

#include "cli/cli_options.h"

struct CliConsole {
  std::ostream& out;             // log lines, summaries, the settings listing
  std::ostream& err;             // errors and the progress line
  bool errIsTerminal = false;    // draw the progress line
  bool inputIsTerminal = false;  // a password may be asked for
};

// Installs the Ctrl+C handling: the first Ctrl+C asks the running command to stop (it finishes
// cleanly and exits 130); the second ends the process at once with 130.
void InstallInterruptHandler();
bool InterruptRequested();

// Runs the parsed command and returns the exit code (CliExitCode). Needs wx initialised.
int RunCli(const CliOptions& options, CliConsole& console);
