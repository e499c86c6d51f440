#!/usr/bin/env bash
# One HTML Scan of a generated gallery behind a server that waits D ms before every response
# (bench/delay_server.py, standing in for a distant server), with Connections=N, side by side
# with wget (one connection) and wget2 with its default threads and with --max-threads=N.
#
#   bench/latency.sh [--pages P] [--images M] [--bytes B] [--delays "MS..."]
#                    [--connections "N..."] [--runs R]
#
# Defaults: 100 pages with 10 images of 20 KB (1,101 URLs), delays 10 and 50 ms, N = 1 4 6 8,
# 1 run. Installs what it needs; NETGARNER_CLI names a built netgarner-cli, else a Release build
# is made in build-bench/. Every run is checked against the site's manifest as crawl.sh checks
# it: every URL fetched once, nothing else, every file saved. Each request waits D, so N
# connections need at least URLs x D / N: the table gives per tool the median wall seconds,
# that floor, their ratio, the ratio to wget2 with as many threads, the requests and TCP
# connections the server saw, how late past D the server answered on average and the mean gap
# from a response to the next request on its connection (the client's turn); then the goals.
set -euo pipefail
export LC_ALL=C
# shellcheck source=crawl_common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/crawl_common.sh"

pages=100
images=10
bytes=20480
delays="10 50"
conns="1 4 6 8"
runs=1
while [ $# -gt 0 ]; do
  case $1 in
    --pages) pages=$2; shift 2 ;;
    --images) images=$2; shift 2 ;;
    --bytes) bytes=$2; shift 2 ;;
    --delays) delays=$2; shift 2 ;;
    --connections) conns=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) sed -n '6,7p' "$0" >&2; exit 2 ;;
  esac
done

bench_install
ng_install_deps wget2
cli=$(bench_cli)
cores=$(nproc)
# wget2's own default, the figure its plain row is measured with.
wget2_threads=5
work=$(mktemp -d "${TMPDIR:-/tmp}/netgarner-latency.XXXXXX")
delay_pid=""
stop_server() {
  if [ -n "$delay_pid" ]; then
    kill "$delay_pid" 2>/dev/null || true
    wait "$delay_pid" 2>/dev/null || true
    delay_pid=""
  fi
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Rows: "netgarner:N", "wget", "wget2" (its default threads), "wget2:N".
tools=""
for n in $conns; do tools+="netgarner:$n "; done
tools+="wget wget2 "
for n in $conns; do tools+="wget2:$n "; done

# The connections a row's tool may use: the floor's divisor.
threads_of() {
  case $1 in
    wget) echo 1 ;;
    wget2) echo "$wget2_threads" ;;
    *) echo "${1#*:}" ;;
  esac
}

# run_tool TOOL URL OUT: one crawl; its exit code.
run_tool() {
  local tool=$1 url=$2 out=$3
  case $tool in
    netgarner:*)
      # A profile and an ini file of its own, so that no user setting takes part.
      bench_timed "$work/time" "$cli" --profile "$work/profile.conf" --ini "$work/Netgarner.ini" \
        --no-progress --quiet --global Threads=1 --set UseFileSizeFilter=0 \
        --set Connections="${tool#*:}" -o "$out" -l 4 html "$url" ;;
    wget)
      (cd "$out" && bench_timed "$work/time" wget -r -l 3 -np -nH -q -e robots=off "$url") ;;
    wget2 | wget2:*)
      local threads=()
      [ "$tool" = wget2 ] || threads=(--max-threads="${tool#*:}")
      (cd "$out" && bench_timed "$work/time" wget2 -r -l 3 -np -nH -q --no-robots --no-hsts \
        "${threads[@]}" "$url") ;;
  esac
}

failed=0
site="$work/site"
python3 "$bench_root/bench/gen_site.py" "$site" --pages "$pages" --images "$images" \
  --bytes "$bytes" >/dev/null
manifest="$site/manifest.txt"
count=$(wc -l <"$manifest")
site_bytes=$(bench_file_bytes "$site/gallery")
out="$work/out"

