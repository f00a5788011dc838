#!/usr/bin/env bash
# Saves a 240 × 320 picture of each main screen into docs/screens, for the
# README's gallery: the real application, offscreen, on a fresh run folder
# with the demo reference files.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
run="$(mktemp -d)"
trap 'rm -rf "$run"' EXIT
LOTBOOK_RUN_DIR="$run" LOTBOOK_NO_START=1 bash "$root/tools/run.sh"
mkdir -p "$root/docs/screens"
"$root/build/tools/screens" "$run" "$root/docs/screens"
