#!/usr/bin/env bash
# Installs a Debian package of Netgarner on a fresh Debian 12 root and uses it as a user would:
# apt-get takes its dependencies from Debian, netgarner-cli --version and man netgarner-cli
# work, the installed netgarner-cli crawls the sample gallery in examples/ over loopback (every
# file arrives as served), and the installed netgarner shows its window under Xvfb.
#   tools/package_check.sh PACKAGE.deb
# The root comes from tools/debian_root.sh (made once, cached); each run lays a throw-away
# overlay on it, and the downloaded .debs are kept in the cache for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "package check: mounting and chroot need root (run it with sudo)" >&2
  exit 1
fi
root_dir=$(pwd)
deb=$(realpath "$1")
source tools/deps.sh
ng_install_deps python3 xvfb xauth x11-utils >&2
base=$(tools/debian_root.sh)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/netgarner
mkdir -p "$cache/apt-archives/partial"

work=$(mktemp -d "${TMPDIR:-/tmp}/ng-package-check.XXXXXX")
mkdir -p "$work/upper" "$work/work" "$work/root"
root=$work/root
mounted=()
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  # Never a removal through a mount that is still there: /dev and the X sockets are this
  # machine's own.
  if grep -q " $work/" /proc/mounts; then
    echo "package check: $work still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mount_in() {  # mount_in TARGET MOUNT-ARGUMENTS...
  local target=$1; shift
  mount "$@" "$target"
  mounted+=("$target")
}

mount_in "$root" -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/work"
mount_in "$root/proc" -t proc proc
mount_in "$root/sys" -t sysfs sysfs
mount_in "$root/dev" --bind /dev
mount_in "$root/var/cache/apt/archives" --bind "$cache/apt-archives"
mkdir -p "$root/tmp/.X11-unix"
mount_in "$root/tmp/.X11-unix" --bind /tmp/.X11-unix
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
step() { echo "== $*" >&2; }

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
install() {
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "/tmp/$(basename "$deb")"
}
start=$(date +%s)
if ! install >"$work/apt.log" 2>&1; then
  # The cached package lists may be older than the mirror's files.
  in_root apt-get update -q >>"$work/apt.log" 2>&1
  install >>"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
fi
grep -E '^(Setting up|[0-9]+ upgraded)' "$work/apt.log" | tail -n 1 >&2
echo "(apt-get: $(($(date +%s) - start)) s)" >&2

step "netgarner-cli --version"
in_root netgarner-cli --version >&2

step "man netgarner-cli"
man_text=$(in_root env MANWIDTH=80 MANPAGER=cat man netgarner-cli 2>&1)
grep -q '^SETTINGS' <<<"$man_text" || { echo "man netgarner-cli: $man_text" >&2; exit 1; }
head -n 4 <<<"$man_text" >&2
in_root man -w netgarner >&2

step "desktop entry"
in_root test -s /usr/share/applications/org.netgarner.Netgarner.desktop
grep '^Exec=' "$root/usr/share/applications/org.netgarner.Netgarner.desktop" >&2
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/usr/share/applications/org.netgarner.Netgarner.desktop")
in_root sh -c "command -v $exec_name" >&2

step "netgarner-cli crawls the sample gallery over loopback"
# The server runs outside the root: the root shares this machine's loopback.
: >"$work/server.log"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$root_dir/examples" >>"$work/server.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 300); do
  port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the sample server named no port" >&2; exit 1; }
status=0
in_root netgarner-cli -o /tmp/download -l 3 \
  --set PreventOutsideURL=0 --set AppendSourcePath=1 --no-progress --quiet \
  html "http://127.0.0.1:$port/index.html" >&2 || status=$?
[ "$status" = 0 ] || { echo "netgarner-cli ended with $status" >&2; exit 1; }
site="$root/tmp/download/127.0.0.1$port"
missing=0
while IFS= read -r f; do
  cmp -s "$root_dir/examples/$f" "$site/$f" || { echo "not downloaded as served: $f" >&2; missing=1; }
done < <(cd "$root_dir/examples" && find . -type f -printf '%P\n')
[ "$missing" = 0 ] || exit 1
echo "($(find "$site" -type f | wc -l) files, each as served)" >&2

step "netgarner shows its window under Xvfb"
display=""
for n in $(seq 90 120); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  xwininfo -display "$display" -root >/dev/null 2>&1 && break
  sleep 0.1
done
in_root env DISPLAY="$display" NO_AT_BRIDGE=1 netgarner >"$work/gui.log" 2>&1 &
pids+=($!)
shown=""
for _ in $(seq 1 300); do
  shown=$(xwininfo -display "$display" -root -tree 2>/dev/null | grep -m 1 '"Netgarner' || true)
  [ -n "$shown" ] && break
  if ! kill -0 "${pids[-1]}" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$shown" ]; then
  echo "netgarner showed no window:" >&2
  cat "$work/gui.log" >&2
  exit 1
fi
echo "window: $(sed 's/^ *//' <<<"$shown")" >&2
echo "package check: passed" >&2
