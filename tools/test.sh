#!/usr/bin/env bash
# Checks the sources' format, builds Lotbook with its tests (warnings are
# errors) and runs them all, offscreen, beside the end-to-end run of the same
# build's program on its own X server (tests/e2e/run.sh), then the power-cut
# check of the same build (tests/powercut/run.sh).
# LOTBOOK_SANITIZE=1 builds them with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/deps.sh"
bash "$root/tools/format-check.sh"
sanitize="${LOTBOOK_SANITIZE:-0}"
build="$root/build-test"
[ "$sanitize" = 1 ] && build="$root/build-asan"
# A new build tree is made for Ninja; one made earlier keeps its generator
# and compiler. A new one compiles with clang when the machine has it (and,
# for the sanitized build, its sanitizers' runtime): clang compiles these
# sources in about two thirds of g++'s time. The program's own build
# (tools/run.sh) keeps the default compiler; CI builds that one as well.
generator=()
if [ ! -f "$build/CMakeCache.txt" ]; then
    generator=(-G Ninja)
    if command -v clang++ >/dev/null 2>&1 && command -v clang >/dev/null 2>&1 &&
        { [ "$sanitize" != 1 ] || [ -f "$(clang++ -print-file-name=libclang_rt.asan-x86_64.a)" ]; }; then
        generator+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    fi
fi
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DLOTBOOK_TESTS=ON \
      -DLOTBOOK_SANITIZE=$([ "$sanitize" = 1 ] && echo ON || echo OFF) >/dev/null
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
# The unit tests (offscreen) and the end-to-end cycle of the same build (on its
# own X server) run side by side; each one's output follows in turn.
ctest --output-on-failure -j"$(nproc)" >"$build/ctest.log" 2>&1 &
ctest_pid=$!
e2e_status=0
LOTBOOK_E2E_BUILD="$build" bash "$root/tests/e2e/run.sh" >"$build/e2e.log" 2>&1 || e2e_status=$?
ctest_status=0
wait "$ctest_pid" || ctest_status=$?
cat "$build/ctest.log" "$build/e2e.log"
# Every on-disk state a power cut could leave during a line save, a load and
# an unloading, rebuilt from the calls the program made and checked.
powercut_status=0
LOTBOOK_POWERCUT_BUILD="$build" bash "$root/tests/powercut/run.sh" || powercut_status=$?
[ "$ctest_status" = 0 ] && [ "$e2e_status" = 0 ] && [ "$powercut_status" = 0 ]
