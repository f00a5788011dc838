#!/usr/bin/env bash
# Installs the Debian packages that the Windows build and its tests under
# Wine need, when any of them is missing.
set -euo pipefail
# mingw-w64 with posix threads: the compiler and its runtime DLLs.
# wine, wine64: the Windows programs run here. libwine-dev: the tablet
# headers that Debian's Qt source leaves out. dpkg-dev: unpacking the
# sources. tcl: SQLite's generator of its one-file source. zip: the package.
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          wine wine64 libwine-dev dpkg-dev debian-archive-keyring tcl xz-utils zip
          xvfb xdotool x11-utils fonts-dejavu-core)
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
