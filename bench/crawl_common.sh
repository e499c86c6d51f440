# Sourced by bench/crawl.sh, bench/scale.sh and bench/realsite.sh: what they install, the
# netgarner-cli they run, a private nginx on loopback with its own config, access log and pid
# file, the reading of that log, and /usr/bin/time figures.
# shellcheck shell=bash

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=../tools/deps.sh
source "$bench_root/tools/deps.sh"

# Everything the benchmarks need, installed when missing: the build, the server, the two tools
# Netgarner is measured against, the timer, and Python for the site generator and the delay.
bench_install() {
  # shellcheck disable=SC2086
  ng_install_deps $ng_base_packages nginx wget curl time python3
}

# Prints the path of netgarner-cli: $NETGARNER_CLI when set, else a Release build of it in
# build-bench/ (configured and built here when missing or stale).
bench_cli() {
  if [ -n "${NETGARNER_CLI:-}" ]; then
    realpath "$NETGARNER_CLI"
    return
  fi
  local dir="$bench_root/build-bench"
  cmake -S "$bench_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNG_BUILD_GUI=OFF \
    -DNG_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir" --target netgarner-cli >/dev/null
  echo "$dir/src/cli/netgarner-cli"
}

# A TCP port that was free on 127.0.0.1 a moment ago.
bench_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# bench_nginx_start DIR WORKERS LISTEN_ROOT...   (LISTEN_ROOT: "127.0.0.1:8080=/srv/site")
# Starts nginx with everything under DIR: config, access log, error log, pid, temp folders.
# Nothing of the system's nginx (its config, logs, service) is read or touched.
bench_nginx_start() {
  local dir=$1 workers=$2
  shift 2
  mkdir -p "$dir/tmp"
  local servers="" pair
  for pair in "$@"; do
    servers+="  server { listen ${pair%%=*}; root ${pair#*=}; }"$'\n'
  done
  cat >"$dir/nginx.conf" <<EOF
# Only meaningful when started as root: the workers keep our identity, so they can read the
# generated site in its private temp folder.
user $(id -un) $(id -gn);
worker_processes $workers;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 1024; }
http {
  types {
    text/html html; image/jpeg jpg; image/png png; image/gif gif; image/svg+xml svg;
    text/css css; application/javascript js; text/plain txt;
  }
  default_type application/octet-stream;
  # Fields: connection, its request count, status, server address, URI, body bytes sent.
  log_format bench
    '\$connection \$connection_requests \$status \$server_addr \$request_uri \$body_bytes_sent';
  access_log $dir/access.log bench;
  sendfile on;
  tcp_nodelay on;
  # One connection must be able to carry a whole crawl, and an idle one is never closed first.
  keepalive_requests 10000000;
  keepalive_timeout 300s;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
$servers}
EOF
  : >"$dir/access.log"
  if ! nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log"; then
    cat "$dir/error.log" >&2
    return 1
  fi
  local i
  for i in $(seq 1 100); do
    [ -s "$dir/nginx.pid" ] && return 0
    sleep 0.05
  done
  echo "nginx did not start:" >&2
  cat "$dir/error.log" >&2
  return 1
}

bench_nginx_stop() {
  local dir=$1
  [ -s "$dir/nginx.pid" ] || return 0
  local pid
  pid=$(cat "$dir/nginx.pid")
  kill -QUIT "$pid" 2>/dev/null || true
  local i
  for i in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  rm -f "$dir/nginx.pid"
}

# bench_work NAME: sets work to a new private folder, removed at exit together with the nginx
# started in it (bench_nginx_start "$work/nginx" ...).
bench_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/netgarner-$1.XXXXXX")
  trap bench_work_cleanup EXIT
  trap 'exit 130' INT TERM
}
bench_work_cleanup() {
  bench_nginx_stop "$work/nginx" 2>/dev/null || true
  rm -rf "$work"
}

# Byte size of the access log: a run's lines are the ones after its starting offset.
bench_log_offset() { stat -c %s "$1/access.log"; }

# bench_log_since DIR OFFSET: the access-log lines written since OFFSET.
bench_log_since() { tail -c +"$(($2 + 1))" "$1/access.log"; }

# bench_timed TIMEFILE COMMAND...: runs the command under /usr/bin/time; the last line of TIMEFILE is
# "wall user sys maxrss_kb" (a failed command adds a line before it). Returns its exit code.
bench_timed() {
  local out=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$out" "$@"
}

