#!/usr/bin/env bash
# What the session journal costs: the generated gallery of 1 KB images crawled with the journal
# (the default) and without it (KeepJournal=0), served by a private nginx on 127.0.0.1 and run N
# times each, in turn.
#
#   bench/journal.sh [--pages P] [--images M] [--links K] [--runs N] [--size BYTES]
#
# Defaults: 2,000 pages with 10 images of 1 KB each; 5 runs. NETGARNER_CLI names a built
# netgarner-cli, else a Release build is made in build-bench/. Every run is checked first: every
# manifest URL fetched once, nothing else, the whole site saved; a journal run leaves one journal
# in its state folder, a run without leaves none. Prints per mode the median wall seconds, CPU
# seconds and peak RSS, the journal's size, then the ratio and the goals (at most 10 % slower,
# peak memory within 5 MB).
set -euo pipefail
export LC_ALL=C
# shellcheck source=crawl_common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/crawl_common.sh"

pages=2000
images=10
links=5
runs=5
size=1024
bench_gallery_options "$@"

bench_install
cli=$(bench_cli)
cores=$(nproc)
bench_work journal

modes="journal none"
failed=0

# run_mode MODE URL OUT STATE: one crawl, its journal (if any) under STATE; its exit code.
run_mode() {
  local mode=$1 url=$2 out=$3 state=$4 keep=1
  [ "$mode" = none ] && keep=0
  XDG_STATE_HOME=$state bench_timed "$work/time" "$cli" --profile "$work/profile.conf" \
    --ini "$work/Netgarner.ini" --no-progress --quiet --global Threads=1 -j 1 \
    --set UseFileSizeFilter=0 --set KeepJournal=$keep -o "$out" -l 4 html "$url"
}

bench_gallery_serve "$size"
out="$work/out"
state="$work/state"

declare -A wall=() cpu=() rss=() journal_bytes=()
for run in $(seq 1 "$runs"); do
  for mode in $modes; do
    rm -rf "$out" "$state"
    mkdir -p "$out" "$state"
    offset=$(bench_log_offset "$work/nginx")
    code=0
    run_mode "$mode" "$url" "$out" "$state" >"$work/tool.log" 2>&1 || code=$?
    bench_log_since "$work/nginx" "$offset" >"$work/run.log"
    bench_count_run "$work/run.log" "$manifest" "$out"
    read -r t_wall t_user t_sys t_rss < <(tail -n 1 "$work/time")
    n_journals=$(find "$state" -type f | wc -l)
    want_journals=$([ "$mode" = journal ] && echo 1 || echo 0)
    if bench_run_failed "$code" "$count" "$site_bytes" "$mode, run $run"; then
      head -5 "$work/tool.log" >&2
      failed=1
    elif [ "$n_journals" -ne "$want_journals" ]; then
      echo "CHECK FAILED: $mode, run $run: $n_journals journals written" >&2
      failed=1
    fi
    wall[$mode]+="$t_wall "
    cpu[$mode]+="$(awk -v u="$t_user" -v s="$t_sys" 'BEGIN { print u + s }') "
    rss[$mode]+="$t_rss "
    journal_bytes[$mode]=$(bench_file_bytes "$state")
  done
done
bench_nginx_stop "$work/nginx"

echo
echo "Site: $pages pages x $images images of $size bytes, $count URLs; $runs runs each;" \
  "$cores cores"
printf '%-10s %9s %9s %13s %14s\n' journal "wall s" "CPU s" "peak RSS MB" "journal bytes"
declare -A m_wall=() m_cpu=() m_rss=()
for mode in $modes; do
  # shellcheck disable=SC2086
  m_wall[$mode]=$(bench_median ${wall[$mode]})
  # shellcheck disable=SC2086
  m_cpu[$mode]=$(bench_median ${cpu[$mode]})
  # shellcheck disable=SC2086
  m_rss[$mode]=$(bench_median ${rss[$mode]})
  printf '%-10s %9.2f %9.2f %13.1f %14d\n' "$([ "$mode" = journal ] && echo on || echo off)" \
    "${m_wall[$mode]}" "${m_cpu[$mode]}" \
    "$(awk -v k="${m_rss[$mode]}" 'BEGIN { print k / 1024 }')" "${journal_bytes[$mode]}"
done
r_wall=$(bench_ratio "${m_wall[journal]}" "${m_wall[none]}")
r_cpu=$(bench_ratio "${m_cpu[journal]}" "${m_cpu[none]}")
d_rss=$(awk -v a="${m_rss[journal]}" -v b="${m_rss[none]}" 'BEGIN { printf "%+.1f\n", (a - b) / 1024 }')
echo "Journal on/off: wall $r_wall, CPU $r_cpu, peak RSS $d_rss MB"
goal() {  # goal TEXT CONDITION
  if awk "BEGIN { exit !($2) }"; then echo "  holds: $1"; else echo "  MISSED: $1"; fi
}
echo "Goals:"
goal "wall <= 1.10 x without the journal ($r_wall)" "$r_wall <= 1.10"
goal "peak RSS within 5 MB of without ($d_rss MB)" "$d_rss <= 5 && $d_rss >= -5"
goal "every manifest URL once, nothing else, one journal or none (checked on every run)" \
  "$failed == 0"

exit "$failed"