for delay in $delays; do
  port=$(bench_free_port)
  : >"$work/delay.log"
  python3 "$bench_root/bench/delay_server.py" "$site" "$port" --delay-ms "$delay" \
    --log "$work/delay.log" >"$work/delay.out" 2>&1 &
  delay_pid=$!
  for _ in $(seq 1 100); do
    grep -q ready "$work/delay.out" 2>/dev/null && break
    kill -0 "$delay_pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -q ready "$work/delay.out" || { cat "$work/delay.out" >&2; exit 1; }
  url="http://127.0.0.1:$port/gallery/index.html"

  declare -A wall=() requests=() connections=() late=() gap=()
  for run in $(seq 1 "$runs"); do
    for tool in $tools; do
      rm -rf "$out"
      mkdir -p "$out"
      offset=$(stat -c %s "$work/delay.log")
      code=0
      run_tool "$tool" "$url" "$out" >"$work/tool.log" 2>&1 || code=$?
      tail -c +"$((offset + 1))" "$work/delay.log" >"$work/run.log"
      bench_count_run "$work/run.log" "$manifest" "$out"
      # Where the time above the floor went: the server's lateness past D per response, and the
      # time from a response to the next request on its connection (the client's turn).
      read -r r_late r_gap < <(sort -k1,1n -k6,6n "$work/run.log" | awk -v d="$delay" '
        { late += $7 - $6 - d; if ($1 == c) { gap += $6 - sent; gaps++ } c = $1; sent = $7 }
        END { printf "%.2f %.2f\n", NR ? late / NR : 0, gaps ? gap / gaps : 0 }')
      if bench_run_failed "$code" "$count" "$site_bytes" "$tool, ${delay} ms, run $run"; then
        head -5 "$work/tool.log" >&2
        failed=1
      fi
      wall[$tool]+="$(tail -n 1 "$work/time" | awk '{ print $1 }') "
      requests[$tool]=$n_requests
      connections[$tool]=$n_connections
      late[$tool]=$r_late
      gap[$tool]=$r_gap
    done
  done
  stop_server

  echo
  echo "With $delay ms before every response (delay_server.py): $pages pages x $images images" \
    "of $bytes bytes, $count URLs; $runs runs each; $cores cores"
  printf '%-14s %8s %8s %10s %10s %9s %12s %8s %8s\n' tool "wall s" "floor s" "/floor" "/wget2 N" \
    requests connections "late ms" "gap ms"
  declare -A m_wall=() r_floor=() r_wget2=()
  for tool in $tools; do
    # shellcheck disable=SC2086
    m_wall[$tool]=$(bench_median ${wall[$tool]})
  done
  for tool in $tools; do
    n=$(threads_of "$tool")
    floor=$(awk -v c="$count" -v d="$delay" -v n="$n" 'BEGIN { printf "%.2f\n", c * d / 1000 / n }')
    r_floor[$tool]=$(bench_ratio "${m_wall[$tool]}" "$floor")
    # Against wget2 with as many threads, where that was measured.
    r_wget2[$tool]="-"
    case $tool in
      netgarner:* | wget)
        [ -n "${m_wall[wget2:$n]:-}" ] && r_wget2[$tool]=$(bench_ratio "${m_wall[$tool]}" "${m_wall[wget2:$n]}") ;;
    esac
    printf '%-14s %8.2f %8.2f %10s %10s %9d %12d %8.2f %8.2f\n' "$tool" "${m_wall[$tool]}" \
      "$floor" "${r_floor[$tool]}" "${r_wget2[$tool]}" "${requests[$tool]}" \
      "${connections[$tool]}" "${late[$tool]}" "${gap[$tool]}"
  done
  goal() {  # goal TEXT CONDITION
    if awk "BEGIN { exit !($2) }"; then echo "  holds: $1"; else echo "  MISSED: $1"; fi
  }
  echo "Goals:"
  for n in $conns; do
    goal "Connections=$n: wall <= 1.15 x floor (${r_floor[netgarner:$n]})" \
      "${r_floor[netgarner:$n]} <= 1.15"
    goal "Connections=$n: wall <= wget2 --max-threads=$n (${r_wget2[netgarner:$n]})" \
      "${r_wget2[netgarner:$n]} <= 1"
  done
  if [ -n "${m_wall[netgarner:6]:-}" ]; then
    r_default=$(bench_ratio "${m_wall[netgarner:6]}" "${m_wall[wget2]}")
    goal "Connections=6: wall <= 0.9 x wget2's default ($r_default)" "$r_default <= 0.9"
  fi
  goal "every manifest URL once, nothing else (checked on every run)" "$failed == 0"
  unset wall requests connections late gap m_wall r_floor r_wget2
done

exit "$failed"
