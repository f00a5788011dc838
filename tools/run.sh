#!/usr/bin/env bash
# Installs what is missing, builds Lotbook, lays out a run folder and starts
# the terminal application.
#   run/lotbook            the program
#   run/dbLotbook.s3db     the database, made from src/data/schema.sql
#   run/Settings.xml       a sample configuration with every element
#   run/ServicePassword.hash  the service password (the shipped one)
#   run/In, run/Out, run/LOG  exchange folders and the event log;
#                          In gets demo reference files when it holds none
# An existing database, Settings.xml and service password are kept.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/deps.sh"
build="$root/build"
run="${LOTBOOK_RUN_DIR:-$root/run}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOTBOOK_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

mkdir -p "$run/In" "$run/Out" "$run/LOG"
cp "$build/lotbook" "$run/lotbook"
[ -f "$run/dbLotbook.s3db" ] || sqlite3 "$run/dbLotbook.s3db" < "$root/src/data/schema.sql"
[ -f "$run/Settings.xml" ] || cp "$root/tools/Settings.sample.xml" "$run/Settings.xml"
# Demo reference files (a few hundred goods) for the first load (key 3).
ls "$run/In"/*.dbf >/dev/null 2>&1 || "$build/tools/gendbf" "$run/In" --demo
# The shipped service password; change it as the README says.
[ -f "$run/ServicePassword.hash" ] || printf 'mogu47\n' | "$run/lotbook" --set-service-password

echo "Run folder: $run"
if [ -n "${LOTBOOK_NO_START:-}" ]; then exit 0; fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: start it later with $run/lotbook"
    exit 0
fi
exec "$run/lotbook"
