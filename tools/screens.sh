#!/usr/bin/env bash
# Saves a 240 × 320 picture of each main screen into docs/screens (at the
# default font size 8) and docs/screens/16 (at the largest, 16), for the
# README's gallery: the real application, offscreen, on fresh run folders
# with the demo reference files.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="$(mktemp -d)"
trap 'rm -rf "$runs"' EXIT
for size in 8 16; do
    run="$runs/$size"
    LOTBOOK_RUN_DIR="$run" LOTBOOK_NO_START=1 bash "$root/tools/run.sh"
    sed -i "s|<Font Size=\"[0-9]*\"/>|<Font Size=\"$size\"/>|" "$run/Settings.xml"
    out="$root/docs/screens"
    [ "$size" = 8 ] || out="$root/docs/screens/$size"
    mkdir -p "$out"
    "$root/build/tools/screens" "$run" "$out"
done
