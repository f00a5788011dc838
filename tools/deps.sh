#!/usr/bin/env bash
# Installs the Debian packages that Lotbook needs to build, run and test,
# when any of them is missing.
set -euo pipefail
# qt6-translations-l10n: Qt's own texts (buttons, menus) in Russian.
# clang-format: the format check of the sources. libx11-dev: the display's bell.
# qt6-base-private-dev: the key routing past modal windows (Qt's window-system event queue).
# ninja-build: the builds' scheduler (keeps both cores busy, starts at once).
# lld: the linker of the many test programs (several times faster than ld).
# libxtst-dev: the scanner benchmark on a real display (bench/scan-display.sh).
# Other packages may be named as arguments: then only those are looked at.
packages=(cmake g++ make ninja-build lld pkg-config clang-format qt6-base-dev qt6-translations-l10n libqt6sql6-sqlite
          libshp-dev shapelib libsqlite3-dev sqlite3 fonts-dejavu-core xvfb xdotool
          libx11-dev libxtst-dev qt6-base-private-dev)
[ $# -gt 0 ] && packages=("$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
