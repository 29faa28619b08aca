#!/usr/bin/env bash
# Sets the machine up, builds every test with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs them headless.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KN_TEST_BUILD_DIR:-$root/build-test}"
bash "$root/tools/bootstrap.sh"
# No source file includes a floor above its own but the game's own upward calls.
bash "$root/tools/floors.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKN_SANITIZE=ON -DKN_BUILD_TESTS=ON
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
# System libraries' own leaks under X11, by library (the file says which and why).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
# Each test program once more, whole and in a shuffled order whose seed it prints: a test that
# passes only after the ones before it fails here.
bash "$root/tools/shuffled.sh" "$build"
# The file readers' fuzz targets (clang, their own build folder) over their seeds and regression
# fixtures.
bash "$root/tools/fuzz.sh" --ci
