#!/usr/bin/env bash
# Installs the build tree into an empty folder and checks what a desktop and a shell find there:
# every file in its GNUInstallDirs place, the desktop entry and the AppStream file valid, the man
# pages rendering without a warning, and the installed netgarner-cli running.
#   install_tree_test.sh BUILD_DIR GUI(0|1)
set -uo pipefail
build=$1 gui=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/ng-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }

id=org.netgarner.Netgarner
expected=(bin/netgarner-cli share/man/man1/netgarner-cli.1.gz share/doc/netgarner/copyright
  share/doc/netgarner/changelog.gz
  share/bash-completion/completions/netgarner-cli share/zsh/vendor-completions/_netgarner-cli)
pages=(netgarner-cli)
if [ "$gui" = 1 ]; then
  pages+=(netgarner)
  expected+=(bin/netgarner share/man/man1/netgarner.1.gz share/locale/da/LC_MESSAGES/netgarner.mo
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml
    share/icons/hicolor/scalable/apps/$id.svg)
  for size in 16 22 24 32 48 64 128 256; do
    expected+=(share/icons/hicolor/${size}x${size}/apps/$id.png)
  done
fi
for f in "${expected[@]}"; do
  [ -s "$prefix/$f" ] || fail "missing $f"
done
if [ "$gui" = 1 ]; then
  for size in 16 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    # The PNG header's width and height: two big-endian 32-bit numbers from byte 16 on.
    dims=$(od -An -tu4 --endian=big -j16 -N8 "$png" 2>/dev/null | tr -s ' ' | sed 's/^ //')
    [ "$dims" = "$size $size" ] || fail "$png is not $size x $size ($dims)"
  done
  desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
  appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate"
fi

# The man pages: groff's every warning, and man's own rendering, both silent.
for page in "${pages[@]}"; do
  gz=$prefix/share/man/man1/$page.1.gz
  [ -s "$gz" ] || continue
  warnings=$(zcat "$gz" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
  rendered=$(MANWIDTH=80 man -l "$gz" 2>"$prefix/man.err")
  [ -s "$prefix/man.err" ] && fail "man -l $page.1: $(cat "$prefix/man.err")"
  grep -q "^NAME" <<<"$rendered" || fail "man -l $page.1 shows no NAME section"
done
grep -q "^SETTINGS" <<<"$(MANWIDTH=80 man -l "$prefix/share/man/man1/netgarner-cli.1.gz" 2>/dev/null)" ||
  fail "netgarner-cli(1) has no SETTINGS section"

"$prefix/bin/netgarner-cli" --version | grep -q '^netgarner-cli ' || fail "installed netgarner-cli --version"
exit $status
