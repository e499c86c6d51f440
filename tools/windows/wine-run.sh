#!/usr/bin/env bash
# Runs one Windows program under Wine in the build's own prefix (CMake's cross-compiling
# emulator, and the Windows checks): WINEPREFIX defaults to build-windows/wine beside this
# clone. Mono and Gecko are never offered (their installers stop a first start with a dialog),
# and Wine's own diagnostics stay quiet.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wine}
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
if ! [ -e "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One start-up of a new prefix at a time (ctest runs several tests at once).
  (
    flock 8
    [ -e "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; }
  ) 8>"$WINEPREFIX.lock"
fi
exec wine "$@"
