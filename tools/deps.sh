# Sourced by run.sh, test.sh and bench scripts: installs the Debian packages that are missing.
# Usage: ng_install_deps PACKAGE...   (nothing happens when every package is installed)
ng_base_packages="cmake ninja-build g++ pkg-config ccache curl libcurl4-openssl-dev libwxgtk3.2-dev
  libcli11-dev libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev openssl"
# The desktop program and its window tests (the plain tree only; the sanitizer trees leave the
# desktop program out): GTK's headers, the catalogue compiler, the library's own Danish texts, a
# virtual X server (xvfb-run needs xauth, which xvfb only recommends), screenshots, the clipboard,
# a D-Bus mock of logind, a window manager for the placement cases, and the icon drawer that
# makes the installed PNG icons.
ng_gui_packages="libgtk-3-dev gettext wx3.2-i18n xvfb xauth imagemagick xclip python3-dbusmock
  dbus openbox librsvg2-bin"
# What the install and package checks of test.sh run: the desktop-entry and AppStream
# validators, man and groff for the man pages, lintian and debootstrap for the package and its
# fresh Debian root, xwininfo to see the installed program's window.
ng_check_packages="desktop-file-utils appstream man-db groff-base lintian debootstrap
  debian-archive-keyring dpkg-dev file x11-utils"

ng_install_deps() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}
