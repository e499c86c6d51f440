#!/usr/bin/env bash
# The Windows leg: builds everything for 64-bit Windows (tools/windows/build.sh), then runs under
# Wine, in the build's own prefix: the window-free suite through CTest (the cross-compiling
# emulator is tools/windows/wine-run.sh), the command line against a loopback server, and the
# desktop program under a virtual X server. Exits non-zero when anything fails.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$root"
jobs=${NG_WINDOWS_JOBS:-$(nproc)}
failed=()
step() {  # step NAME COMMAND...
  local name=$1
  shift
  echo "==== windows: $name"
  local start=$SECONDS
  if ! "$@"; then
    failed+=("$name")
    return 1
  fi
  echo "---- windows: $name: $((SECONDS - start)) s"
}

leg_start=$SECONDS
step "build" "$here/build.sh" || { echo "FAILED: windows build"; exit 1; }

export WINEPREFIX="$root/build-windows/wine"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
# The prefix is made once (a first start takes some seconds); one Wine server stays up for the
# whole window-free suite, so that each test program starts at once. It is ended when the leg
# ends.
"$here/wine-run.sh" cmd /c exit >/dev/null 2>&1
wineserver -p
trap 'wineserver -k 2>/dev/null' EXIT

# Under Wine a threaded test now and then stops for good (seen twice in some twenty runs, in
# tests that take at most 6 s there): 60 s end it, and a test that fails runs once more (the
# first failure stays in the output); a second failure fails the leg.
step "window-free suite" ctest --test-dir build-windows --output-on-failure -j "$jobs" --timeout 60 \
  --repeat until-pass:2
step "command line" "$here/cli_check.sh" build-windows/src/cli/netgarner-cli.exe
# The desktop program gets a Wine server of its own, started on the virtual display: a server
# started without a display would keep its desktop window-less.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
step "desktop program" xvfb-run -a -s "-screen 0 1280x800x24" \
  "$here/desktop_check.sh" build-windows/src/ui/netgarner.exe

echo "Windows leg: $((SECONDS - leg_start)) s ($("$here/wine-run.sh" --version 2>/dev/null))"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "The Windows leg passed."
