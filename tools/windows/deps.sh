#!/usr/bin/env bash
# Installs the Debian packages that the Windows build and its tests under
# Wine need, when any of them is missing.
set -euo pipefail
# mingw-w64 with posix threads: the compiler and its runtime DLLs.
# wine, wine64: the Windows programs run here. libwine-dev: the tablet
# headers that Debian's Qt source leaves out. dpkg-dev: unpacking the
# sources. tcl: SQLite's generator of its one-file source. zip: the package.
bash "$(dirname "${BASH_SOURCE[0]}")/../deps.sh" \
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    wine wine64 libwine-dev dpkg-dev debian-archive-keyring tcl xz-utils zip \
    xvfb xdotool x11-utils fonts-dejavu-core
