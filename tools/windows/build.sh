#!/usr/bin/env bash
# Cross-compiles Lotbook for Windows 10/11 (x86-64) and lays out the folder a
# terminal takes:
#   build-windows/Lotbook/                 lotbook.exe, its DLLs and Qt plugins,
#                                          dbLotbook.s3db, Settings.xml,
#                                          ServicePassword.hash, In, Out
#   build-windows/Lotbook-windows-x64.zip  the same folder, packed
# The Windows libraries are built once by tools/windows/qt.sh (its cache).
# LOTBOOK_WINDOWS_TESTS=1 builds the test programs too (tools/windows/test.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
prefix="$(bash "$root/tools/windows/qt.sh" | tail -n 1)"
out="$root/build-windows"
build="$out/build"
tests="${LOTBOOK_WINDOWS_TESTS:-0}"

# pkg-config answers for the Windows libraries only.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-x86_64.cmake" -DLOTBOOK_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tools/windows/wine-test.sh;$prefix" \
    -DLOTBOOK_TESTS=$([ "$tests" = 1 ] && echo ON || echo OFF) >/dev/null
cmake --build "$build" -j"$(nproc)"

# The folder: the program, the DLLs it loads (Qt's, SQLite's, the compiler's
# runtime) and the plugins Qt loads at run time.
app="$out/Lotbook"
rm -rf "$app"
mkdir -p "$app/In" "$app/Out" "$app/platforms" "$app/sqldrivers" "$app/styles" "$app/translations"
cp "$build/lotbook.exe" "$app/"
bash "$root/tools/windows/runtime.sh" "$prefix" "$app"
sqlite3 "$app/dbLotbook.s3db" <"$root/src/data/schema.sql"
# Settings.xml as a Windows program reads it best: CR LF lines.
sed 's/\r*$/\r/' "$root/tools/Settings.sample.xml" >"$app/Settings.xml"
# The shipped service password (see the README); the hash is the same on
# every system, so the Linux build's program could make it too.
printf 'mogu47\n' | bash "$root/tools/windows/wine.sh" "$prefix" "$app/lotbook.exe" \
    --set-service-password >/dev/null
[ -s "$app/ServicePassword.hash" ] || { echo "The service password was not set" >&2; exit 1; }

rm -f "$out/Lotbook-windows-x64.zip"
(cd "$out" && zip -qr Lotbook-windows-x64.zip Lotbook)
echo "Windows folder: $app"
echo "Package: $out/Lotbook-windows-x64.zip"
