# What the end-to-end runs share: observing the program on its X display
# (windows, the database, the event log), failing a step with its evidence,
# and typing as an operator and a scanner do. The caller sets work, run, db,
# failure, HAND_MS, SCAN_MS, LOOK and TIMEOUT, and app_pid once it starts the program.
# shellcheck shell=bash

xvfb_pid=""
app_pid=""
current="setting up"

cleanup() {
    local pid
    for pid in "$app_pid" "$xvfb_pid"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # The Wine run's server and the programs it still keeps.
    if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
    rm -rf "$work"
}

# ---------------------------------------------------------------------------
# Observing the program

# Visible top-level windows, bottom to top, as "id<TAB>name". Qt gives a window
# without a title an empty WM_NAME and the program's name as _NET_WM_NAME:
# every window is listed, and getwindowname tells its name.
windows() {
    local w name
    for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
        name="$(xdotool getwindowname "$w" 2>/dev/null)" || continue
        [ -n "$name" ] && printf '%s\t%s\n' "$w" "$name"
    done
    return 0
}

# The title of the topmost screen. Message boxes and popup menus have no title
# of their own and carry the program's name, "lotbook" (the main menu is
# "Lotbook").
top_screen() {
    windows | tail -n 1 | cut -f 2-
}

sql() {
    sqlite3 -batch -noheader -cmd '.timeout 5000' "$db" "$1"
}

# The event log of the day, in UTF-8.
event_log() {
    local f
    for f in "$run"/LOG/*.txt; do
        [ -f "$f" ] && iconv -f WINDOWS-1251 -t UTF-8 "$f"
    done
    return 0
}

save_failure() {
    rm -rf "$failure"
    mkdir -p "$failure"
    if [ -f "$work/Xvfb_screen0" ]; then
        cp "$work/Xvfb_screen0" "$failure/screen.xwd"
        convert "xwd:$failure/screen.xwd" "png:$failure/screen.png" 2>/dev/null ||
            rm -f "$failure/screen.png"
    fi
    [ -n "${DISPLAY:-}" ] && windows >"$failure/windows.txt" 2>&1
    event_log >"$failure/event-log.txt"
    cp "$work"/*.out "$failure/" 2>/dev/null || true
    cp -r "$run" "$failure/run" 2>/dev/null || true
    rm -rf "$failure/run/lotbook" "$failure"/run/*.exe "$failure"/run/*.dll "$failure"/run/platforms \
        "$failure"/run/sqldrivers "$failure"/run/styles "$failure"/run/translations
}

fail() {
    echo "e2e: FAILED at step: $current" >&2
    echo "e2e: $1" >&2
    save_failure || true
    echo "e2e: screenshot (screen.xwd, screen.png), event log, program output and run folder in $failure" >&2
    echo "e2e: 0 passed, 1 failed"
    exit 1
}

step() {
    current="$1"
    echo "e2e: $current"
}

# wait_for DESCRIPTION COMMAND...: until COMMAND succeeds, or the step fails.
wait_for() {
    local what="$1"
    shift
    local deadline=$((SECONDS + TIMEOUT))
    until "$@" >/dev/null 2>&1; do
        if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then
            fail "the program ended while waiting for $what"
        fi
        if [ -n "$xvfb_pid" ] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
            fail "the X server ended while waiting for $what"
        fi
        [ "$SECONDS" -lt "$deadline" ] || fail "no $what within ${TIMEOUT}s (top screen: \"$(top_screen)\")"
        sleep 0.1
    done
}

is_top() { [ "$(top_screen)" = "$1" ]; }
sql_is() { [ "$(sql "$1")" = "$2" ]; }
logged() { event_log | grep -qF -- "$1"; }

# The screen NAME comes on top. Keys typed at once reach it: a key sent
# while the window system still focuses the window below goes to the screen
# on top.
wait_screen() {
    wait_for "screen \"$1\" on top" is_top "$1"
}

wait_rows() { # QUERY EXPECTED
    wait_for "\"$2\" from: $1" sql_is "$1" "$2"
}

# check QUERY EXPECTED: the database holds it now.
check_sql() {
    local got
    got="$(sql "$1")"
    [ "$got" = "$2" ] || fail "$1: expected \"$2\", got \"$got\""
}

# ---------------------------------------------------------------------------
# Typing. No window manager runs: the keys go to the screen under the pointer,
# which stays in the middle of the display, where every screen lies.

# Keys pressed by hand, X key names (digits, Return, Escape, Down, F4...).
hand() {
    xdotool key --delay "$HAND_MS" "$@"
    sleep "$((HAND_MS / 1000)).$(printf '%03d' $((HAND_MS % 1000)))"
}

# A barcode as the scanner types it.
scan() {
    # shellcheck disable=SC2046
    xdotool key --delay "$SCAN_MS" $(printf '%s' "$1" | sed 's/./& /g') Return
}

# A label with letters and signs, given as X key names: capitals come with
# Shift, the group separator as ctrl+bracketright, as a keyboard-wedge
# scanner sends them.
scan_keys() {
    xdotool key --delay "$SCAN_MS" "$@" Return
}

# Starts an X server of 240 x 320 (its screen kept as a file in $work for a
# failure's screenshot) and points DISPLAY at it, the pointer in the middle.
start_x() {
    step "starting the X server"
    Xvfb -displayfd 3 -screen 0 240x320x24 -fbdir "$work" -nolisten tcp \
        3>"$work/display" >"$work/xvfb.out" 2>&1 &
    xvfb_pid=$!
    wait_for "display number from Xvfb" test -s "$work/display"
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/xdg"
    # The display number comes as the server starts; a busy machine may take a
    # moment more before a client can connect.
    wait_for "the X server to take connections" xdotool getdisplaygeometry
    xdotool mousemove 120 160
}
