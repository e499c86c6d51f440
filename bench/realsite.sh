#!/usr/bin/env bash
# A real documentation tree instead of a generated one: Debian's python3-doc HTML (some 1,000
# files, 530 of them pages, linked to each other with '#fragments', and a link to a document that
# is not there), served by a private nginx on 127.0.0.1 and crawled by netgarner-cli and by
# wget, in turn.
#
#   bench/realsite.sh [--level N] [--runs N]
#
# Installs what it needs (python3-doc too); NETGARNER_CLI names a built netgarner-cli, else a
# Release build is made in build-bench/. Prints per tool the requests nginx saw, the distinct
# URLs among them, the responses that were not 200, the bytes sent and the files saved (of the
# last run), and the median wall seconds. Exits 1 when Netgarner's requests exceed its distinct
# URLs by more than 2 % (each document should be fetched once), or when it could not run at all.
set -euo pipefail
export LC_ALL=C
# shellcheck source=crawl_common.sh source-path=SCRIPTDIR
source "$(dirname "$0")/crawl_common.sh"

level=4
runs=1
while [ $# -gt 0 ]; do
  case $1 in
    --level) level=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: $0 [--level N] [--runs N]" >&2
       exit 2 ;;
  esac
done
if ! [[ $level =~ ^[0-9]+$ ]] || [ "$level" -lt 2 ] || ! [[ $runs =~ ^[0-9]+$ ]] ||
  [ "$runs" -lt 1 ]; then
  echo "$0: --level takes 2 or more, --runs 1 or more" >&2
  exit 2
fi

bench_install
bench_python_doc
cli=$(bench_cli)
bench_work realsite

tree_files=$(find -L "$tree" -type f | wc -l)
tree_bytes=$(find -L "$tree" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f\n", s }')
port=$(bench_free_port)
bench_nginx_start "$work/nginx" 1 "127.0.0.1:$port=$tree"
url="http://127.0.0.1:$port/index.html"

extensions="jpg;gif;png;css;js;svg"
# wget's depth counts the links followed from the start page, Netgarner's level the pages down to
# and including it (the start page is level 1): Netgarner's level N is wget's -l N-1. wget is
# held to the same kinds of file: Netgarner's page extensions and the file extensions above.
wget_level=$((level - 1))
wget_accept="htm,html,shtml,cgi,asp,aspx,jsp,sj,page,pl,php,php3,ph3,cfm,com,${extensions//;/,}"

# run_tool TOOL OUT: one crawl into OUT; its exit code.
run_tool() {
  local tool=$1 out=$2
  case $tool in
    netgarner)
      # A profile and an ini file of its own, so that no user setting takes part.
      bench_timed "$work/time" "$cli" --profile "$work/profile.conf" --ini "$work/Netgarner.ini" \
        --no-progress -o "$out" -l "$level" --set PreventOutsideURL=0 --set UseFileSizeFilter=0 \
        --set "FileExtensions=$extensions" html "$url" ;;
    wget)
      (cd "$out" && bench_timed "$work/time" wget -r -l "$wget_level" -np -nH -q -e robots=off \
        -A "$wget_accept" "$url") ;;
  esac
}

tools="netgarner wget"
declare -A wall=() requests=() distinct=() not_ok=() sent=() files=() codes=()
for _ in $(seq 1 "$runs"); do
  for tool in $tools; do
    out="$work/out-$tool"
    rm -rf "$out"
    mkdir -p "$out"
    offset=$(bench_log_offset "$work/nginx")
    code=0
    run_tool "$tool" "$out" >"$work/$tool.log" 2>&1 || code=$?
    bench_log_since "$work/nginx" "$offset" >"$work/run-$tool.log"
    read -r t_wall _ < <(tail -n 1 "$work/time")
    wall[$tool]+="$t_wall "
    requests[$tool]=$(wc -l <"$work/run-$tool.log")
    distinct[$tool]=$(awk '{ print $5 }' "$work/run-$tool.log" | sort -u | wc -l)
    not_ok[$tool]=$(awk '$3 != 200' "$work/run-$tool.log" | wc -l)
    sent[$tool]=$(awk '{ s += $6 } END { printf "%.0f\n", s }' "$work/run-$tool.log")
    files[$tool]=$(find "$out" -type f | wc -l)
    codes[$tool]+="$code "
  done
done
bench_nginx_stop "$work/nginx"

echo
echo "Tree: $tree, $tree_files files of $tree_bytes bytes; start $url; $runs run(s) each"
echo "netgarner-cli -l $level --set PreventOutsideURL=0 --set UseFileSizeFilter=0" \
  "--set \"FileExtensions=$extensions\" html URL"
echo "wget -r -l $wget_level -np -nH -e robots=off -A $wget_accept URL"
printf '%-10s %9s %9s %8s %14s %7s %8s %s\n' tool requests distinct "not 200" "bytes sent" files \
  "wall s" "exit"
for tool in $tools; do
  # shellcheck disable=SC2086
  printf '%-10s %9d %9d %8d %14s %7d %8.2f %s\n' "$tool" "${requests[$tool]}" \
    "${distinct[$tool]}" "${not_ok[$tool]}" "${sent[$tool]}" "${files[$tool]}" \
    "$(bench_median ${wall[$tool]})" "${codes[$tool]% }"
done
grep -h 'Summary:' "$work/netgarner.log" || true

# Exit 1 only means that some entry failed (a link to a missing document does); 2 and above mean
# the scan did not run as asked.
failed=0
for code in ${codes[netgarner]}; do
  if [ "$code" -ge 2 ]; then
    echo "FAILED: netgarner-cli exited with $code:" >&2
    head -5 "$work/netgarner.log" >&2
    failed=1
  fi
done
n=${requests[netgarner]}
d=${distinct[netgarner]}
ratio=$(bench_ratio "$n" "$d")
if [ "$d" -eq 0 ] || awk -v n="$n" -v d="$d" 'BEGIN { exit !(n > 1.02 * d) }'; then
  echo "FAILED: Netgarner made $n requests for $d distinct URLs ($ratio per URL, at most 1.02" \
    "allowed). The most repeated:" >&2
  awk '{ print $5 }' "$work/run-netgarner.log" | sort | uniq -c | sort -k1,1nr -k2 | head -5 >&2
  failed=1
else
  echo "holds: $n requests for $d distinct URLs ($ratio per URL, at most 1.02)"
fi
exit "$failed"
