// netgarner-cli: the command-line front end over the download core.
#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
  CLI::App app{"netgarner-cli: downloads a site (html) or a numbered image series (image) to disk.\n"
               "The scan commands are not available in this version yet."};
  app.set_version_flag("--version", std::string("netgarner-cli ") + NG_VERSION);
  CLI11_PARSE(app, argc, argv);
  std::cout << app.help();
  return 0;
}
