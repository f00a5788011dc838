#!/usr/bin/env bash
# Runs a Windows test program under Wine for CTest (its emulator): QtTest's
# report is written to a file and printed, since a Windows program's standard
# output does not reach the pipe that CTest reads; the exit status is the
# program's (the number of failed tests), and a program that ends without
# QtTest's totals fails.
#   wine-test.sh PREFIX PROGRAM.exe [ARGUMENTS ...]
set -uo pipefail
prefix="$1"
program="$2"
shift 2
report="$(mktemp)"
bash "$(dirname "${BASH_SOURCE[0]}")/wine.sh" "$prefix" "$program" -o "Z:${report//\//\\},txt" "$@" </dev/null
status=$?
text="$(cat "$report")"
rm -f "$report"
printf '%s\n' "$text"
if [ "$status" = 0 ] && ! grep -q '^Totals: ' <<<"$text"; then
    echo "wine-test: $program ended without running its tests" >&2
    exit 1
fi
exit "$status"
