#!/usr/bin/env bash
# Builds, once, the Windows (x86-64) libraries that Lotbook needs, from
# Debian's own sources of the versions this machine's Linux build uses:
#   Qt      qt6-base, the host's version: Core, Gui, Widgets, Sql with the
#           SQLite driver, Xml, Network (local sockets), Test, and the windows
#           and offscreen platform plugins
#   SQLite  sqlite3, the host's version, as sqlite3.dll (the program and Qt's
#           driver share it: the program works on the driver's handle)
#   shapelib  dbfopen.c as GDAL's source carries it (Debian serves no source
#           of shapelib itself) with its file hooks (shapelib-hooks.c beside
#           this script), as a static library
# into $LOTBOOK_WINDOWS_CACHE (default: $XDG_CACHE_HOME or ~/.cache, then
# lotbook-windows). A second run finds the result and does nothing. Prints
# the folder's path on its last line.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/tools/deps.sh"
bash "$root/tools/windows/deps.sh"

cache="${LOTBOOK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lotbook-windows}"
qt_version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
sqlite_version="$(dpkg-query -W -f='${source:Version}' libsqlite3-dev)"
# GDAL is not on the host: its version is the one of this Debian release.
gdal_version="3.6.2+dfsg-1"
key="qt6-base=$qt_version sqlite3=$sqlite_version gdal=$gdal_version"
prefix="$cache/prefix-${qt_version//[^A-Za-z0-9.]/_}"
if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$key" ]; then
    echo "$prefix"
    exit 0
fi

start=$(date +%s)
# A run stopped part-way (a failure, the machine's time limit) goes on where
# it stopped when it is run again for the same versions.
work="$cache/work"
if [ "$(cat "$work/.key" 2>/dev/null)" != "$key" ]; then
    rm -rf "$work" "$prefix"
    mkdir -p "$work"
    echo "$key" >"$work/.key"
fi
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src" "$prefix"

# The sources, through an apt configuration of this script's own: the
# system's sources and lists stay as they are.
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
{
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main"
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main"
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main"
} >"$work/apt/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
             -o APT::Sandbox::User=root)
if [ ! -d "$work/src/qt" ] || [ ! -d "$work/src/sqlite" ]; then
    rm -rf "$work/src/qt" "$work/src/sqlite"
    apt-get "${apt_options[@]}" -qq update
    (cd "$work/src" && apt-get "${apt_options[@]}" -qq source --download-only \
        "qt6-base=$qt_version" "sqlite3=$sqlite_version" "gdal=$gdal_version")
    # Unpacked with Debian's patches, as the host's libraries were built.
    (cd "$work/src" && dpkg-source --no-check -x qt6-base_*.dsc qt >/dev/null &&
        dpkg-source --no-check -x sqlite3_*.dsc sqlite >/dev/null)
fi

jobs="$(nproc)"
cc=x86_64-w64-mingw32-gcc-posix
mkdir -p "$prefix/bin" "$prefix/lib" "$prefix/include"

# SQLite: the amalgamation, made by the source's own generator on this
# machine, compiled as a DLL with the options Debian builds its library with
# that change what a statement may do or how it behaves.
[ -f "$work/src/sqlite/sqlite3.c" ] ||
    (cd "$work/src/sqlite" && ./configure --disable-tcl >/dev/null && make -s -j"$jobs" sqlite3.c sqlite3.h >/dev/null)
[ -f "$prefix/bin/sqlite3.dll" ] || "$cc" -O2 -shared -o "$prefix/bin/sqlite3.dll" "$work/src/sqlite/sqlite3.c" \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY=1 \
    -DSQLITE_SECURE_DELETE=1 -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25 \
    -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_MAX_VARIABLE_NUMBER=250000 \
    -DSQLITE_API='__declspec(dllexport)' \
    -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a" -static-libgcc
cp "$work/src/sqlite/sqlite3.h" "$work/src/sqlite/sqlite3ext.h" "$prefix/include/"

# shapelib's dBase reader and writer from GDAL's copy.
[ -d "$(echo "$work"/src/gdal-*/ogr)" ] ||
    (cd "$work/src" && tar xf gdal_*.orig.tar.xz --wildcards '*/ogr/ogrsf_frmts/shape/*')
shape="$(echo "$work"/src/gdal-*/ogr/ogrsf_frmts/shape)"
for f in "$shape/dbfopen.c" "$root/tools/windows/shapelib-hooks.c"; do
    "$cc" -O2 -Wall -c "$f" -I"$shape" -o "$work/$(basename "$f" .c).o"
done
x86_64-w64-mingw32-ar rcs "$prefix/lib/libshp.a" "$work/dbfopen.o" "$work/shapelib-hooks.o"
cp "$shape/shapefil.h" "$prefix/include/"
[ -f "$shape/shapefil_private.h" ] && cp "$shape/shapefil_private.h" "$prefix/include/"
mkdir -p "$prefix/lib/pkgconfig"
for pc in shapelib:shp sqlite3:sqlite3; do
    cat >"$prefix/lib/pkgconfig/${pc%%:*}.pc" <<EOF
prefix=$prefix
Name: ${pc%%:*}
Description: ${pc%%:*} for Windows
Version: 0
Libs: -L\${prefix}/lib -l${pc##*:}
Cflags: -I\${prefix}/include
EOF
done

# Qt. Debian's source lacks the tablet headers of the windows plugin: Wine's
# development headers carry the same public interface, in Wine's own macros
# (wintab-prelude.h beside this script defines them).
qtsrc="$work/src/qt"
mkdir -p "$qtsrc/src/3rdparty/wintab"
cat "$root/tools/windows/wintab-prelude.h" /usr/include/wine/wine/windows/wintab.h \
    >"$qtsrc/src/3rdparty/wintab/wintab.h"
cp /usr/include/wine/wine/windows/pktdef.h "$qtsrc/src/3rdparty/wintab/"
# Qt 6.4's windows plugin reaches for its OpenGL context under "dynamicgl"
# alone, which stays on when OpenGL is off.
sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$qtsrc/src/plugins/platforms/windows/qwindowswindow.cpp"
[ -f "$work/qt-build/build.ninja" ] || cmake -S "$qtsrc" -B "$work/qt-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows-x86_64.cmake" -DLOTBOOK_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DBUILD_SHARED_LIBS=ON \
    -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF \
    -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON \
    -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.dll.a" \
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF \
    >"$work/qt-configure.log" 2>&1 || { tail -40 "$work/qt-configure.log"; exit 1; }
cmake --build "$work/qt-build" -j"$jobs" >"$work/qt-build.log" 2>&1 || { tail -60 "$work/qt-build.log"; exit 1; }
cmake --install "$work/qt-build" >/dev/null
# Qt's Russian texts (buttons of the message boxes) from the host's package.
mkdir -p "$prefix/translations"
cp /usr/share/qt6/translations/qtbase_ru.qm "$prefix/translations/"

rm -rf "$work"
echo "$key" >"$prefix/.built"
echo "Windows libraries built in $(($(date +%s) - start)) s" >&2
echo "$prefix"
