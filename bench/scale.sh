#!/usr/bin/env bash
# Eight sessions at once against one: one netgarner-cli crawls 8 generated sites on 8 loopback
# addresses (127.0.0.1 to 127.0.0.8, one port) with Threads=8, then the same with Threads=1,
# and prints the throughput ratio, the core count and the peak RSS. Twice: against nginx on
# plain loopback, then against bench/delay_server.py, which waits 10 ms before every response,
# where what counts is that the sessions' waits overlap.
#
#   bench/scale.sh [--pages P] [--images M] [--bytes B] [--runs N] [--work-dir DIR]
#                  [--delay-ms MS] [--delay-pages P] [--delay-runs N] [--only plain|delay]
#
# Defaults: sites of 2,000 pages x 10 images of 20 KB on plain loopback, median of 3 runs; with
# the delay, sites of 100 pages (one session takes about 10 ms a URL) and 1 run. Every run is
# checked: every site's manifest fetched once over one connection per session, every file saved.
# The sites and the files saved go below DIR; by default below /dev/shm when it has room for
# them, else below $TMPDIR or /tmp. Eight sessions save some 26,000 files a second, and on a disk
# the file system's journal, not the sessions, then sets the pace: a folder in memory keeps it
# out of what is measured. The table names the file system used.
set -euo pipefail
export LC_ALL=C
# shellcheck source=crawl_common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/crawl_common.sh"

pages=2000
images=10
bytes=20480
runs=3
delay_ms=10
delay_pages=100
delay_runs=1
only=""
work_dir=""
while [ $# -gt 0 ]; do
  case $1 in
    --pages) pages=$2; shift 2 ;;
    --images) images=$2; shift 2 ;;
    --bytes) bytes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --delay-ms) delay_ms=$2; shift 2 ;;
    --delay-pages) delay_pages=$2; shift 2 ;;
    --delay-runs) delay_runs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --work-dir) work_dir=$2; shift 2 ;;
    *) sed -n '8,9p' "$0" >&2; exit 2 ;;
  esac
done

hosts=8
bench_install
cli=$(bench_cli)
cores=$(nproc)
if [ -z "$work_dir" ]; then
  # One site served to all hosts and a copy per host saved, each file taking whole 4 KB pages,
  # and half as much again to spare.
  need_kb=$(((hosts + 1) * pages * (images + 1) * ((bytes + 4095) / 4096 + 1) * 4 * 3 / 2))
  free_kb=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
  if [ -n "$free_kb" ] && [ "$free_kb" -gt "$need_kb" ]; then
    work_dir=/dev/shm
  else
    work_dir=${TMPDIR:-/tmp}
  fi
