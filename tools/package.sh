#!/usr/bin/env bash
# ./run.sh package: builds the Debian package netgarner_<version>_<arch>.deb with CPack in
# build-package/ (or in the configured build folder NG_PACKAGE_BUILD names, e.g. test.sh's), its
# dependencies worked out by dpkg-shlibdeps, then shows lintian's findings on it. Exits non-zero
# when lintian reports an error. Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
# shellcheck disable=SC2086
ng_install_deps $ng_base_packages $ng_gui_packages dpkg-dev file lintian >&2

build=${NG_PACKAGE_BUILD:-}
if [ -z "$build" ]; then
  # A tree of its own, built with Debian's flags for packages (every hardening option).
  build=build-package
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNG_BUILD_TESTS=OFF \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)" >&2
fi
cmake --build "$build" -j "${NG_JOBS:-$(nproc)}" --target ng_installed >&2
rm -f "$build"/netgarner_*.deb
(cd "$build" && cpack -G DEB >&2)
deb=$(ls "$build"/netgarner_*.deb)

echo "== $deb" >&2
dpkg-deb --field "$deb" Package Version Architecture Depends >&2
echo "== lintian" >&2
lintian --fail-on error --info "$deb" >&2 || { echo "package: lintian reports errors" >&2; exit 1; }
echo "(lintian: no errors)" >&2
echo "$deb"