# bench_cpu_capacity N: how many cores' worth of work N CPU-bound processes get done at once,
# against one alone: N where N cores are free, less where virtual cores share physical ones or
# the host is busy. Takes a few seconds.
bench_cpu_capacity() {
  local n=$1 start one all i pids=()
  local spin='BEGIN { for (i = 0; i < 2e7; i++) x += i }'
  start=$(date +%s%N)
  awk "$spin"
  one=$(($(date +%s%N) - start))
  start=$(date +%s%N)
  for i in $(seq 1 "$n"); do
    awk "$spin" &
    pids+=($!)
  done
  wait "${pids[@]}"
  all=$(($(date +%s%N) - start))
  awk -v n="$n" -v a="$one" -v b="$all" 'BEGIN { printf "%.1f\n", n * a / b }'
}

# bench_median VALUE...: the middle value (the lower middle for an even count).
bench_median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# bench_ratio A B: A / B with two decimals ("-" when B is 0).
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "-"; else printf "%.2f\n", a / b }'; }

# bench_file_bytes DIR: the bytes of all files below DIR (printed in full, never as 3.2e+09).
bench_file_bytes() {
  find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f\n", s }'
}

# bench_count_run LOG MANIFEST OUT: one run's figures from its request log (connection, request,
# status, address, path per line) and the folder it saved into: n_requests, n_connections,
# n_bad_status, n_missed, n_extra (repeats count as extra), n_files, n_bytes.
bench_count_run() {
  local log=$1 manifest=$2 out=$3
  n_requests=$(wc -l <"$log")
  n_connections=$(awk '{ print $1 }' "$log" | sort -u | wc -l)
  n_bad_status=$(awk '$3 != 200' "$log" | wc -l)
  awk '{ print $5 }' "$log" | sort >"$log.fetched"
  n_missed=$(sort -u "$log.fetched" | comm -23 "$manifest" - | wc -l)
  n_extra=$(comm -13 "$manifest" "$log.fetched" | wc -l)
  n_files=$(find "$out" -type f | wc -l)
  n_bytes=$(bench_file_bytes "$out")
}

# bench_run_failed CODE COUNT SITE_BYTES LABEL: after bench_count_run, true (and says why) when
# the run did not fetch every one of COUNT URLs once, nothing else, and save them all.
bench_run_failed() {
  local code=$1 count=$2 site_bytes=$3 label=$4
  if [ "$code" -ne 0 ] || [ "$n_requests" -ne "$count" ] || [ "$n_missed" -ne 0 ] ||
    [ "$n_extra" -ne 0 ] || [ "$n_bad_status" -ne 0 ] || [ "$n_files" -ne "$count" ] ||
    [ "$n_bytes" -ne "$site_bytes" ]; then
    echo "CHECK FAILED: $label: exit $code, $n_requests requests for $count URLs, $n_missed" \
      "missed, $n_extra extra or repeated, $n_bad_status not 200, $n_files files of $n_bytes" \
      "bytes (site: $site_bytes)" >&2
    return 0
  fi
  return 1
}

# bench_python_doc: installs python3-doc and sets tree to its HTML folder, a real site no one here
# wrote. /usr/share/doc/python3/html is a link into the versioned package's folder; nginx is given
# the real folder, and follows the links inside it (its scripts from the libjs packages).
bench_python_doc() {
  ng_install_deps python3-doc
  tree=$(realpath /usr/share/doc/python3/html)
  if [ ! -f "$tree/index.html" ]; then
    echo "$0: no index.html in $tree" >&2
    exit 1
  fi
}

# The options of the benchmarks over one generated gallery: --pages P, --images M, --links K,
# --runs N and --size BYTES set pages, images, links, runs and size (whose defaults the script
# sets first); anything else ends the script with its usage.
bench_gallery_options() {
  while [ $# -gt 0 ]; do
    case $1 in
      --pages) pages=$2; shift 2 ;;
      --images) images=$2; shift 2 ;;
      --links) links=$2; shift 2 ;;
      --runs) runs=$2; shift 2 ;;
      --size) size=$2; shift 2 ;;
      *) echo "usage: $0 [--pages P] [--images M] [--links K] [--runs N] [--size BYTES]" >&2
         exit 2 ;;
    esac
  done
}

# bench_gallery_serve BYTES: the gallery (pages, images and links as set) with images of BYTES
# generated afresh in $work/site and served by a private nginx on 127.0.0.1 from $work/nginx.
# Sets site, manifest, count (its URLs), site_bytes, port, base and url (the start page).
bench_gallery_serve() {
  site="$work/site"
  rm -rf "$site"
  python3 "$bench_root/bench/gen_site.py" "$site" --pages "$pages" --images "$images" \
    --bytes "$1" --links "$links" >/dev/null
  manifest="$site/manifest.txt"
  count=$(wc -l <"$manifest")
  site_bytes=$(bench_file_bytes "$site/gallery")
  port=$(bench_free_port)
  bench_nginx_start "$work/nginx" 1 "127.0.0.1:$port=$site"
  base="http://127.0.0.1:$port"
  url="$base/gallery/index.html"
}
