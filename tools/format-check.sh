#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what clang-format makes
# of it (.clang-format); lists the files. One clang-format process reads them
# all. Fix them with:
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
report="$(clang-format --dry-run -Werror "${sources[@]}" 2>&1 >/dev/null)" || true
# Each difference is reported as "FILE:LINE:COL: error: ..."; other output
# (a file clang-format cannot read, say) fails the check as it stands.
mapfile -t differ < <(printf '%s\n' "$report" | grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: error' |
    cut -d: -f1 | sort -u)
if [ ${#differ[@]} -gt 0 ]; then
    echo "clang-format would change ${#differ[@]} file(s):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    exit 1
fi
if [ -n "$report" ]; then
    printf '%s\n' "$report" >&2
    exit 1
fi
echo "clang-format: every source as formatted"
