#!/usr/bin/env bash
# An update run: the generated gallery crawled once into an empty folder, then again over that
# copy with nothing changed on the server, by Netgarner with DuplicateAction=3, by wget -N (which
# asks with If-Modified-Since) and by wget -N --no-if-modified-since (which asks with HEAD), each
# served by a private nginx on 127.0.0.1 (which answers If-Modified-Since with 304 when the time
# names the file's own) and run N times, in turn.
#
#   bench/update.sh [--pages P] [--images M] [--links K] [--runs N] [--size BYTES]
#
# Defaults: 2,000 pages with 10 images of 1 KB each; 3 runs. NETGARNER_CLI names a built
# netgarner-cli, else a Release build is made in build-bench/. Every run is checked first: the
# first one fetches every manifest URL once with 200 and saves the whole site; the second one
# leaves every file as it was (bytes and times), and Netgarner's asks for every URL once and gets
# nothing but 304. Prints per tool and run the median wall seconds, the requests, the body bytes
# nginx sent, the statuses and the manifest URLs never asked for, then the second run against
# the first and Netgarner against wget.
set -euo pipefail
export LC_ALL=C
# shellcheck source=crawl_common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/crawl_common.sh"

pages=2000
images=10
links=5
runs=3
size=1024
bench_gallery_options "$@"

bench_install
cli=$(bench_cli)
bench_work update

tools="netgarner wget wget-head"
failed=0

# run_tool TOOL URL OUT: one crawl over whatever OUT holds; its exit code.
run_tool() {
  local tool=$1 url=$2 out=$3
  case $tool in
    netgarner)
      bench_timed "$work/time" "$cli" --profile "$work/profile.conf" --ini "$work/Netgarner.ini" \
        --no-progress --quiet --global Threads=1 -j 1 --set UseFileSizeFilter=0 \
        --set DuplicateAction=3 -o "$out" -l 4 html "$url" ;;
    wget)
      (cd "$out" && bench_timed "$work/time" wget -r -N -l 3 -np -nH -q -e robots=off "$url") ;;
    wget-head)
      (cd "$out" && bench_timed "$work/time" wget -r -N --no-if-modified-since -l 3 -np -nH -q \
        -e robots=off "$url") ;;
  esac
}

# Every file's path, size and modification time, in order.
tree_state() { (cd "$1" && find . -type f -printf '%p %s %T@\n' | sort); }

bench_gallery_serve "$size"
out="$work/out"

declare -A wall=() requests=() bytes=() statuses=() missed=()
for run in $(seq 1 "$runs"); do
  for tool in $tools; do
    rm -rf "$out"
    mkdir -p "$out"
    for pass in 1 2; do
      [ "$pass" -eq 2 ] && tree_state "$out" >"$work/before"
      offset=$(bench_log_offset "$work/nginx")
      code=0
      run_tool "$tool" "$url" "$out" >"$work/tool.log" 2>&1 || code=$?
      bench_log_since "$work/nginx" "$offset" >"$work/run.log"
      n_requests=$(wc -l <"$work/run.log")
      n_bytes=$(awk '{ s += $6 } END { printf "%.0f\n", s }' "$work/run.log")
      status_list=$(awk '{ n[$3]++ } END { for (s in n) printf "%s:%d ", s, n[s] }' \
        "$work/run.log" | tr ' ' '\n' | sort | tr '\n' ' ')
      awk '{ print $5 }' "$work/run.log" | sort >"$work/fetched"
      n_missed=$(sort -u "$work/fetched" | comm -23 "$manifest" - | wc -l)
      n_extra=$(comm -13 "$manifest" "$work/fetched" | wc -l)
      expected_status=$([ "$pass" -eq 1 ] && echo 200 || echo 304)
      n_other=$(awk -v s="$expected_status" '$3 != s' "$work/run.log" | wc -l)
      n_files=$(find "$out" -type f | wc -l)
      n_tree=$(bench_file_bytes "$out")
      read -r t_wall _ < <(tail -n 1 "$work/time")
      changed=0
      if [ "$pass" -eq 2 ] && ! tree_state "$out" | cmp -s - "$work/before"; then changed=1; fi
      # wget's second runs are measured as they come: only their tree must stay as it was.
      strict=$([ "$pass" -eq 1 ] || [ "$tool" = netgarner ] && echo 1 || echo 0)
      if [ "$code" -ne 0 ] || [ "$n_files" -ne "$count" ] || [ "$n_tree" -ne "$site_bytes" ] ||
        [ "$changed" -ne 0 ] || { [ "$strict" -eq 1 ] && { [ "$n_requests" -ne "$count" ] ||
        [ "$n_missed" -ne 0 ] || [ "$n_extra" -ne 0 ] || [ "$n_other" -ne 0 ]; }; }; then
        echo "CHECK FAILED: $tool, run $run, pass $pass: exit $code, $n_requests requests for" \
          "$count URLs, $n_missed missed, $n_extra extra or repeated, $n_other not" \
          "$expected_status, $n_files files of $n_tree bytes (site: $site_bytes)," \
          "tree changed: $changed" >&2
        head -5 "$work/tool.log" >&2
        failed=1
      fi
      wall[$tool.$pass]+="$t_wall "
      requests[$tool.$pass]=$n_requests
      bytes[$tool.$pass]=$n_bytes
      statuses[$tool.$pass]=$status_list
      missed[$tool.$pass]=$n_missed
    done
  done
done
bench_nginx_stop "$work/nginx"

echo
echo "Site: $pages pages x $images images of $size bytes, $count URLs; $runs runs each"
printf '%-10s %-7s %9s %9s %12s %7s  %s\n' tool run "wall s" requests "body bytes" missed statuses
declare -A m_wall=()
for tool in $tools; do
  for pass in 1 2; do
    # shellcheck disable=SC2086
    m_wall[$tool.$pass]=$(bench_median ${wall[$tool.$pass]})
    printf '%-10s %-7s %9.2f %9d %12d %7d  %s\n' "$tool" "$([ "$pass" -eq 1 ] && echo first ||
      echo update)" "${m_wall[$tool.$pass]}" "${requests[$tool.$pass]}" \
      "${bytes[$tool.$pass]}" "${missed[$tool.$pass]}" "${statuses[$tool.$pass]}"
  done
done
for tool in $tools; do
  echo "$tool update/first: wall $(bench_ratio "${m_wall[$tool.2]}" "${m_wall[$tool.1]}")," \
    "requests $(bench_ratio "${requests[$tool.2]}" "${requests[$tool.1]}")," \
    "body bytes $(bench_ratio "${bytes[$tool.2]}" "${bytes[$tool.1]}")"
done
for tool in wget wget-head; do
  echo "Netgarner/$tool, update run: wall" \
    "$(bench_ratio "${m_wall[netgarner.2]}" "${m_wall[$tool.2]}"), requests" \
    "$(bench_ratio "${requests[netgarner.2]}" "${requests[$tool.2]}")"
done
echo "Every run checked: $([ "$failed" -eq 0 ] && echo passed || echo FAILED)"

exit "$failed"
