#!/usr/bin/env bash
# The Windows build's tests under Wine, on an X server of their own (Xvfb):
# the test programs, cross-compiled, run offscreen as on Linux; then the
# packaged lotbook.exe is driven end to end by real key events
# (tests/e2e/wine.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
LOTBOOK_WINDOWS_TESTS=1 bash "$root/tools/windows/build.sh"
prefix="$(bash "$root/tools/windows/qt.sh" | tail -n 1)"
build="$root/build-windows/build"

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    WINEPREFIX="$(dirname "$prefix")/wineprefix" wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 240x320x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.out" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY

# Qt's offscreen screens on Windows find fonts only in a folder given them,
# and take its first family for the default one: a folder of DejaVu Sans
# alone, the Linux tests' default font (fontconfig's sans-serif), whatever
# else of DejaVu's this machine has (its Math TeX Gyre would come first).
mkdir "$work/fonts"
ln -s /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
    "$work/fonts/"
export WINEDEBUG=-all
# One Wine server, with Wine's own services, for the whole run and started
# here (the one the build's last Windows program left ended first): the first
# test program would start them with CTest's pipe as their output, and CTest
# would count that test running, one of its -j places, until they end after
# the last test.
export WINEPREFIX="$(dirname "$prefix")/wineprefix"
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p >/dev/null 2>&1
bash "$root/tools/windows/wine.sh" "$prefix" cmd /c exit >/dev/null 2>&1
status=0
(cd "$build" && QT_QPA_FONTDIR="Z:${work//\//\\}\\fonts" ctest --output-on-failure -j"$(nproc)") || status=$?
LOTBOOK_WINE_PREFIX="$prefix" bash "$root/tests/e2e/wine.sh" || status=$?
exit "$status"
