#!/usr/bin/env bash
# Prints the folder of a fresh Debian 12 root (debootstrap --variant=minbase), made once and kept
# under ${XDG_CACHE_HOME:-~/.cache}/netgarner/. Its package lists are fetched when it is made, and
# man-db is in it, so a test in it reads man pages as a user would. Nobody writes into it
# afterwards: tools/package_check.sh lays a throw-away layer over it for each run.
#   tools/debian_root.sh        make it when missing, then print its folder
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
ng_install_deps debootstrap debian-archive-keyring >&2

cache=${XDG_CACHE_HOME:-$HOME/.cache}/netgarner
root=$cache/debian12-root
if [ -f "$root/.netgarner-complete" ]; then
  echo "$root"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "debian_root: debootstrap and chroot need root (run it with sudo)" >&2
  exit 1
fi

# The mirror is the one this machine's apt already uses for bookworm (one-line or deb822 sources).
mirror=""
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  case "$f" in
    *.sources)
      # A stanza of binary packages ("Types: deb") for the suite bookworm.
      mirror=$(awk '
        function found() { return uri != "" && types ~ / deb( |$)/ && suite ~ / bookworm( |$)/ }
        /^[[:space:]]*$/ { if (found()) { print uri; done = 1; exit } uri=""; suite=""; types="" }
        /^URIs:/ { uri=$2 }
        /^Types:/ { $1=""; types=$0 }
        /^Suites:/ { $1=""; suite=$0 }
        END { if (!done && found()) print uri }' "$f" | head -n 1) ;;
    *)
      mirror=$(awk '$1 == "deb" && $0 ~ / bookworm / {
        for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; exit } }' "$f" |
        head -n 1) ;;
  esac
  [ -n "$mirror" ] && break
done
if [ -z "$mirror" ]; then
  echo "debian_root: no bookworm mirror in /etc/apt/sources.list*" >&2
  exit 1
fi

mkdir -p "$cache"
# What an interrupted earlier attempt left, never through a mount that is still there.
umount "$root.partial/proc" 2>/dev/null || true
if grep -q " $root.partial/" /proc/mounts; then
  echo "debian_root: $root.partial still has mounts" >&2
  exit 1
fi
rm -rf --one-file-system "$root.partial"
echo "debian_root: making $root from $mirror (once)" >&2
debootstrap --variant=minbase bookworm "$root.partial" "$mirror" >&2
# Package lists and man-db, in the root itself (no proc or dev needed for these).
cleanup() {
  umount "$root.partial/proc" 2>/dev/null || true
}
trap cleanup EXIT
mount -t proc proc "$root.partial/proc"
chroot "$root.partial" apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive chroot "$root.partial" apt-get install -y -qq --no-install-recommends \
  man-db >&2
chroot "$root.partial" apt-get clean
umount "$root.partial/proc"
trap - EXIT
touch "$root.partial/.netgarner-complete"
mv "$root.partial" "$root"
echo "$root"
