#!/usr/bin/env bash
# Pulls the battery at every moment of a line save, a load and an unloading:
# each runs once through the program's own code on a small run folder with
# its file-system calls recorded (recorder.c), then every state a power cut
# could leave at each call is rebuilt and checked as the program would find
# it at its next start (rebuild.py, driver.cpp). Prints per scenario its
# crash points, the states tried and the failures; ends with
# "N passed, M failed" (scenarios) and fails when any scenario did.
#
#   bash tests/powercut/run.sh [BUILD_DIR]
#
# LOTBOOK_POWERCUT_BUILD   a build tree to use as it is (its driver and
#                          recorder are built there when missing); else
#                          BUILD_DIR, by default build-powercut, is
#                          configured and built.
# LOTBOOK_POWERCUT_WORK    where the run folders and states go (default: a
#                          new folder in /dev/shm when it has room, else in
#                          $TMPDIR); kept when a scenario fails.
# LOTBOOK_POWERCUT_SYNCHRONOUS
#                          a database sync level (OFF, NORMAL, FULL) set on
#                          the connection after the program set its own, to
#                          see what the check finds when a commit is not
#                          durable.
#
# The last two scenarios are the check's own controls, which pass when the
# check finds losses: lines saved at synchronous = FULL (a commit's journal
# removal not synced), and the unloading rebuilt as if no folder had been
# synced (new files' and renamed files' names may then be undone).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/tests/powercut"

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
if ! command -v python3 >/dev/null 2>&1; then
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends python3
fi

targets=(powercut_driver powercut_recorder)
if [ -n "${LOTBOOK_POWERCUT_BUILD:-}" ]; then
    build="$(cd "$LOTBOOK_POWERCUT_BUILD" && pwd)"
    if [ ! -x "$build/tests/powercut/powercut_driver" ] ||
        [ ! -f "$build/tests/powercut/powercut_recorder.so" ]; then
        cmake --build "$build" --target "${targets[@]}"
    fi
else
    build="${1:-$root/build-powercut}"
    "$root/tools/deps.sh"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        generator=(-G Ninja)
        if command -v clang++ >/dev/null 2>&1 && command -v clang >/dev/null 2>&1; then
            generator+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
        fi
        cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
              -DLOTBOOK_TESTS=ON >/dev/null
    fi
    cmake --build "$build" --target "${targets[@]}"
fi
driver="$build/tests/powercut/powercut_driver"
recorder="$build/tests/powercut/powercut_recorder.so"

# The states are small and many: a memory file system when there is room
# (a state's check syncs, which on a disk waits for everything else on it).
if [ -n "${LOTBOOK_POWERCUT_WORK:-}" ]; then
    work="$LOTBOOK_POWERCUT_WORK"
    mkdir -p "$work"
elif [ -d /dev/shm ] && [ -w /dev/shm ] &&
    [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt 49152 ]; then
    work="$(mktemp -d /dev/shm/lotbook-powercut.XXXXXX)"
else
    work="$(mktemp -d "${TMPDIR:-/tmp}/lotbook-powercut.XXXXXX")"
fi
work="$(cd "$work" && pwd -P)"

level=()
[ -n "${LOTBOOK_POWERCUT_SYNCHRONOUS:-}" ] && level=(--synchronous "$LOTBOOK_POWERCUT_SYNCHRONOUS")

passed=0
failed=0
started=$SECONDS

# scenario LABEL DRIVER_SCENARIO EXPECT(pass|fail) REBUILD_OPTION [run options...]
scenario() {
    local label="$1" kind="$2" expect="$3" model=()
    [ -n "$4" ] && model=("$4")
    shift 4
    local dir="$work/$label"
    rm -rf "$dir"
    mkdir -p "$dir"
    local t0=$SECONDS
    if ! "$driver" prepare "$kind" "$dir/run" "$dir/expect" >"$dir/prepare.out" 2>&1; then
        echo "$label: the run folder could not be laid out:"
        sed 's/^/  /' "$dir/prepare.out"
        failed=$((failed + 1))
        return
    fi
    cp -a "$dir/run" "$dir/snapshot"
    if ! LD_PRELOAD="$recorder" LOTBOOK_POWERCUT_ROOT="$dir/run" LOTBOOK_POWERCUT_LOG="$dir/calls.log" \
        "$driver" run "$kind" "$dir/run" "$@" >"$dir/run.out" 2>&1; then
        echo "$label: the recorded run failed:"
        sed 's/^/  /' "$dir/run.out"
        failed=$((failed + 1))
        return
    fi
    local marks
    marks=$(grep -c '^mark: ' "$dir/run.out" || true)
    local status=0 show=(--show 8)
    # The control's losses are known: two show what they look like.
    [ "$expect" = fail ] && show=(--show 2 --control)
    python3 "$here/rebuild.py" --scenario "$kind" --label "$label" --snapshot "$dir/snapshot" \
        --log "$dir/calls.log" --work "$dir" --driver "$driver" --expect "$dir/expect" --at "$dir/run" \
        --marks "$marks" "${show[@]}" "${model[@]}" >"$dir/result.out" 2>&1 || status=$?
    cat "$dir/result.out"
    if [ "$expect" = pass ] && [ "$status" = 0 ]; then
        passed=$((passed + 1))
        rm -rf "$dir"
    elif [ "$expect" = fail ] && [ "$status" = 1 ]; then
        echo "  (the control: the check must find these losses; its folder is removed)"
        passed=$((passed + 1))
        rm -rf "$dir"
    else
        [ "$expect" = fail ] && [ "$status" = 0 ] &&
            echo "  the control found nothing: the check is blind to what it leaves unsynced"
        echo "  kept: $dir"
        failed=$((failed + 1))
    fi
    echo "  ($((SECONDS - t0)) s)"
}

scenario lines lines pass "" "${level[@]}"
scenario load load pass "" "${level[@]}"
scenario unload unload pass "" "${level[@]}"
scenario unload-each-file unload pass "" --sync-each-file "${level[@]}"
scenario lines-at-full lines fail "" --synchronous FULL
scenario unload-no-folder-sync unload fail --ignore-folder-syncs

echo "power cut: $((SECONDS - started)) s"
echo "$passed passed, $failed failed"
if [ "$failed" = 0 ]; then
    [ -z "${LOTBOOK_POWERCUT_WORK:-}" ] && rm -rf "$work"
    exit 0
fi
exit 1
