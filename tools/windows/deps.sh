# Sourced by build.sh: the recipe of the Windows libraries, built once from Debian's source
# packages into a cache outside the clone. A change to this file names a new cache folder, so
# the libraries are rebuilt exactly when the recipe or a version changes.
ng_win_source_packages="zlib libpng1.6 curl wxwidgets3.2 googletest cpp-httplib cli11"
ng_win_triple=x86_64-w64-mingw32

# ng_win_apt ARGS...: apt-get with a private source list and private index files, so the
# machine's own apt set-up is read but never changed.
ng_win_apt() {
  local tool=$1; shift
  "$tool" -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$ng_win_apt_dir/sources.list.d" \
    -o Dir::State::Lists="$ng_win_apt_dir/lists" -o Dir::Cache="$ng_win_apt_dir/cache" \
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root "$@"
}

# The source list: every active entry of the machine's apt sources for this release, turned
# into its deb-src twin (the mirror is read from there, never written down here).
ng_win_make_source_list() {
  local codename out
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  out="$ng_win_apt_dir/sources.list.d"
  mkdir -p "$out" "$ng_win_apt_dir/lists/partial" "$ng_win_apt_dir/cache/archives/partial"
  {
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      # One stanza per blank-line-separated block; keep the deb stanzas of this release.
      awk -v rel="$codename" '
        function flush() {
          if (block != "" && types ~ /(^| )deb( |$)/ && keep) {
            sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src", block); print block "\n"
          }
          block = ""; types = ""; keep = 0
        }
        /^[ \t]*$/ { flush(); next }
        /^#/ { next }
        {
          block = block (block == "" ? "" : "\n") $0
          if ($1 == "Types:") { types = substr($0, 8) }
          if ($1 == "Suites:") {
            for (i = 2; i <= NF; i++) if ($i == rel || index($i, rel "-") == 1) keep = 1
          }
        }
        END { flush() }' "$f"
    done
  } > "$out/netgarner.sources.tmp"
  {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      awk -v rel="$codename" '$1 == "deb" {
          n = 2; if ($2 ~ /^\[/) { while ($n !~ /\]$/) n++; n++ }
          suite = $(n + 1)
          if (suite == rel || index(suite, rel "-") == 1) { $1 = "deb-src"; print }
        }' "$f"
    done
  } > "$out/netgarner.list.tmp"
  sed -i '/^$/N;/^\n$/D' "$out/netgarner.sources.tmp"
  # Replaced only when changed: a newer list asks for a new index.
  local name
  for name in netgarner.sources netgarner.list; do
    if cmp -s "$out/$name.tmp" "$out/$name"; then rm "$out/$name.tmp"; else mv "$out/$name.tmp" "$out/$name"; fi
  done
  if ! [ -s "$out/netgarner.sources" ] && ! [ -s "$out/netgarner.list" ]; then
    echo "No apt source for this release was found to make a source list from." >&2
    return 1
  fi
}

# ng_win_source_version PACKAGE: the newest version of a source package in the private index.
ng_win_source_version() {
  ng_win_apt apt-cache showsrc --only-source "$1" 2>/dev/null |
    awk '/^Version:/ { print $2 }' | sort -V | tail -1
}

# ng_win_build_deps SRC PREFIX JOBS: fetch, unpack and build every library into PREFIX.
ng_win_build_deps() {
  local src=$1 prefix=$2 jobs=$3
  local tc="$ng_win_tools/mingw-toolchain.cmake"
  mkdir -p "$src" "$prefix/include" "$prefix/lib/pkgconfig"
  (
    set -euo pipefail
    cd "$src"
    # Quiet steps: the output goes to a log, shown when the step fails.
    q() {
      "$@" > "$src/step.log" 2>&1 || { tail -40 "$src/step.log" >&2; return 1; }
    }
    local p
    for p in $ng_win_source_packages; do
      q ng_win_apt apt-get source -qq "$p=$(ng_win_source_version "$p")"
    done
    local cm=(cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tc" -DNG_WINDOWS_PREFIX="$prefix"
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF
      -Wno-dev)

    echo "== zlib"
    cd "$src"/zlib-*/
    # Debian's source leaves out zlib's own Windows makefiles: its CMake build, static part only.
    q "${cm[@]}" -S . -B _build
    q cmake --build _build -j"$jobs" --target zlibstatic
    cp _build/libzlibstatic.a "$prefix/lib/libz.a"
    cp zlib.h _build/zconf.h "$prefix/include/"

    echo "== libpng"
    cd "$src"/libpng1.6-*/
    q "${cm[@]}" -S . -B _build -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
      -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix"
    q cmake --build _build -j"$jobs"
    q cmake --install _build

    echo "== curl"
    cd "$src"/curl-*/
    q "${cm[@]}" -S . -B _build -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
      -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
      -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON -DZLIB_ROOT="$prefix" \
      -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF
    q cmake --build _build -j"$jobs"
    q cmake --install _build

    echo "== googletest"
    cd "$src"/googletest-*/
    q "${cm[@]}" -S . -B _build -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
    q cmake --build _build -j"$jobs"
    q cmake --install _build

    echo "== cpp-httplib"
    # Header-only on Windows (Debian's own binary package is the split, compiled form).
    cd "$src"/cpp-httplib-*/
    cp httplib.h "$prefix/include/"
    cat > "$prefix/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$prefix
Name: cpp-httplib
Description: HTTP server and client, header-only
Version: $(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' httplib.h)
Libs: -lws2_32 -lcrypt32
Cflags: -I\${prefix}/include
PC

    echo "== CLI11"
    cd "$src"/cli11-*/
    cp -r include/CLI "$prefix/include/"

    echo "== wxWidgets (wxMSW, static, what the program uses)"
    cd "$src"/wxwidgets3.2-*/
    q "${cm[@]}" -S . -B _build -DwxBUILD_SHARED=OFF -DwxBUILD_TOOLKIT=msw \
      -DwxBUILD_SAMPLES=OFF -DwxBUILD_TESTS=OFF -DwxBUILD_DEMOS=OFF -DwxBUILD_BENCHMARKS=OFF \
      -DwxUSE_LIBPNG=sys -DwxUSE_ZLIB=sys -DwxUSE_LIBJPEG=OFF -DwxUSE_LIBTIFF=OFF \
      -DwxUSE_EXPAT=OFF -DwxUSE_XML=OFF -DwxUSE_XRC=OFF -DwxUSE_REGEX=OFF -DwxUSE_LIBLZMA=OFF \
      -DwxUSE_WEBVIEW=OFF -DwxUSE_MEDIACTRL=OFF -DwxUSE_STC=OFF -DwxUSE_RICHTEXT=OFF \
      -DwxUSE_AUI=OFF -DwxUSE_PROPGRID=OFF -DwxUSE_RIBBON=OFF -DwxUSE_OPENGL=OFF -DwxUSE_HTML=OFF \
      -DwxUSE_DEBUGREPORT=OFF -DwxUSE_SOCKETS=OFF -DwxUSE_WEBREQUEST=OFF \
      -DwxUSE_PROTOCOL=OFF -DwxUSE_URL=OFF -DwxUSE_FS_INET=OFF -DwxUSE_SOUND=OFF \
      -DwxUSE_JOYSTICK=OFF -DwxUSE_ACTIVEX=OFF -DwxUSE_WXHTML_HELP=OFF -DZLIB_ROOT="$prefix"
    q cmake --build _build -j"$jobs"
    q cmake --install _build
  )
}
