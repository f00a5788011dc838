#!/usr/bin/env bash
# Scanning in batch mode into the Release program on a real X display (its own
# Xvfb, 240 x 320): the demo reference set is loaded with the main menu's 3,
# then for each round a new transfer takes SCANS codes (two in three plain
# barcodes, every third a weight barcode of a measured goods, each its own
# weight) sent by bench_scanx as real key events, each code 1 ms after the
# previous Enter. Round 1 types 1 ms a key, round 2 5 ms a key.
#
#   bash bench/scan-display.sh [SCANS]      (500 by default)
#
# LOTBOOK_PROGRAM names another build of the program to drive (an older one,
# to compare).
# Prints bench_scanx's figures for each round; exits with 1 when any code was
# lost, split, merged or invented.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-e2e"
scans="${1:-500}"

"$root/tools/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOTBOOK_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target lotbook gendbf bench_scanx >/dev/null

work="$(mktemp -d)"
run="$work/run"
db="$run/dbLotbook.s3db"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

sql() { sqlite3 -batch -noheader -cmd '.timeout 5000' "$db" "$1"; }
top_screen() {
    local w name last=""
    for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
        name="$(xdotool getwindowname "$w" 2>/dev/null)" || continue
        [ -n "$name" ] && last="$name"
    done
    printf '%s' "$last"
}
wait_until() { # DESCRIPTION COMMAND...
    local what="$1" deadline=$((SECONDS + 60))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || { echo "scan-display: no $what" >&2; exit 1; }
        sleep 0.1
    done
}
is_top() { [[ "$(top_screen)" =~ $1 ]]; }
hand() { xdotool key --delay 120 "$@"; sleep 0.3; }

mkdir -p "$run/In" "$run/Out" "$run/LOG" "$work/xdg"
chmod 700 "$work/xdg"
cp "${LOTBOOK_PROGRAM:-$build/lotbook}" "$run/lotbook"
sqlite3 "$db" <"$root/src/data/schema.sql"
cp "$root/tools/Settings.sample.xml" "$run/Settings.xml"
"$build/tools/gendbf" "$run/In" --demo >/dev/null

Xvfb -displayfd 3 -screen 0 240x320x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
wait_until "display number from Xvfb" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/xdg"
unset WAYLAND_DISPLAY
xdotool mousemove 120 160
(cd "$run" && exec ./lotbook) >"$work/lotbook.out" 2>&1 &
pids+=($!)
wait_until "main menu" is_top '^Lotbook$'
sleep 0.5
hand 3
wait_until "end of the load" grep -q "$(printf 'Окончание загрузки' | iconv -f UTF-8 -t WINDOWS-1251)" \
    "$run"/LOG/*.txt
hand Return
wait_until "main menu" is_top '^Lotbook$'

# The codes: plain barcodes that name one goods each, and weight barcodes
# (mask 20NNNNNQQQQQ) of measured goods, with the quantity each must give.
sql "SELECT S.ShtrCode || char(9) || CASE G.IsDiv WHEN 1 THEN '0.001' ELSE '1' END
       FROM ShtrCodes S JOIN GOODS G ON G.Kod = S.Kod
      WHERE length(S.ShtrCode) = 13 AND S.ShtrCode NOT LIKE '2%'
        AND S.ShtrCode IN (SELECT ShtrCode FROM ShtrCodes GROUP BY ShtrCode
                           HAVING count(DISTINCT Kod) = 1)
      ORDER BY S.ShtrCode" >"$work/plain"
sql "SELECT Kod FROM GOODS WHERE IsElem = 1 AND IsDiv = 1 AND Kod < 100000 ORDER BY Kod" \
    >"$work/measured"
[ -s "$work/plain" ] && [ -s "$work/measured" ] || { echo "scan-display: no codes in the set" >&2; exit 1; }
mapfile -t plain <"$work/plain"
mapfile -t measured <"$work/measured"
: >"$work/codes"
for i in $(seq 1 "$scans"); do
    if [ $((i % 3)) -eq 0 ]; then
        grams=$(((i * 37) % 99999 + 1))
        kod="${measured[$((i % ${#measured[@]}))]}"
        printf '20%05d%05d0\t%s\n' "$kod" "$grams" "$(awk "BEGIN { print $grams / 1000 }")" \
            >>"$work/codes"
    else
        printf '%s\n' "${plain[$((i % ${#plain[@]}))]}" >>"$work/codes"
    fi
done

status=0
for key_ms in 1 5; do
    hand 1
    hand Down Down Return
    wait_until "the journal" is_top '^Журнал документов$'
    hand Insert
    wait_until "a new transfer" is_top '^Перемещение [0-9]+$'
    doc="$(sql "SELECT max(IdDoc) FROM DocsHead")"
    hand Insert
    wait_until "the line entry" is_top '^Перемещение$'
    sleep 0.3
    "$build/bench/bench_scanx" "$db" "$doc" "$work/codes" --key-ms "$key_ms" --gap-ms 1 ||
        status=1
    hand Escape
    hand Escape
    hand Escape
    wait_until "main menu" is_top '^Lotbook$'
done
exit "$status"
