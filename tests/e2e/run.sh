#!/usr/bin/env bash
# The terminal's whole cycle through the program on a real X display (its own
# Xvfb, 240 x 320), driven from outside by real key events: keys typed by hand
# (60 ms apart, beyond the scanner's pause), barcodes as a scanner types them
# (a burst, 5 ms a key, ended by Enter).
#
#   ↓   the arrows move the focus and Enter runs the focused command (no
#       window manager runs: the program makes its screens active itself)
#   3   load the fixed reference set (gendbf --fixture) from In
#   1   a transfer: two barcodes scanned, one goods code typed by hand
#   1   a receipt from supplier 7: the supplier picked with F4 and the arrows,
#       the invoice number typed, a line by the supplier's own code, one
#       by barcode and one by a GS1-128 carton label (letters, Ctrl+])
#   5   the settings screen behind the password of Settings.xml, then behind
#       the service password
#   4   unload: the files in Out are compared byte for byte with
#       tests/e2e/expected, and no document is left in the database
#   1   a new transfer taking 40 scans back to back (1 ms after each Enter),
#       then scans into the goods-not-found dialog, the goods choice, a
#       message and a question: each is refused and changes nothing
#
# Every step waits for what it must bring about (a screen on top, rows in the
# database, a line in the event log) and the script stops at the first that
# does not come, naming it and keeping a screenshot, the event log, the
# program's output and the run folder in $LOTBOOK_E2E_FAILURE (default
# build-e2e/e2e-failure).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# The program under test: the Release build of build-e2e, or the build tree
# named by LOTBOOK_E2E_BUILD (tools/test.sh passes the one its tests use).
build="${LOTBOOK_E2E_BUILD:-$root/build-e2e}"
expected="$root/tests/e2e/expected"
failure="${LOTBOOK_E2E_FAILURE:-$build/e2e-failure}"

HAND_MS=60    # between keys typed by hand: the scanner's timer (50 ms) runs out
SCAN_MS=5     # between the keys of a scanned code
LOOK=0.1      # time for a refused code to show a wrong effect, if it had one
TIMEOUT=15    # seconds for any one step

if [ -z "${LOTBOOK_E2E_BUILD:-}" ]; then
    "$root/tools/deps.sh"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOTBOOK_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target lotbook gendbf

work="$(mktemp -d)"
run="$work/run"
db="$run/dbLotbook.s3db"
# shellcheck source=tests/e2e/lib.sh
source "$root/tests/e2e/lib.sh"
trap cleanup EXIT
trap 'exit 130' INT TERM
# ---------------------------------------------------------------------------
# The run folder: database, settings with a password, the service password,
# the fixed reference set in In.

rm -rf "$failure"
step "laying out the run folder"
mkdir -p "$run/In" "$run/Out" "$run/LOG" "$work/xdg"
chmod 700 "$work/xdg"
cp "$build/lotbook" "$run/lotbook"
sqlite3 "$db" <"$root/src/data/schema.sql"
sed 's|<Password Value=""/>|<Password Value="2580"/>|' "$root/tools/Settings.sample.xml" \
    >"$run/Settings.xml"
grep -q '<Password Value="2580"/>' "$run/Settings.xml" || fail "no Password element to set in Settings.sample.xml"
grep -q '<EditButtonHotKey Value="40"/>' "$run/Settings.xml" || fail "Settings.sample.xml lost EditButtonHotKey 40"
printf 'mogu47\n' | "$run/lotbook" --set-service-password
"$build/tools/gendbf" "$run/In" --fixture >/dev/null

start_x

started="$(date +%y%m%d%H%M%S)"
step "starting the program"
(cd "$run" && exec ./lotbook) >"$work/lotbook.out" 2>&1 &
app_pid=$!
wait_screen "Lotbook"
wait_for "\"Начало работы.\" in the event log" logged "Начало работы."
step "the arrows: Down four times from the first command, Enter: the settings' password prompt"
hand Down Down Down Down Return
wait_screen "Введите пароль"
step "Escape leaves the prompt"
hand Escape
wait_screen "Lotbook"