fi
work=$(mktemp -d "$work_dir/netgarner-scale.XXXXXX")
work_fs=$(df -PT "$work" | awk 'NR == 2 { print $2 }')
delay_pid=""
stop_servers() {
  local i
  for i in $(seq 1 "$hosts"); do bench_nginx_stop "$work/nginx$i" 2>/dev/null || true; done
  if [ -n "$delay_pid" ]; then
    kill "$delay_pid" 2>/dev/null || true
    wait "$delay_pid" 2>/dev/null || true
    delay_pid=""
  fi
}
cleanup() {
  stop_servers
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
failed=0

# The log of the server behind host i (the delaying server keeps one log for all hosts: its
# offset is taken once, at host 1, and read once).
run_log_offset() {  # MODE HOST
  if [ "$1" = plain ]; then
    bench_log_offset "$work/nginx$2"
  elif [ "$2" -eq 1 ]; then
    stat -c %s "$work/delay.log"
  else
    echo 0
  fi
}
run_log_since() {  # MODE HOST OFFSET
  if [ "$1" = plain ]; then
    bench_log_since "$work/nginx$2" "$3"
  elif [ "$2" -eq 1 ]; then
    tail -c +"$(($3 + 1))" "$work/delay.log"
  fi
}

# measure MODE SITE_PAGES RUNS
measure() {
  local mode=$1 site_pages=$2 mode_runs=$3
  local site="$work/site-$site_pages"
  # Taken before the servers start, so that nothing else runs beside it.
  local capacity
  capacity=$(bench_cpu_capacity "$hosts")
  if [ ! -d "$site" ]; then
    python3 "$bench_root/bench/gen_site.py" "$site" --pages "$site_pages" --images "$images" \
      --bytes "$bytes" >/dev/null
  fi
  local manifest="$site/manifest.txt"
  local count
  count=$(wc -l <"$manifest")
  local site_bytes
  site_bytes=$(bench_file_bytes "$site/gallery")
  local port i
  port=$(bench_free_port)
  if [ "$mode" = plain ]; then
    # One nginx with one worker per site: in one nginx with eight workers the kernel hands the
    # eight connections to whichever workers wake first, often three to one of them, and the
    # sessions behind that worker wait on each other, not on Netgarner.
    for i in $(seq 1 "$hosts"); do
      bench_nginx_start "$work/nginx$i" 1 "127.0.0.$i:$port=$site"
    done
  else
    : >"$work/delay.log"
    python3 "$bench_root/bench/delay_server.py" "$site" "$port" --hosts "$hosts" \
      --delay-ms "$delay_ms" --log "$work/delay.log" >"$work/delay.out" 2>&1 &
    delay_pid=$!
    for i in $(seq 1 100); do
      grep -q ready "$work/delay.out" 2>/dev/null && break
      kill -0 "$delay_pid" 2>/dev/null || break
      sleep 0.05
    done
    grep -q ready "$work/delay.out" || { cat "$work/delay.out" >&2; return 1; }
  fi
  local urls=()
  for i in $(seq 1 "$hosts"); do urls+=("http://127.0.0.$i:$port/gallery/index.html"); done

  local out="$work/out" threads run
  declare -A wall=() cpu=() rss=() requests=() connections=()
  for run in $(seq 1 "$mode_runs"); do
    for threads in 8 1; do
      rm -rf "$out"
      mkdir -p "$out"
      local offsets=() code=0
      for i in $(seq 1 "$hosts"); do offsets+=("$(run_log_offset "$mode" "$i")"); done
      # Every session keeps its files in a folder of its own host (AppendSourcePath), since the
      # eight sites have the same names.
      bench_timed "$work/time" "$cli" --profile "$work/profile.conf" --ini "$work/Netgarner.ini" \
        --no-progress --quiet --global Threads="$threads" -j 1 --set UseFileSizeFilter=0 \
        --set AppendSourcePath=1 -o "$out" -l 4 html "${urls[@]}" >"$work/tool.log" 2>&1 ||
        code=$?
      : >"$work/run.log"
      for i in $(seq 1 "$hosts"); do run_log_since "$mode" "$i" "${offsets[$((i - 1))]}"; done \
        >"$work/run.log"
      local n_requests n_connections n_files n_bytes problems=""
      n_requests=$(wc -l <"$work/run.log")
      n_connections=$(awk '{ print $4, $1 }' "$work/run.log" | sort -u | wc -l)
      n_files=$(find "$out" -type f | wc -l)
      n_bytes=$(bench_file_bytes "$out")
      for i in $(seq 1 "$hosts"); do
        awk -v a="127.0.0.$i" '$4 == a && $3 == 200 { print $5 }' "$work/run.log" | sort \
          >"$work/fetched"
        local missed extra conns
        missed=$(sort -u "$work/fetched" | comm -23 "$manifest" - | wc -l)
        extra=$(comm -13 "$manifest" "$work/fetched" | wc -l)
        conns=$(awk -v a="127.0.0.$i" '$4 == a { print $1 }' "$work/run.log" | sort -u | wc -l)
        if [ "$missed" -ne 0 ] || [ "$extra" -ne 0 ] || [ "$conns" -ne 1 ]; then
          problems+=" 127.0.0.$i: $missed missed, $extra extra or repeated, $conns connections;"
        fi
      done
      if [ "$code" -ne 0 ] || [ "$n_requests" -ne $((hosts * count)) ] ||
        [ "$n_files" -ne $((hosts * count)) ] || [ "$n_bytes" -ne $((hosts * site_bytes)) ] ||
        [ -n "$problems" ]; then
        echo "CHECK FAILED: $mode, Threads=$threads, run $run: exit $code, $n_requests requests," \
          "$n_files files of $n_bytes bytes for $hosts x $count URLs;$problems" >&2
        head -5 "$work/tool.log" >&2
        failed=1
      fi
      local t_wall t_user t_sys t_rss
      read -r t_wall t_user t_sys t_rss < <(tail -n 1 "$work/time")
      wall[$threads]+="$t_wall "
      cpu[$threads]+="$(awk -v u="$t_user" -v s="$t_sys" 'BEGIN { print u + s }') "
      rss[$threads]+="$t_rss "
      requests[$threads]=$n_requests
      connections[$threads]=$n_connections
    done
  done
  stop_servers

  local total=$((hosts * count))
  echo
  if [ "$mode" = plain ]; then
    echo "Plain loopback (nginx): $hosts sites of $site_pages pages x $images images of" \
      "$bytes bytes, $total URLs; $mode_runs runs; $cores cores; files on $work_fs"
  else
    echo "With ${delay_ms} ms before every response (delay_server.py): $hosts sites of" \
      "$site_pages pages x $images images of $bytes bytes, $total URLs; $mode_runs runs;" \
      "$cores cores; files on $work_fs"
  fi
  printf '%-8s %9s %10s %9s %13s %9s %12s\n' Threads "wall s" "URLs/s" "CPU s" "peak RSS MB" \
    requests connections
  declare -A m_wall=()
  for threads in 1 8; do
    # shellcheck disable=SC2086
    m_wall[$threads]=$(bench_median ${wall[$threads]})
    local m_cpu m_rss
    # shellcheck disable=SC2086
    m_cpu=$(bench_median ${cpu[$threads]})
    # shellcheck disable=SC2086
    m_rss=$(bench_median ${rss[$threads]})
    printf '%-8s %9.2f %10.0f %9.2f %13.1f %9d %12d\n' "$threads" "${m_wall[$threads]}" \
      "$(awk -v n="$total" -v t="${m_wall[$threads]}" 'BEGIN { print (t > 0 ? n / t : 0) }')" \
      "$m_cpu" "$(awk -v k="$m_rss" 'BEGIN { print k / 1024 }')" "${requests[$threads]}" \
      "${connections[$threads]}"
  done
  local ratio target
  ratio=$(bench_ratio "${m_wall[1]}" "${m_wall[8]}")
  echo "CPU capacity for $hosts busy processes: $capacity cores ($hosts CPU-bound loops at" \
    "once against one alone, just before the runs)"
  if [ "$mode" = plain ]; then
    target=$(awk -v c="$cores" 'BEGIN { printf "%.1f", 0.8 * (c < 8 ? c : 8) }')
    echo "Throughput Threads=8 / Threads=1: $ratio (goal: at least 0.8 x min(8, $cores cores)" \
      "= $target)"
  else
    target=6
    echo "Throughput Threads=8 / Threads=1: $ratio (goal: at least 6; $cores cores)"
  fi
  if awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r >= t) }'; then
    echo "  holds"
  else
    echo "  MISSED"
  fi
}

if [ "$only" != delay ]; then measure plain "$pages" "$runs"; fi
if [ "$only" != plain ]; then measure delay "$delay_pages" "$delay_runs"; fi
exit "$failed"
