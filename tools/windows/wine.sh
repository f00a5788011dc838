#!/usr/bin/env bash
# Runs a Windows program of Lotbook's under Wine, in a Wine prefix of the
# project's own (WINEPREFIX, default: beside the Windows libraries' cache),
# finding the Windows Qt, SQLite and the compiler's runtime DLLs.
#   wine.sh PREFIX PROGRAM.exe [ARGUMENTS ...]
set -euo pipefail
prefix="$1"
shift
export WINEPREFIX="${WINEPREFIX:-$(dirname "$prefix")/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine hands a Windows program none of the Unix environment's QT_ variables
# (nor PATH, HOME, TEMP ...); it hands WINEQT_X on as QT_X. The test programs'
# QT_QPA_PLATFORM and QT_QPA_FONTDIR go so, unless given as WINEQT_ already.
for name in $(compgen -e); do
    case "$name" in QT_*) [ -v "WINE$name" ] || export "WINE$name=${!name}" ;; esac
done
# Wine's own search path for DLLs (Windows paths, ; between them).
export WINEPATH="Z:${prefix//\//\\}\\bin;Z:\\usr\\lib\\gcc\\x86_64-w64-mingw32\\12-posix;Z:\\usr\\x86_64-w64-mingw32\\lib"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
fi
exec wine "$@"