# ---------------------------------------------------------------------------
step "3: loading the reference files"
hand 3
wait_for "end of the load in the event log" logged "Окончание загрузки ASync"
wait_screen "lotbook"
# The tables hold the files' records, with the placeholder goods and the
# "no supplier" row; the loaded files are gone from In.
check_sql "SELECT count(*) FROM GOODS" 7
check_sql "SELECT count(*) FROM ShtrCodes" 5
check_sql "SELECT count(*) FROM TovKodPost" 3
check_sql "SELECT count(*) FROM Postav" 3
check_sql "SELECT count(*) FROM Zakazi" 4
[ -z "$(ls -A "$run/In")" ] || fail "In still holds: $(ls "$run/In")"
step "Enter closes the load summary"
hand Return
wait_screen "Lotbook"

# ---------------------------------------------------------------------------
step "1: the kinds of documents"
hand 1
wait_screen "lotbook"
step "\"Перемещение\": its journal"
hand Down Down Return
wait_screen "Журнал документов"
step "Insert: a new transfer"
hand Insert
wait_screen "Перемещение 1"
step "Insert: the transfer's line entry"
hand Insert
wait_screen "Перемещение"

lines() { echo "SELECT count(*) FROM DocsStr WHERE IdDoc=$1"; }
step "scanned: milk; scanned next: 1.25 kg of cheese by its weight barcode, taking the milk"
scan 4607001001010
scan 2001003012500
wait_rows "$(lines 1)" 1
wait_screen "Перемещение"
step "Enter takes the cheese"
hand Return
wait_rows "$(lines 1)" 2
wait_screen "Перемещение"
step "kefir by its goods code typed by hand, 3 typed by hand"
hand 1 0 0 2 Return
hand 3 Return
wait_rows "$(lines 1)" 3
wait_screen "Перемещение"
step "Escape: no more lines"
hand Escape
wait_screen "Перемещение 1"
step "Escape saves the transfer and leaves it"
hand Escape
wait_screen "Журнал документов"
check_sql "SELECT DocType, StringCnt, ifnull(Comment, '') FROM DocsHead WHERE IdDoc=1" "2|3|"
step "Escape leaves the journal"
hand Escape
wait_screen "Lotbook"

# ---------------------------------------------------------------------------
step "1, \"Приход\": the journal of receipts"
hand 1
wait_screen "lotbook"
hand Down Return
wait_screen "Журнал документов"
step "Insert: a new receipt, starting at its supplier"
hand Insert
wait_screen "Приход 2"
step "F4: the suppliers"
hand F4
wait_screen "Поставщики"
step "two rows down past \"no supplier\" and ИП Петров: ООО Молзавод"
hand Down Down Return
wait_screen "Приход 2"
step "the invoice number 15 (its field has the focus), then 1 on the lines: the line entry"
hand 1 5 Return
hand 1
wait_screen "Приход"

step "the supplier's code 55: kefir, 4 of the 6 ordered on invoice line 1, OK by the terminal's Enter"
hand 5 5 Return
hand 4 Return
hand 1 Return
hand Return # the order's price stays
hand Return # no expiry date
hand Odiaeresis # the terminal's key 214 on the OK button
wait_rows "$(lines 2)" 1
wait_screen "Приход"
step "scanned: milk, the 10 ordered on invoice line 2, OK by Enter"
scan 4607001001027
hand Return
hand 2 Return
hand Return
hand Return
hand Return
wait_rows "$(lines 2)" 2
wait_screen "Приход"
step "a GS1-128 carton label of kefir (AIM ]C1, expiry 12.2030 day 00, lot Ab-7, Ctrl+], count 1): the label's 1 and date on invoice line 3"
# ]C1 (01)04607001001041 (17)301200 (10)Ab-7 GS (37)2
scan_keys bracketright C 1 0 1 0 4 6 0 7 0 0 1 0 0 1 0 4 1 1 7 3 0 1 2 0 0 1 0 A b minus 7 \
    ctrl+bracketright 3 7 1
wait_for "the label in the event log" logged \
    "Код GS1: GTIN 04607001001041, годен до 31.12.2030, количество 1, партия Ab-7: товар 1002"
