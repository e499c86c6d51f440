#!/usr/bin/env bash
# A copy to read offline: Debian's python3-doc HTML tree, served by a private nginx on 127.0.0.1,
# mirrored by netgarner-cli --mirror and by wget -m -k -p -E -np, in turn; each copy is then
# judged by tools/offline_check.py.
#
#   bench/mirror.sh [--keep DIR]
#
# Installs what it needs (python3-doc too); NETGARNER_CLI names a built netgarner-cli, else a
# Release build is made in build-bench/. Prints per tool the requests nginx saw, the distinct URLs
# among them, the files saved and their bytes, the wall seconds, and from the offline check the
# relative local links, the broken local links and the links above the copy's folder. --keep DIR
# keeps both copies in DIR/netgarner and DIR/wget. Exits 1 when netgarner-cli could not run as
# asked.
set -euo pipefail
export LC_ALL=C
# shellcheck source=crawl_common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/crawl_common.sh"

keep=""
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=$2; shift 2 ;;
    *) echo "usage: $0 [--keep DIR]" >&2
       exit 2 ;;
  esac
done

bench_install
bench_python_doc
cli=$(bench_cli)
bench_work mirror

port=$(bench_free_port)
bench_nginx_start "$work/nginx" 1 "127.0.0.1:$port=$tree"
url="http://127.0.0.1:$port/index.html"

# run_tool TOOL OUT: one mirror into OUT; its exit code.
run_tool() {
  local tool=$1 out=$2
  case $tool in
    netgarner)
      # A profile and an ini file of its own, so that no user setting takes part.
      bench_timed "$work/time" "$cli" --profile "$work/profile.conf" --ini "$work/Netgarner.ini" \
        --no-progress --quiet -o "$out" --mirror html "$url" ;;
    wget)
      (cd "$out" && bench_timed "$work/time" wget -m -k -p -E -np -q -e robots=off "$url") ;;
  esac
}

tools="netgarner wget"
declare -A wall=() requests=() distinct=() files=() bytes=() codes=() relative=() broken=() \
  above=()
for tool in $tools; do
  out="$work/out-$tool"
  mkdir -p "$out"
  offset=$(bench_log_offset "$work/nginx")
  code=0
  run_tool "$tool" "$out" >"$work/$tool.log" 2>&1 || code=$?
  bench_log_since "$work/nginx" "$offset" >"$work/run-$tool.log"
  read -r t_wall _ < <(tail -n 1 "$work/time")
  wall[$tool]=$t_wall
  requests[$tool]=$(wc -l <"$work/run-$tool.log")
  distinct[$tool]=$(awk '{ print $5 }' "$work/run-$tool.log" | sort -u | wc -l)
  files[$tool]=$(find "$out" -type f | wc -l)
  bytes[$tool]=$(bench_file_bytes "$out")
  codes[$tool]=$code
  python3 "$bench_root/tools/offline_check.py" "$out" --list 5 >"$work/check-$tool.txt" || true
  relative[$tool]=$(awk -F': ' '$1 == "relative local links" { print $2 }' "$work/check-$tool.txt")
  broken[$tool]=$(awk -F': ' '$1 == "broken local links" { print $2 }' "$work/check-$tool.txt")
  above[$tool]=$(awk -F': ' '$1 == "links above the folder" { print $2 }' "$work/check-$tool.txt")
done
bench_nginx_stop "$work/nginx"

echo
echo "Tree: $tree; start $url"
echo "netgarner-cli --mirror html URL"
echo "wget -m -k -p -E -np -e robots=off URL"
printf '%-10s %9s %9s %7s %12s %8s %10s %8s %7s %s\n' tool requests distinct files bytes \
  "wall s" "relative" broken above exit
for tool in $tools; do
  printf '%-10s %9d %9d %7d %12s %8.2f %10s %8s %7s %s\n' "$tool" "${requests[$tool]}" \
    "${distinct[$tool]}" "${files[$tool]}" "${bytes[$tool]}" "${wall[$tool]}" \
    "${relative[$tool]:--}" "${broken[$tool]:--}" "${above[$tool]:--}" "${codes[$tool]}"
done
for tool in $tools; do
  if grep -qE '^(broken|above the folder): ' "$work/check-$tool.txt"; then
    echo "$tool, first faults the offline check found:"
    grep -E '^(broken|above the folder): ' "$work/check-$tool.txt" | sed 's/^/  /'
  fi
done
grep -h 'Summary:' "$work/netgarner.log" || true

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  for tool in $tools; do
    rm -rf "${keep:?}/$tool"
    cp -a "$work/out-$tool" "$keep/$tool"
  done
  echo "copies kept in $keep"
fi

# Exit 1 from netgarner-cli only means that some entry failed (a link to a missing document
# does); 2 and above mean the scan did not run as asked.
if [ "${codes[netgarner]}" -ge 2 ]; then
  echo "FAILED: netgarner-cli exited with ${codes[netgarner]}:" >&2
  head -5 "$work/netgarner.log" >&2
  exit 1
fi
