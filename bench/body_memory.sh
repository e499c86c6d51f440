#!/usr/bin/env bash
# Peak memory of one netgarner-cli run fetching a 1 GiB image (and a 1 GiB page) from a private
# nginx on 127.0.0.1, against the same program fetching a 1 KB image: the body must go to its
# file as it arrives, not into memory.
#
#   bench/body_memory.sh [--mib N]
#
# The image is a sparse file (a JPEG start, then zeros); the page takes its size on disk. Installs
# what it needs; NETGARNER_CLI names a built netgarner-cli, else a Release build is made in
# build-bench/. Prints the peak RSS of each run and the growth over the small one; fails when a
# large body costs 64 MB or more over it.
set -euo pipefail
export LC_ALL=C
# shellcheck source=crawl_common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/crawl_common.sh"

mib=1024
while [ $# -gt 0 ]; do
  case $1 in
    --mib) mib=$2; shift 2 ;;
    *) echo "usage: $0 [--mib N]" >&2; exit 2 ;;
  esac
done

bench_install
cli=$(bench_cli)
bench_work body

site="$work/site"
mkdir -p "$site"
printf '\xFF\xD8\xFF\xE0' >"$site/small1.jpg"
head -c 1020 /dev/urandom >>"$site/small1.jpg"
printf '\xFF\xD8\xFF\xE0' >"$site/big1.jpg"
truncate -s "$((mib * 1048576))" "$site/big1.jpg"
# The page is blanks, not a hole: the scan stops at the first NUL, and must walk all of it.
printf '<html><body><a href="small1.jpg">s</a>' >"$site/big.html"
head -c "$((mib * 1048576 - 128))" /dev/zero | tr '\0' ' ' >>"$site/big.html"
printf '<a href="far.jpg">far</a></body></html>' >>"$site/big.html"
cp "$site/small1.jpg" "$site/far.jpg"
port=$(bench_free_port)
bench_nginx_start "$work/nginx" 1 "127.0.0.1:$port=$site"
base="http://127.0.0.1:$port"

# run NAME MODE URL: one fetch; prints "NAME wall_s peak_rss_kb files_ok".
run() {
  local name=$1 mode=$2 url=$3 out="$work/out-$1"
  rm -rf "$out"
  mkdir -p "$out"
  local extra=()
  [ "$mode" = images ] && extra=(--count 1)
  bench_timed "$work/time" "$cli" --profile "$work/profile.conf" --ini "$work/Netgarner.ini" \
    --no-progress --quiet --global Threads=1 -j 1 --set UseFileSizeFilter=0 -o "$out" -l 2 \
    "$mode" "$url" "${extra[@]}" >"$work/cli-$name.out" &
  local timer=$! pid="" anon=0 kb
  # The peak of the process's own (anonymous) memory, sampled: a mapped page also counts in the
  # peak RSS with the file's cached pages, which the kernel may take back at any time.
  while kill -0 "$timer" 2>/dev/null; do
    if [ -z "$pid" ]; then
      # The program below the timer (the background shell, then /usr/bin/time).
      local at=$timer
      while [ -n "$at" ] && [ "$(readlink "/proc/$at/exe" 2>/dev/null)" != "$cli" ]; do
        at=$(pgrep -P "$at" | head -n 1 || true)
      done
      pid=$at
    fi
    if [ -n "$pid" ]; then
      kb=$(awk '/^RssAnon:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
      [ -n "$kb" ] && [ "$kb" -gt "$anon" ] && anon=$kb
    fi
    sleep 0.02
  done
  wait "$timer" || { cat "$work/time" "$work/cli-$name.out" >&2; return 1; }
  local ok=yes file
  file=$(basename "$url")
  cmp -s "$site/$file" "$out/$file" || ok=no
  # The page's last link was followed: the whole page was scanned.
  [ "$mode" != html ] || [ -s "$out/far.jpg" ] || ok="no (far link not followed)"
  [ -z "$(find "$out" -name '.ng*' -print -quit)" ] || ok="no (temporary file left)"
  read -r wall _ _ rss <"$work/time"
  echo "$name $wall $rss $anon $ok"
}

small=$(run small images "$base/small1.jpg")
image=$(run image images "$base/big1.jpg")
page=$(run page html "$base/big.html")
read -r _ _ idle idleAnon _ <<<"$small"
mb() { awk -v a="$1" -v b="${2:-0}" 'BEGIN { printf "%.1f", (a - b) / 1024 }'; }
printf '%-6s %7s %9s %9s %10s %10s  %s\n' body "wall s" "RSS MB" "+small" "anon MB" "+small" \
  "saved whole"
failed=0
for line in "$small" "$image" "$page"; do
  read -r name wall rss anon ok <<<"$line"
  printf '%-6s %7s %9s %9s %10s %10s  %s\n' "$name" "$wall" "$(mb "$rss")" "$(mb "$rss" "$idle")" \
    "$(mb "$anon")" "$(mb "$anon" "$idleAnon")" "$ok"
  [ "$ok" = yes ] || failed=1
  # The image by its peak RSS; the page, whose file is mapped, by its own memory.
  case $name in
    image) awk -v o="$(mb "$rss" "$idle")" 'BEGIN { exit !(o >= 64) }' && failed=1 ;;
    page) awk -v o="$(mb "$anon" "$idleAnon")" 'BEGIN { exit !(o >= 64) }' && failed=1 ;;
  esac
done
echo "Goal: a ${mib} MiB body under 64 MB over the small one (image: peak RSS; page: peak" \
  "anonymous memory): $([ $failed = 0 ] && echo holds || echo FAILS)"
exit $failed
