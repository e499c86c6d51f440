// The exit codes of netgarner-cli. Scripts rely on these numbers: never renumber them.
#pragma once

enum CliExitCode : int {
  ExitOk = 0,             // no entry ended failed or broken
  ExitSomeFailed = 1,     // some entry ended failed or broken (or was never processed)
  ExitUsage = 2,          // a usage error, a sample without a number, or no session can start
  ExitFiles = 3,          // the profile or ini file cannot be read, a download folder not created
  ExitInterrupted = 130,  // Ctrl+C; takes precedence over ExitSomeFailed
};
