#!/usr/bin/env bash
# The Windows program as a terminal runs it: the packaged folder
# (build-windows/Lotbook) copied to a folder with Cyrillic letters in its
# path, lotbook.exe under Wine on its own X display (240 x 320), driven by
# real key events as in tests/e2e/run.sh:
#   a second start brings the first forward and ends at once
#   3   the fixed reference set (gendbf --fixture) loaded from In
#   1   a transfer: two barcodes scanned, a goods code typed by hand; an
#       unknown code scanned, with the long sound
#   5   the settings screen (it reads the clock)
#   4   unloaded: the file in Out compared byte for byte with
#       tests/e2e/expected/transfer.txt, CR LF lines and all
# The sounds and the battery are the Windows calls the program makes
# (MessageBeep, GetSystemPowerStatus), as Wine's call trace shows them.
#
#   LOTBOOK_WINE_PREFIX  the Windows libraries' folder (tools/windows/qt.sh)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
prefix="${LOTBOOK_WINE_PREFIX:-$(bash "$root/tools/windows/qt.sh" | tail -n 1)}"
package="$root/build-windows/Lotbook"
expected="$root/tests/e2e/expected"
failure="${LOTBOOK_E2E_FAILURE:-$root/build-windows/e2e-failure}"
[ -x "$package/lotbook.exe" ] || { echo "No $package/lotbook.exe: run tools/windows/build.sh" >&2; exit 1; }

HAND_MS=80 # Wine passes keys on a little later than X: room for the scanner's 50 ms
SCAN_MS=5
LOOK=0.2
TIMEOUT=30

work="$(mktemp -d)"
run="$work/Склад №1/Lotbook"
db="$run/dbLotbook.s3db"
# shellcheck source=tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"
trap cleanup EXIT
trap 'exit 130' INT TERM

export WINEPREFIX="$(dirname "$prefix")/wineprefix"
export WINEDEBUG=-all
wine_run() {
    bash "$root/tools/windows/wine.sh" "$prefix" "$@"
}
winpath() {
    printf 'Z:%s' "${1//\//\\}"
}

rm -rf "$failure"
step "laying out the run folder from the package"
mkdir -p "$(dirname "$run")" "$work/xdg"
chmod 700 "$work/xdg"
cp -r "$package" "$run"
mkdir -p "$run/LOG"
# A battery look every second, so that the run sees one.
sed 's|<BatteryCheckInterval Value="[0-9]*"/>|<BatteryCheckInterval Value="1000"/>|' \
    "$package/Settings.xml" >"$run/Settings.xml"
grep -q 'BatteryCheckInterval Value="1000"' "$run/Settings.xml" || fail "no BatteryCheckInterval in Settings.xml"

# Wine's processes share one desktop, made with the display of the first of
# them: a server left from a run on another display is ended first.
wineserver -k 2>/dev/null || true
start_x
# The Windows program has its own windows platform, whatever the X run sets.
unset QT_QPA_PLATFORM
wine_run "$root/build-windows/build/tools/gendbf.exe" "$(winpath "$run/In")" --fixture >/dev/null 2>&1 ||
    fail "gendbf.exe could not write the reference set"
[ -f "$run/In/goods.dbf" ] || fail "gendbf.exe wrote no goods.dbf"
# Wine's trace of the program's calls for the sound and the battery.
wine_run reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
    /d 'user32.MessageBeep;kernel32.GetSystemPowerStatus;user32.SetForegroundWindow;user32.AllowSetForegroundWindow' \
    /f >/dev/null 2>&1
beeps() { grep -ic "Call user32.MessageBeep($1)" "$work/lotbook.out" || true; }
called() { grep -qi "$1" "$work/lotbook.out"; }

step "starting lotbook.exe"
(cd "$run" && WINEDEBUG=trace+relay exec bash "$root/tools/windows/wine.sh" "$prefix" lotbook.exe) \
    >/dev/null 2>"$work/lotbook.out" &
app_pid=$!
wait_screen "Lotbook"
wait_for "\"Начало работы.\" in the event log" logged "Начало работы."

step "a second start brings the first forward and ends"
xdotool mousemove 0 0
second_started=$SECONDS
(cd "$run" && WINEDEBUG=trace+relay exec bash "$root/tools/windows/wine.sh" "$prefix" lotbook.exe) \
    >"$work/second.out" 2>&1 || fail "the second start ended with an error"
