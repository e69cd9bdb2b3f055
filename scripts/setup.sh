#!/usr/bin/env bash
# Installs everything QClient's build and tests need on a fresh Debian machine.
# Run as root; safe to run again (apt skips what is already there).
set -euo pipefail

packages=(
  # toolchain and test tools
  build-essential cmake ninja-build pkg-config git ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the runtime links
  qt6-base-dev libgl-dev libfontconfig-dev
  libssl-dev zlib1g-dev libpng-dev libjpeg-dev libgif-dev
  libhpdf-dev libjansson-dev libqrencode-dev
  cups libcups2-dev  # the print server that Windows printing hands its PDF to
  liblzma-dev libzip-dev libcurl4-openssl-dev duktape-dev libffi-dev
  # the font files text is drawn with (the slanted DejaVu faces come with the extra package)
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  # independent tools the tests check our output with
  socat sqlite3 xz-utils openssl libxml2-utils jq poppler-utils zbar-tools icoutils netpbm iproute2 qpdf
  # file, the reader of the picture formats a drawing is saved in
  file
  # the FTP and HTTP test peers (and curl, the yardstick of the transfer benchmarks)
  python3-pyftpdlib python3-openssl vsftpd curl
  libdmtx-dev dmtx-utils zxing-cpp-tools zint libespeak-ng-dev
  xvfb xauth
  # setxkbmap, for the on-screen tests under German and French keyboard layouts
  x11-xkb-utils
  # the host's compose table (dead keys and compose sequences) and the compose files
  libxkbcommon-dev libx11-data
  # the independent NMEA parser of the GPS tests
  python3-nmea2
  # the fuzz targets (scripts/fuzz.sh): clang and its libFuzzer runtime
  clang libclang-rt-14-dev
  # references of the expression tests: mathematics, time zones, escapes
  bc tzdata python3
  # sound through ALSA (the tests play into ALSA's file output)
  libasound2-dev
  # the wait cursor read back from the X server by the tests (XFixes)
  libxfixes-dev
  # the zip commands' archives checked with unzip -t and zipinfo
  unzip
  # Lua 5.4, the anchor of the executor's assignment benchmark
  lua5.4 liblua5.4-dev
  # other programs' windows on X11: the client library and its input-injection extension;
  # the host display turned through RandR
  libxcb1-dev libxcb-xtest0-dev libxcb-randr0-dev
  # Bluetooth through BlueZ: its daemon on the system bus (libdbus), the kernel's RFCOMM
  # sockets and service records (libbluetooth); the tests' private bus (dbus-daemon)
  libdbus-1-dev libbluetooth-dev dbus-daemon
  # the host's services: the idle power state blanks an X11 display (DPMS), the packet
  # log captures with libpcap, and the clipboard tests copy and paste with xclip
  libxcb-dpms0-dev libpcap-dev xclip
  # the screen saver's idle time read back by the tests (MIT-SCREEN-SAVER), the window's
  # icon read back with xprop
  libxss-dev x11-utils
  # the host locales the tests run the program under (generated below)
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# npm fetches the pinned SQLite amalgamation; some images ship it inside nodejs
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The locales the tests run the program under, to show that a host's locale changes none of
# the program's own rules (letter case, number texts): Turkish (its I), German (its decimal
# comma) and a right-to-left one. Uncommented in (or added to) /etc/locale.gen, and made
# only when one of them is missing.
wanted_locales=(tr_TR.UTF-8 de_DE.UTF-8 he_IL.UTF-8)
generate=0
for name in "${wanted_locales[@]}"; do
  if ! grep -qxF "$name UTF-8" /etc/locale.gen 2>/dev/null; then
    sed -i "s/^#[[:space:]]*${name//./\\.} UTF-8\$/$name UTF-8/" /etc/locale.gen 2>/dev/null || true
    grep -qxF "$name UTF-8" /etc/locale.gen 2>/dev/null || echo "$name UTF-8" >>/etc/locale.gen
  fi
  locale -a 2>/dev/null | grep -qixF "${name%.UTF-8}.utf8" || generate=1
done
if ((generate)); then
  locale-gen >/dev/null
fi
