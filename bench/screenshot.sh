#!/usr/bin/env bash
# A saved page as a browser shows it from disk: Debian's chromium, headless, draws PAGE (a file
# of a copy, such as bench/mirror.sh --keep leaves) into a PNG.
#
#   bench/screenshot.sh PAGE [PNG]     (PNG: build/screenshots/offline-page.png)
#
# Installs chromium when missing. Only the page's own folder tree is meant to be read: the
# browser's background traffic (updates, sync, first-run pages) is turned off.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tools/deps.sh
source "$root/tools/deps.sh"

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PAGE [PNG]" >&2
  exit 2
fi
page=$(realpath "$1")
png=${2:-$root/build/screenshots/offline-page.png}
mkdir -p "$(dirname "$png")"
png=$(realpath -m "$png")

ng_install_deps chromium
profile=$(mktemp -d "${TMPDIR:-/tmp}/netgarner-chromium.XXXXXX")
trap 'rm -rf "$profile"' EXIT
# As root the browser's own sandbox cannot start; the page is a local file of our own making.
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
chromium --headless "${sandbox[@]}" --disable-gpu --user-data-dir="$profile" \
  --no-first-run --disable-background-networking --disable-component-update --disable-sync \
  --disable-default-apps --hide-scrollbars --window-size=1280,900 \
  --screenshot="$png" "file://$page" >"$profile/chromium.log" 2>&1 || {
  cat "$profile/chromium.log" >&2
  exit 1
}
[ -s "$png" ] || { echo "$0: no screenshot written" >&2; exit 1; }
echo "$png"