hand Return # the label's count stays
hand 3 Return
hand Return # the order's price stays
hand Return # the label's expiry date stays
hand Return
wait_rows "$(lines 2)" 3
wait_screen "Приход"
check_sql "SELECT Tov, FindKey, Kvo, NumStrPrih, date(DateReal) FROM DocsStr WHERE IdDoc=2 AND NumStrPrih=3" \
    "1002|04607001001041|1.0|3|2030-12-31"
step "Escape: no more lines"
hand Escape
wait_screen "Приход 2"
step "Escape saves the receipt and leaves it"
hand Escape
wait_screen "Журнал документов"
check_sql "SELECT DocType, StringCnt, Comment, IdObj1 FROM DocsHead WHERE IdDoc=2" "1|3|15|7"
# What came in counts against the supplier's orders.
check_sql "SELECT group_concat(TovKod || ':' || KvoPrih, ' ') FROM
             (SELECT TovKod, KvoPrih FROM Zakazi WHERE PostKod=7 ORDER BY TovKod)" \
    "1001:10.0 1002:5.0 1003:0.0"
step "Escape leaves the journal"
hand Escape
wait_screen "Lotbook"

# ---------------------------------------------------------------------------
step "5: the password prompt"
hand 5
wait_screen "Введите пароль"
step "the password of Settings.xml opens the settings"
hand 2 5 8 0 Return
wait_screen "Настройки"
step "Escape leaves the settings"
hand Escape
wait_screen "Lotbook"
step "5 again: the service password opens the settings too"
hand 5
wait_screen "Введите пароль"
hand m o g u 4 7 Return
wait_screen "Настройки"
hand Escape
wait_screen "Lotbook"

# ---------------------------------------------------------------------------
step "4: unloading"
hand 4
wait_screen "lotbook"
check_sql "SELECT count(*) FROM DocsHead" 0
check_sql "SELECT count(*) FROM DocsStr" 0
finished="$(date +%y%m%d%H%M%S)"
step "Enter closes the unloading message"
hand Return
wait_screen "Lotbook"

step "the unloaded files"
# Each document's file carries its date and time, ddMMyy-hhmmss: within this run.
in_run() {
    local s="$1" at
    at="${s:4:2}${s:2:2}${s:0:2}${s:7:6}"
    [ "$at" -ge "$started" ] && [ "$at" -le "$finished" ]
}
declare -A wanted=(
    ['pm@1-([0-9]{6}-[0-9]{6})\.txt']=transfer.txt
    ['pr@7-15-([0-9]{6}-[0-9]{6})\.txt']=receipt-lines.txt
    ['ZP@7-15\.txt']=receipt-supplier.txt
)
written=()
while IFS= read -r f; do written+=("$f"); done < <(ls "$run/Out")
[ "${#written[@]}" -eq "${#wanted[@]}" ] || fail "Out holds ${written[*]:-nothing}, not ${#wanted[@]} files"
for pattern in "${!wanted[@]}"; do
    match=""
    for f in "${written[@]}"; do
        [[ "$f" =~ ^$pattern$ ]] || continue
        match="$f"
        if [ -n "${BASH_REMATCH[1]:-}" ]; then
            in_run "${BASH_REMATCH[1]}" || fail "$f: time stamp outside the run ($started..$finished)"
        fi
    done
    [ -n "$match" ] || fail "no file like $pattern in Out: ${written[*]}"
    cmp "$run/Out/$match" "$expected/${wanted[$pattern]}" >&2 ||
        fail "$match differs from tests/e2e/expected/${wanted[$pattern]}"
done

# ---------------------------------------------------------------------------
# Scans as a scanner in batch mode sends them, and into windows that take none.

is_top_like() { [[ "$(top_screen)" =~ $1 ]]; }

step "1, \"Перемещение\", Insert, Insert: a new transfer's line entry"
hand 1
wait_screen "lotbook"
hand Down Down Return
wait_screen "Журнал документов"
hand Insert
wait_for "a new transfer on top" is_top_like '^Перемещение [0-9]+$'
doc="$(sql "SELECT max(IdDoc) FROM DocsHead")"
hand Insert
wait_screen "Перемещение"

