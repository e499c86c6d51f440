#!/usr/bin/env bash
# Installs what is missing, builds, and runs the desktop program or netgarner-cli.
#   ./run.sh                 the desktop program (also: ./run.sh gui); it needs a display
#   ./run.sh --help          the command line's usage; any other arguments also go to netgarner-cli
#   ./run.sh demo            serves the sample gallery in examples/ on loopback and crawls it
#   ./run.sh package         builds the Debian package build-package/netgarner_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "package" ]; then
  exec tools/package.sh
fi
source tools/deps.sh
gui=0
if [ $# -eq 0 ] || [ "$1" = "gui" ]; then
  gui=1
  [ $# -gt 0 ] && shift
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set), and the" \
         "desktop program needs one. Try ./run.sh demo: it runs the command line over the" \
         "sample gallery." >&2
    exit 1
  fi
fi
# shellcheck disable=SC2086
ng_install_deps $ng_base_packages $ng_gui_packages
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Both programs and everything installed with them, so that `cmake --install build` works after
# any of these commands.
cmake --build build --target ng_installed >/dev/null
if [ $gui -eq 1 ]; then
  exec build/src/ui/netgarner "$@"
fi
if [ "${1:-}" = "demo" ]; then
  shift
  # The demo serves examples/ with Python's own web server.
  command -v python3 >/dev/null || ng_install_deps python3
  exec tools/demo.sh build/src/cli/netgarner-cli "$@"
fi
exec build/src/cli/netgarner-cli "$@"
