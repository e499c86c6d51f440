#!/usr/bin/env bash
# The soak under load: bench/soak.cpp built with ThreadSanitizer, then with AddressSanitizer +
# UndefinedBehaviorSanitizer (desktop program off), and run in each: 16 HTML Scans at once over
# four loopback hosts, 2,000 files each, with 10 % truncated bodies, 5 % refused connections,
# 5 % stalls and 1 % failed writes, while a driver posts random user actions to the main loop.
# Each run prints its figures and fails on a lost entry, a corrupt or left-over file, a thread
# left running, or any sanitizer report.
#
#   bench/soak.sh [--tsan-only | --asan-only] [--plain] [SOAK OPTIONS...]
#
# --plain adds a run of an unsanitized build, whose peak memory is the program's own (the
# sanitizers' shadow memory inflates theirs). Options after these go to every run (see
# `soak --help`; e.g. --entries=500 for a short run). Build trees: build-soak-tsan,
# build-soak-asan and build-soak below the source tree, or $SOAK_BUILD_PREFIX-tsan and so on.
# Not part of ./test.sh.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
source tools/deps.sh
# shellcheck disable=SC2086
ng_install_deps $ng_base_packages || exit 1

kinds="thread address"
plain=0
while [ $# -gt 0 ]; do
  case $1 in
    --tsan-only) kinds="thread"; shift ;;
    --asan-only) kinds="address"; shift ;;
    --plain) plain=1; shift ;;
    *) break ;;
  esac
done
[ "$plain" -eq 1 ] && kinds="$kinds plain"

prefix=${SOAK_BUILD_PREFIX:-$PWD/build-soak}
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
failed=()
# The downloads of a run, removed even when a sanitizer ends it early.
work=$(mktemp -d "${TMPDIR:-/tmp}/netgarner-soak.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

for kind in $kinds; do
  case $kind in
    thread) dir=$prefix-tsan; sanitize=thread; label="ThreadSanitizer" ;;
    address) dir=$prefix-asan; sanitize=address; label="AddressSanitizer + UBSan" ;;
    plain) dir=$prefix; sanitize=""; label="no sanitizer" ;;
  esac
  echo "==== soak, $label ($dir)"
  if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNG_BUILD_GUI=OFF \
         -DNG_BUILD_TESTS=ON -DNG_BUILD_BENCH=ON -DNG_SANITIZE="$sanitize" >/dev/null ||
     ! cmake --build "$dir" -j "$jobs" --target soak; then
    failed+=("build $label")
    continue
  fi
  echo "\$ $dir/bench/soak --dir=$work/$kind $*"
  start=$(date +%s)
  if "$dir/bench/soak" --dir="$work/$kind" "$@"; then
    echo "==== soak, $label: passed in $(( $(date +%s) - start )) s"
  else
    echo "==== soak, $label: FAILED (exit code $?)"
    failed+=("run $label")
  fi
  rm -rf "${work:?}/$kind"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "soak failed: ${failed[*]}"
  exit 1
fi
echo "soak passed"
