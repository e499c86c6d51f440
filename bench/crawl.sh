#!/usr/bin/env bash
# One HTML Scan of a generated gallery, side by side with wget crawling the same site and with
# curl fetching exactly the site's URL list over one kept-alive connection (the limit for one
# connection), each served by a private nginx on 127.0.0.1 and run three times, in turn.
#
#   bench/crawl.sh [--pages P] [--images M] [--links K] [--runs N] [--sizes "BYTES..."]
#
# Defaults: 2,000 pages with 10 images each, first of 20 KB, then of 1 KB; 3 runs. Installs
# what it needs; NETGARNER_CLI names a built netgarner-cli, else a Release build is made in
# build-bench/. Before any figure counts, every run is checked against the site's manifest:
# every URL fetched once, nothing else, every file saved. Prints per tool the median wall
# seconds, median user+sys CPU seconds, median peak RSS, the requests and TCP connections nginx
# saw, files saved and manifest URLs missed, then the ratios and the goals.
set -euo pipefail
export LC_ALL=C
# shellcheck source=crawl_common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/crawl_common.sh"

pages=2000
images=10
links=5
runs=3
sizes="20480 1024"
while [ $# -gt 0 ]; do
  case $1 in
    --pages) pages=$2; shift 2 ;;
    --images) images=$2; shift 2 ;;
    --links) links=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    *) echo "usage: $0 [--pages P] [--images M] [--links K] [--runs N] [--sizes \"BYTES...\"]" >&2
       exit 2 ;;
  esac
done

bench_install
cli=$(bench_cli)
cores=$(nproc)
bench_work crawl

tools="netgarner wget curl"
failed=0

# run_tool TOOL URL OUT: one crawl; its exit code.
run_tool() {
  local tool=$1 url=$2 out=$3
  case $tool in
    netgarner)
      # A profile and an ini file of its own, so that no user setting takes part.
      bench_timed "$work/time" "$cli" --profile "$work/profile.conf" --ini "$work/Netgarner.ini" \
        --no-progress --quiet --global Threads=1 -j 1 --set UseFileSizeFilter=0 -o "$out" -l 4 \
        html "$url" ;;
    wget)
      (cd "$out" && bench_timed "$work/time" wget -r -l 3 -np -nH -q -e robots=off "$url") ;;
    curl)
      bench_timed "$work/time" curl -s -S --create-dirs -K "$work/curl.cfg" ;;
  esac
}

for size in $sizes; do
  bench_gallery_serve "$size"
  out="$work/out"
  awk -v base="$base" -v out="$out" \
    '{ printf "url = \"%s%s\"\noutput = \"%s%s\"\n", base, $0, out, $0 }' "$manifest" \
    >"$work/curl.cfg"

  declare -A wall=() cpu=() rss=() requests=() connections=() files=() missed=()
  for run in $(seq 1 "$runs"); do
    for tool in $tools; do
      rm -rf "$out"
      mkdir -p "$out"
      offset=$(bench_log_offset "$work/nginx")
      code=0
      run_tool "$tool" "$url" "$out" >"$work/tool.log" 2>&1 || code=$?
      bench_log_since "$work/nginx" "$offset" >"$work/run.log"
      bench_count_run "$work/run.log" "$manifest" "$out"
      read -r t_wall t_user t_sys t_rss < <(tail -n 1 "$work/time")
      if bench_run_failed "$code" "$count" "$site_bytes" "$tool, ${size}-byte images, run $run"; then
        head -5 "$work/tool.log" >&2
        failed=1
      fi
      wall[$tool]+="$t_wall "
      cpu[$tool]+="$(awk -v u="$t_user" -v s="$t_sys" 'BEGIN { print u + s }') "
      rss[$tool]+="$t_rss "
      requests[$tool]=$n_requests
      connections[$tool]=$n_connections
      files[$tool]=$n_files
      missed[$tool]=$n_missed
    done
  done
  bench_nginx_stop "$work/nginx"

  echo
  echo "Site: $pages pages x $images images of $size bytes, $count URLs; $runs runs each;" \
    "$cores cores"
  printf '%-10s %9s %9s %13s %9s %12s %7s %7s\n' tool "wall s" "CPU s" "peak RSS MB" \
    requests connections files missed
  declare -A m_wall=() m_cpu=() m_rss=()
  for tool in $tools; do
    # shellcheck disable=SC2086
    m_wall[$tool]=$(bench_median ${wall[$tool]})
    # shellcheck disable=SC2086
    m_cpu[$tool]=$(bench_median ${cpu[$tool]})
    # shellcheck disable=SC2086
    m_rss[$tool]=$(bench_median ${rss[$tool]})
    printf '%-10s %9.2f %9.2f %13.1f %9d %12d %7d %7d\n' "$tool" "${m_wall[$tool]}" \
      "${m_cpu[$tool]}" "$(awk -v k="${m_rss[$tool]}" 'BEGIN { print k / 1024 }')" \
      "${requests[$tool]}" "${connections[$tool]}" "${files[$tool]}" "${missed[$tool]}"
  done
  r_wall_wget=$(bench_ratio "${m_wall[netgarner]}" "${m_wall[wget]}")
  r_wall_curl=$(bench_ratio "${m_wall[netgarner]}" "${m_wall[curl]}")
  r_cpu_wget=$(bench_ratio "${m_cpu[netgarner]}" "${m_cpu[wget]}")
  r_cpu_curl=$(bench_ratio "${m_cpu[netgarner]}" "${m_cpu[curl]}")
  r_rss_wget=$(bench_ratio "${m_rss[netgarner]}" "${m_rss[wget]}")
  echo "Netgarner/wget: wall $r_wall_wget, CPU $r_cpu_wget, peak RSS $r_rss_wget"
  echo "Netgarner/curl: wall $r_wall_curl, CPU $r_cpu_curl"
  goal() {  # goal TEXT CONDITION
    if awk "BEGIN { exit !($2) }"; then echo "  holds: $1"; else echo "  MISSED: $1"; fi
  }
  echo "Goals:"
  goal "wall <= 0.8 x wget's ($r_wall_wget)" "$r_wall_wget <= 0.8"
  goal "wall <= 1.2 x curl's ($r_wall_curl)" "$r_wall_curl <= 1.2"
  goal "CPU <= wget's ($r_cpu_wget)" "$r_cpu_wget <= 1"
  goal "one TCP connection (${connections[netgarner]})" "${connections[netgarner]} == 1"
  goal "every manifest URL once, nothing else (checked on every run)" "$failed == 0"
done

exit "$failed"