[ $((SECONDS - second_started)) -lt "$TIMEOUT" ] || fail "the second start took $((SECONDS - second_started)) s"
[ "$(windows | cut -f 2- | grep -c '^Lotbook$')" = 1 ] || fail "not one main menu: $(windows | cut -f 2- | tr '\n' ' ')"
# The second copy lets the first take the foreground (Windows refuses it to
# a program in the background otherwise), and the first takes it.
grep -qi "Ret  user32.AllowSetForegroundWindow(.*) retval=0*1 " "$work/second.out" ||
    fail "the second start did not let the first take the foreground"
wait_for "the first copy taking the foreground" \
    grep -qi "Ret  user32.SetForegroundWindow(.*) retval=0*1 " "$work/lotbook.out"
xdotool mousemove 120 160

step "the battery is read through GetSystemPowerStatus"
wait_for "a battery look" called "Call KERNEL32.GetSystemPowerStatus"

step "3: loading the reference files"
hand 3
wait_for "end of the load in the event log" logged "Окончание загрузки ASync"
wait_screen "lotbook"
check_sql "SELECT count(*) FROM GOODS" 7
check_sql "SELECT count(*) FROM ShtrCodes" 5
[ -z "$(ls -A "$run/In")" ] || fail "In still holds: $(ls "$run/In")"
hand Return
wait_screen "Lotbook"

step "1, \"Перемещение\", Insert, Insert: a new transfer's line entry"
hand 1
wait_screen "lotbook"
hand Down Down Return
wait_screen "Журнал документов"
hand Insert
wait_screen "Перемещение 1"
hand Insert
wait_screen "Перемещение"
lines() { echo "SELECT count(*) FROM DocsStr WHERE IdDoc=$1"; }
step "scanned: milk, then 1.25 kg of cheese by its weight barcode (a short sound each)"
scan 4607001001010
scan 2001003012500
wait_rows "$(lines 1)" 1
wait_screen "Перемещение"
hand Return
wait_rows "$(lines 1)" 2
[ "$(beeps 00000000)" -ge 2 ] || fail "no short sound for the goods found"
step "kefir by its goods code typed by hand, 3 typed by hand"
hand 1 0 0 2 Return
hand 3 Return
wait_rows "$(lines 1)" 3
wait_screen "Перемещение"
step "an unknown code: the not-found dialog and the long sound"
scan_keys n o s u c h 1 2 3 4 5
wait_screen "Ввод товара"
wait_for "the long sound" test "$(beeps 00000010)" -ge 1
hand Escape
wait_screen "Перемещение"
step "Escape, Escape: the transfer saved and left"
hand Escape
wait_screen "Перемещение 1"
hand Escape
wait_screen "Журнал документов"
check_sql "SELECT DocType, StringCnt FROM DocsHead WHERE IdDoc=1" "2|3"
hand Escape
wait_screen "Lotbook"

step "5: the settings, their date and time read from the clock (no password is set)"
hand 5
wait_screen "Настройки"
hand Escape
wait_screen "Lotbook"

step "4: unloading"
hand 4
wait_screen "lotbook"
check_sql "SELECT count(*) FROM DocsHead" 0
hand Return
wait_screen "Lotbook"
step "the unloaded file, byte for byte"
written="$(ls "$run/Out")"
[[ "$written" =~ ^pm@1-[0-9]{6}-[0-9]{6}\.txt$ ]] || fail "Out holds \"$written\", not one transfer file"
cmp "$run/Out/$written" "$expected/transfer.txt" >&2 || fail "$written differs from tests/e2e/expected/transfer.txt"
ls -A "$run/Out" | grep -q '\.part$' && fail "a temporary file was left in Out"

step "the event log is Windows-1251 with CR LF lines"
log_file="$(ls "$run"/LOG/*.txt | head -n 1)"
iconv -f WINDOWS-1251 -t UTF-8 "$log_file" >/dev/null || fail "the event log is not Windows-1251"
[ "$(grep -c $'\r$' "$log_file")" = "$(wc -l <"$log_file")" ] || fail "the event log has lines without CR LF"

echo "wine-e2e: the cycle went through in ${SECONDS}s"
echo "wine-e2e: 1 passed, 0 failed"
