#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain tree, a clang tree that checks
# the lock annotations, then the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the threaded tests under ThreadSanitizer, then the Windows build under Wine. Exits
# non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")"
source tools/deps.sh
# shellcheck disable=SC2086
ng_install_deps $ng_base_packages $ng_gui_packages $ng_check_packages clang clang-format-14 || exit 1

jobs=$(nproc)
failed=()

step() {  # step NAME COMMAND...
  local name=$1; shift
  echo "==== $name"
  if ! "$@"; then failed+=("$name"); return 1; fi
}

configure() {  # configure DIR OPTIMISATION EXTRA_ARGS...
  # Line tables only (-g1): enough for sanitizer reports and debuggers' backtraces, and much
  # cheaper to compile than full debug information.
  local dir=$1 opt=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$opt -g1 -DNDEBUG" "$@" >/dev/null
}

step "include check" tools/check_includes.sh
step "format check" tools/check_format.sh

if step "configure build" configure build -O2 && step "build" cmake --build build -j "$jobs"; then
  step "tests" ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
  # The plain tree's Debian package, lintian on it, then the package installed and used on a
  # fresh Debian 12 root (made once and cached; a run costs some seconds).
  package() { deb=$(NG_PACKAGE_BUILD=build tools/package.sh); }
  if step "package" package; then
    step "package check" tools/package_check.sh "$deb"
  fi
fi

# clang's thread-safety analysis of the session's locks: the libraries and the command line,
# built only (no optimisation, no debug information), then the probe of faulty uses.
configure_clang() {
  CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g0 -DNDEBUG" -DNG_BUILD_GUI=OFF -DNG_BUILD_TESTS=OFF \
    -DNG_THREAD_SAFETY=ON >/dev/null
}
if step "configure clang" configure_clang && step "build clang" cmake --build build-clang -j "$jobs"; then
  step "thread-safety probe" tools/check_thread_safety.sh clang++
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if step "configure asan" configure build-asan -O1 -DNG_SANITIZE=address -DNG_BUILD_GUI=OFF &&
   step "build asan" cmake --build build-asan -j "$jobs"; then
  step "tests asan" ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
fi

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
if step "configure tsan" configure build-tsan -O1 -DNG_SANITIZE=thread -DNG_BUILD_GUI=OFF &&
   step "build tsan" cmake --build build-tsan -j "$jobs" --target threads_tests; then
  step "tests tsan" ctest --test-dir build-tsan -L threads --output-on-failure -j "$jobs" --timeout 600
fi

# The Windows leg: the same code cross-built for 64-bit Windows and run under Wine
# (tools/windows/test.sh). NG_SKIP_WINDOWS=1 leaves it out of a quick local run.
if [ "${NG_SKIP_WINDOWS:-0}" = 1 ]; then
  echo "==== windows leg: skipped (NG_SKIP_WINDOWS=1)"
else
  step "windows leg" tools/windows/test.sh
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All test runs passed."
