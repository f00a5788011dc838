#!/usr/bin/env bash
# Copies into FOLDER what a Windows program of Lotbook's needs beside it: the
# Qt plugins it loads at run time, Qt's Russian texts, and every DLL that the
# program and those plugins import (followed through the DLLs' own imports)
# that is not part of Windows itself.
#   runtime.sh PREFIX FOLDER [PROGRAM.exe ...]   (default: FOLDER/*.exe)
set -euo pipefail
prefix="$1"
folder="$2"
shift 2
search=("$prefix/bin" /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

mkdir -p "$folder/platforms" "$folder/sqldrivers" "$folder/styles" "$folder/translations"
cp "$prefix/plugins/platforms/qwindows.dll" "$prefix/plugins/platforms/qoffscreen.dll" "$folder/platforms/"
cp "$prefix/plugins/sqldrivers/qsqlite.dll" "$folder/sqldrivers/"
cp "$prefix"/plugins/styles/*.dll "$folder/styles/"
cp "$prefix/translations/qtbase_ru.qm" "$folder/translations/"
# Qt finds its plugins and texts beside the program, not beside its own
# libraries' install folder.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$folder/qt.conf"

pending=("$@")
[ ${#pending[@]} -gt 0 ] || pending=("$folder"/*.exe)
pending+=("$folder"/platforms/*.dll "$folder"/sqldrivers/*.dll "$folder"/styles/*.dll)
declare -A seen=()
while [ ${#pending[@]} -gt 0 ]; do
    file="${pending[0]}"
    pending=("${pending[@]:1}")
    while read -r dll; do
        key="${dll,,}"
        [ -n "${seen[$key]:-}" ] && continue
        seen[$key]=1
        for dir in "${search[@]}"; do
            found="$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null)"
            if [ -n "$found" ]; then
                cp "$found" "$folder/"
                pending+=("$folder/$(basename "$found")")
                break
            fi
        done
        # Not found: a DLL of Windows itself (kernel32, user32 ...).
    done < <(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
# Symbols are of no use on a terminal: the folder is half the size without.
find "$folder" -maxdepth 2 \( -iname '*.dll' -o -iname '*.exe' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
