#!/usr/bin/env bash
# netgarner-cli.exe under Wine against a loopback server of the sample site in examples/: an
# HTML Scan of the whole site and an Image Scan of a numbered series, each downloaded file
# compared byte for byte with the file served. The profile and ini file are the check's own.
#   tools/windows/cli_check.sh PROGRAM.exe
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program=$1
site="$root/examples"
work="$root/build-windows/cli-check"
rm -rf "$work"
mkdir -p "$work"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
fail() {
  echo "cli check: $*" >&2
  exit 1
}
# The Windows name of a folder of this machine (Wine's drive Z: is the root).
windows_path() { local p="Z:$1"; echo "${p//\//\\}"; }

: >"$work/server.log"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >>"$work/server.log" 2>&1 &
server_pid=$!
port=""
for _ in $(seq 1 300); do
  port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the sample server ended: $(cat "$work/server.log")"
  sleep 0.1
done
[ -n "$port" ] || fail "the sample server named no port within 30 s"
base="http://127.0.0.1:$port"

run() {  # run NAME ARGS...: the program under Wine, its output kept in NAME.log
  local name=$1
  shift
  # A UTF-8 locale, so that Wine hands the program its arguments beyond ASCII unchanged.
  LANG=C.UTF-8 "$here/wine-run.sh" "$program" --profile "$(windows_path "$work/profile.conf")" \
    --ini "$(windows_path "$work/Netgarner.ini")" --no-progress "$@" >"$work/$name.log" 2>&1
}
# same FOLDER: every file of the sample site's FOLDER and below stands in the download at the
# same relative path, byte for byte, and nothing else was written.
same() {
  local served=$1 downloaded=$2 expected got
  expected=$(cd "$served" && find . -type f | sort)
  got=$(cd "$downloaded" && find . -type f | sort)
  [ "$expected" = "$got" ] || fail "the files of $downloaded differ from $served:"$'\n'"$(diff <(echo "$expected") <(echo "$got"))"
  local f
  while read -r f; do
    cmp -s "$served/$f" "$downloaded/$f" || fail "$downloaded/$f differs from what was served"
  done <<<"$expected"
}

: >"$work/Netgarner.ini"
run html -o "$(windows_path "$work/html")" -l 3 --set PreventOutsideURL=0 \
  --set AppendSourcePath=1 html "$base/index.html" ||
  fail "the HTML Scan failed:"$'\n'"$(cat "$work/html.log")"
same "$site" "$work/html/127.0.0.1$port"
echo "ok: an HTML Scan under Wine downloads the whole sample site, byte for byte ($(find "$work/html" -type f | wc -l) files)"

run images -o "$(windows_path "$work/images")" images "$base/gallery/pictures/harbour01.png" \
  --last 4 || fail "the Image Scan failed:"$'\n'"$(cat "$work/images.log")"
mkdir -p "$work/served"
cp "$site"/gallery/pictures/harbour0[1-4].png "$work/served/"
same "$work/served" "$work/images"
echo "ok: an Image Scan under Wine downloads harbour01.png to harbour04.png, byte for byte"

# A local source named with its drive letter: file:///Z:/... is read from Z:/...
run local -o "$(windows_path "$work/local")" -l 3 --set PreventOutsideURL=0 \
  html "file:///Z:$site/index.html" || fail "the local scan failed:"$'\n'"$(cat "$work/local.log")"
same "$site" "$work/local/Z$site"
echo "ok: an HTML Scan of file:///Z:$site/index.html reads the site from the disk, byte for byte"

# Netgarner.ini is looked for beside the program: a copy of the program with a site section for
# the server's host (127.0.0.1 gives "0.1") that sets the link depth to 1 keeps to the start page.
mkdir -p "$work/beside"
cp "$program" "$work/beside/"
printf '[0.1]\r\nLevel=1\r\n' >"$work/beside/Netgarner.ini"
"$here/wine-run.sh" "$work/beside/$(basename "$program")" --profile "$(windows_path "$work/profile.conf")" \
  --no-progress -o "$(windows_path "$work/beside-download")" --set PreventOutsideURL=0 \
  html "$base/index.html" >"$work/beside.log" 2>&1 || fail "the scan with an ini file beside the program failed:"$'\n'"$(cat "$work/beside.log")"
got=$(cd "$work/beside-download" && find . -type f | sort)
[ "$got" = "./index.html" ] || fail "the Netgarner.ini beside the program did not apply; downloaded:"$'\n'"$got"
echo "ok: the Netgarner.ini beside the program applies its site section"

# Arguments beyond the ANSI code page reach the program as typed (the wide command line).
folder="$work/Ærø-Жар"
run unicode -o "$(windows_path "$folder")" images "$base/gallery/pictures/city01.png" --last 1 ||
  fail "the scan into $folder failed:"$'\n'"$(cat "$work/unicode.log")"
cmp -s "$site/gallery/pictures/city01.png" "$folder/city01.png" ||
  fail "city01.png is not in $folder; the check's folder holds:"$'\n'"$(ls "$work")"
echo "ok: a download folder named beyond the ANSI code page is used as typed"
