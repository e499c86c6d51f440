#!/usr/bin/env bash
# Cross-builds netgarner.exe, netgarner-cli.exe and the tests for 64-bit Windows into
# build-windows/. The libraries (wxMSW, libcurl with Schannel, zlib, libpng, GoogleTest, and the
# headers of cpp-httplib and CLI11) are built once from Debian's source packages and kept in
# ${XDG_CACHE_HOME:-~/.cache}/netgarner-windows-deps/<versions>/.
# Usage: tools/windows/build.sh [--deps-only]
set -euo pipefail
ng_win_tools=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$ng_win_tools/../.." && pwd)
cd "$root"
source tools/deps.sh
source "$ng_win_tools/deps.sh"

# The cross compiler, Wine, and what the checks under Wine drive the programs with.
ng_win_packages="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  binutils-mingw-w64-x86-64 wine wine64 cmake ninja-build dpkg-dev make xvfb xauth ccache
  xdotool x11-utils xclip imagemagick python3 gettext"
# shellcheck disable=SC2086
ng_install_deps $ng_win_packages

jobs=${NG_WINDOWS_JOBS:-$(nproc)}
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/netgarner-windows-deps"
ng_win_apt_dir="$cache_root/apt"
mkdir -p "$cache_root"

# Only one build of the libraries at a time (two clones may share the cache).
exec 9>"$cache_root/.lock"
flock 9

# The index is read again when the source list changed or a day has passed, so that a version
# the mirror no longer has is never asked for.
ng_win_make_source_list
stamp="$ng_win_apt_dir/lists/.updated"
if ! [ -e "$stamp" ] || [ -n "$(find "$ng_win_apt_dir/sources.list.d" -type f -newer "$stamp")" ] ||
   [ -n "$(find "$stamp" -mmin +1440)" ]; then
  echo "Reading the source package index" >&2
  ng_win_apt apt-get update -qq
  touch "$stamp"
fi

versions="gcc$(${ng_win_triple}-gcc-posix -dumpfullversion)"
for p in $ng_win_source_packages; do
  v=$(ng_win_source_version "$p")
  [ -n "$v" ] || { echo "No source package $p in the index." >&2; exit 1; }
  versions+="_$p-$v"
done
recipe=$(cat "$ng_win_tools/deps.sh" "$ng_win_tools/mingw-toolchain.cmake" | sha256sum | cut -c1-10)
deps="$cache_root/${versions//[:~+]/.}_r$recipe"
prefix="$deps/prefix"
if ! [ -e "$deps/.complete" ]; then
  echo "Building the Windows libraries into $deps (once)" >&2
  rm -rf "$deps"
  start=$SECONDS
  ng_win_build_deps "$deps/src" "$prefix" "$jobs"
  rm -rf "$deps/src"
  echo "$((SECONDS - start))" > "$deps/build-seconds"
  touch "$deps/.complete"
  echo "Windows libraries built in $((SECONDS - start)) s" >&2
fi
flock -u 9
[ "${1:-}" = "--deps-only" ] && exit 0

# The project itself; a tree configured against other libraries starts afresh.
if [ -f build-windows/CMakeCache.txt ] &&
   ! grep -qxF "NG_WINDOWS_PREFIX:UNINITIALIZED=$prefix" build-windows/CMakeCache.txt; then
  rm -rf build-windows/CMakeCache.txt build-windows/CMakeFiles
fi
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_SYSROOT_DIR=""
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ng_win_tools/mingw-toolchain.cmake" \
  -DNG_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g0 -DNDEBUG" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$ng_win_tools/wine-run.sh"
cmake --build build-windows -j "$jobs"
