#!/usr/bin/env bash
# ./run.sh demo: serves the sample gallery in examples/ on a free loopback port, crawls it with
# netgarner-cli into a fresh temporary folder, then lists what was downloaded.
#   tools/demo.sh CLI [EXTRA_CLI_OPTIONS...]
set -euo pipefail
cli=$(realpath "$1")
shift
root=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/netgarner-demo.XXXXXX")
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work/server.log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Port 0: the system picks a free port, and the server names it in its first line. The log file
# is made before the server starts: the shell behind '&' opens it only once it runs, so reading
# it at once could find no file at all.
: >"$work/server.log"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$root/examples" >>"$work/server.log" 2>&1 &
server_pid=$!
port=""
# At most 30 s: a cold start of Python on a fresh machine can take a few seconds.
for _ in $(seq 1 300); do
  port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "demo: the sample server ended before it named its port:" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "demo: the sample server named no port within 30 s:" >&2
  cat "$work/server.log" >&2
  exit 1
fi

url="http://127.0.0.1:$port/index.html"
echo "Serving examples/ at $url"
echo "Downloading into $work/download"
echo

# A profile and an ini file of the demo's own: the user's settings stay out of it and untouched.
# The gallery's pages sit in a sub-folder and its pictures one link deeper, so the crawl follows
# three levels, leaves the start folder, and keeps the site's folders.
status=0
"$cli" --profile "$work/profile.conf" --ini "$work/Netgarner.ini" -o "$work/download" -l 3 \
  --set PreventOutsideURL=0 --set AppendSourcePath=1 "$@" html "$url" || status=$?

echo
echo "Files downloaded (below $work/download):"
(cd "$work/download" 2>/dev/null && find . -type f -printf '%10s  %P\n' | sort -k2) || true
exit "$status"
