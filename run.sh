#!/usr/bin/env bash
# Installs what is missing, builds, and runs netgarner-cli with the given arguments.
#   ./run.sh --help          the command line's usage
#   ./run.sh demo            serves the sample gallery in examples/ on loopback and crawls it
set -euo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
# shellcheck disable=SC2086
ng_install_deps $ng_base_packages
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target netgarner-cli >/dev/null
if [ "${1:-}" = "demo" ]; then
  shift
  # The demo serves examples/ with Python's own web server.
  command -v python3 >/dev/null || ng_install_deps python3
  exec tools/demo.sh build/src/cli/netgarner-cli "$@"
fi
exec build/src/cli/netgarner-cli "$@"