# 40 codes: barcodes of milk and kefir, and weight barcodes of cheese, each
# weight its own; the first 20 at 1 ms a key, the rest at 5 ms a key, each
# code 1 ms after the previous Enter, in one go.
burst_args=()
want=""
for i in $(seq 1 40); do
    case $((i % 4)) in
    0) code=4607001001010 kvo=1.0 ;;
    1) code=4607001001041 kvo=1.0 ;;
    2) code=4607001001027 kvo=1.0 ;;
    3)
        grams=$((i * 10))
        code="2001003$(printf '%05d' "$grams")0"
        kvo="$(awk "BEGIN { printf \"%g\", $grams / 1000 }")"
        case "$kvo" in *.*) ;; *) kvo="$kvo.0" ;; esac
        ;;
    esac
    delay=1
    [ "$i" -gt 20 ] && delay=5
    # shellcheck disable=SC2046
    burst_args+=(key --delay "$delay" $(printf '%s' "$code" | sed 's/./& /g') Return sleep 0.001)
    want="$want $code:$kvo"
done
want="${want# }"
step "40 scans back to back: 39 lines written, the last one waiting in the entry"
xdotool "${burst_args[@]}"
wait_rows "$(lines "$doc")" 39
step "Enter takes the last one: 40 lines, in the order scanned, with their weights"
hand Return
wait_rows "$(lines "$doc")" 40
check_sql "SELECT group_concat(FindKey || ':' || Kvo, ' ') FROM
             (SELECT FindKey, Kvo FROM DocsStr WHERE IdDoc=$doc ORDER BY NumStr)" "$want"
wait_screen "Перемещение"

refused() { logged "Код $1 не принят"; }
step "an unknown code: the goods-not-found dialog"
scan_keys n o s u c h 1 2 3 4 5
wait_screen "Ввод товара"
step "a weight barcode (its 2 and 3 would choose) scanned into the dialog is refused whole"
scan 2001003012500
wait_for "the refusal in the event log" refused 2001003012500
sleep "$LOOK"
is_top "Ввод товара" || fail "the not-found dialog did not stay: \"$(top_screen)\" on top"
check_sql "$(lines "$doc")" 40
step "Escape leaves the dialog"
hand Escape
wait_screen "Перемещение"

step "a barcode of two goods: the goods choice"
scan 4607001001058
wait_screen "Выбор товара"
step "a scan into the choice is refused and chooses nothing"
scan 4607001001010
wait_for "the refusal in the event log" refused 4607001001010
sleep "$LOOK"
is_top "Выбор товара" || fail "the goods choice did not stay: \"$(top_screen)\" on top"
step "Escape leaves the choice, with no \"not found\" after it"
hand Escape
wait_screen "Перемещение"
check_sql "$(lines "$doc")" 40

step "OK without goods: \"Заполните форму\""
hand Right Right Return
wait_screen "lotbook"
step "a scan into the message is refused: the message stays"
scan 4607001001041
wait_for "the refusal in the event log" refused 4607001001041
sleep "$LOOK"
is_top "lotbook" || fail "the message did not stay: \"$(top_screen)\" on top"
step "Enter by hand closes it"
hand Return
wait_screen "Перемещение"
check_sql "$(lines "$doc")" 40

step "Escape: the transfer; 2: the question before the line is deleted"
hand Escape
wait_for "the transfer on top" is_top_like '^Перемещение [0-9]+$'
hand 2
wait_screen "lotbook"
step "a scan into the question is refused: it is not answered"
scan 4607001001027
wait_for "the refusal in the event log" refused 4607001001027
sleep "$LOOK"
is_top "lotbook" || fail "the question did not stay: \"$(top_screen)\" on top"
check_sql "$(lines "$doc")" 40
step "Escape by hand answers No"
hand Escape
wait_for "the transfer on top" is_top_like '^Перемещение [0-9]+$'
check_sql "$(lines "$doc")" 40

echo "e2e: the cycle went through in ${SECONDS}s"
echo "e2e: 1 passed, 0 failed"
