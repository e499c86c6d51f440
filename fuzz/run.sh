#!/usr/bin/env bash
# Fuzzes the targets of fuzz/ with libFuzzer, two at a time ($NG_FUZZ_PARALLEL), for SECONDS each.
#   fuzz/run.sh SECONDS [TARGET...]     (default: every fuzz/<name>_fuzz.cpp)
# Installs clang-14 and libclang-rt-14-dev when missing and builds the fuzz tree (build-fuzz, or
# $NG_FUZZ_BUILD) with clang, ASan and UBSan. Each target fuzzes in fuzz/out/<name>/ (git-ignored)
# from its committed corpus, with $NG_FUZZ_WORKERS (2) processes. Afterwards the inputs that add
# new edges, up to 4 KB each, are merged into fuzz/corpus/<name>/, and every crash, leak or
# time-out input is copied there as a regression (the corpus replay in ./test.sh then fails until
# it is mended). Exits non-zero when any target found something.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift

source tools/deps.sh
# shellcheck disable=SC2086
ng_install_deps $ng_base_packages clang-14 libclang-rt-14-dev || exit 1

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
  done
fi

build=${NG_FUZZ_BUILD:-build-fuzz}
[[ $build = /* ]] || build=$root/$build
workers=${NG_FUZZ_WORKERS:-2}
parallel=${NG_FUZZ_PARALLEL:-2}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNG_BUILD_FUZZ=ON -DNG_SANITIZE=address -DNG_BUILD_TESTS=OFF -DNG_BUILD_GUI=OFF >/dev/null || exit 1
cmake --build "$build" --target "${targets[@]/%/_fuzz}" || exit 1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

fuzz_one() {  # fuzz_one NAME: fuzzes, then merges and keeps what was found
  local name=$1
  local exe=$build/fuzz/${name}_fuzz
  local out=$root/fuzz/out/$name
  local corpus=$root/fuzz/corpus/$name
  local artifacts=$root/fuzz/out/$name-artifacts
  rm -rf "$artifacts"
  mkdir -p "$out" "$artifacts" "$corpus"
  local dict=()
  local word
  word=$(sed -n 's|^// fuzz-dict: *||p' "fuzz/${name}_fuzz.cpp" | head -1)
  [ -n "$word" ] && [ -f "fuzz/dict/$word.dict" ] && dict=("-dict=$root/fuzz/dict/$word.dict")
  if [ ! -x "$exe" ]; then
    echo "$name: no fuzzer at $exe" >&2
    return 1
  fi
  local started=$SECONDS
  (cd "$out" && "$exe" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
     -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
     -artifact_prefix="$artifacts/" "${dict[@]}" "$out" "$corpus" >"$root/fuzz/out/$name.log" 2>&1)
  local ran=$((SECONDS - started))
  # A fuzzer that could not start, or broke off, ends early; that is not a run of SECONDS.
  if [ $((ran * 10)) -lt $((seconds * 9)) ]; then
    echo "$name: the fuzzer stopped after ${ran}s of ${seconds}s (see fuzz/out/$name.log)" >&2
    return 1
  fi
  # Sparingly: only inputs of up to 4 KB that reach code the committed corpus does not (new
  # edges; hit counts are not counted as new).
  local small=$root/fuzz/out/$name-small
  rm -rf "$small" && mkdir -p "$small"
  find "$out" -maxdepth 1 -type f -size -4097c -exec cp {} "$small"/ \;
  "$exe" -merge=1 -use_counters=0 "$corpus" "$small" >>"$root/fuzz/out/$name.log" 2>&1
  rm -rf "$small"
  local found=0
  local f
  for f in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*; do
    [ -f "$f" ] || continue
    cp "$f" "$corpus"/
    found=$((found + 1))
  done
  local units
  units=$(ls "$corpus" | wc -l)
  # The fork mode's last progress line: "#RUNS: cov: ... exec/s RATE ...".
  local runs
  runs=$(grep -E '^#[0-9]+: cov' "$root/fuzz/out/$name.log" | tail -1 |
    sed -E 's/^#([0-9]+):.* exec\/s ([0-9]+).*/\1 runs, \2 exec\/s/')
  echo "$name: ${ran}s, $found finding(s), ${runs:-runs unknown}, corpus $units inputs ($(du -sk "$corpus" | cut -f1) KB)"
  [ "$found" -eq 0 ]
}

status=0
i=0
while [ $i -lt ${#targets[@]} ]; do
  pids=()
  for name in "${targets[@]:$i:$parallel}"; do
    fuzz_one "$name" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
  i=$((i + parallel))
done
[ $status -eq 0 ] && echo "No findings." || echo "Findings were kept in fuzz/corpus/ (see fuzz/out/*.log)."
exit $status
