#!/usr/bin/env bash
# Runs each built test program once whole, its tests in an order shuffled with one seed, side by
# side, each under a time limit; fails when one fails. ctest runs every test in a process of its
# own, which hides a test that passes only after the ones before it; here they share a process.
#
#   tools/shuffled.sh [BUILD_DIR]   (default build-test; tools/test.sh runs it after ctest)
#
#   KN_TEST_SEED           the seed, 1-99999 (default: one drawn from the time, printed so that
#                          the same order can be run again)
#   KN_TEST_PROGRAM_LIMIT  seconds one program may take (default 600); each test has a limit of
#                          its own as well (KN_TEST_TIME_LIMIT, see tests/kit/test_main.cpp)
#
# The end-to-end runs of the whole game (test_game's *EndToEnd* tests, minutes together) are left
# to ctest, which runs each of them on its own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${KN_TEST_BUILD_DIR:-$root/build-test}}"
seed="${KN_TEST_SEED:-$(( $(date +%s%N) / 1000 % 99999 + 1 ))}"
limit="${KN_TEST_PROGRAM_LIMIT:-600}"
case "$seed" in '' | *[!0-9]* | 0) echo "KN_TEST_SEED must be a number from 1 to 99999" >&2; exit 2 ;; esac
build="$(cd "$build" && pwd)"
# The sanitizers' settings of the test command, when not given (run by hand, too).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

programs=()
for p in "$build"/tests/test_*; do
  [ -f "$p" ] && [ -x "$p" ] && programs+=("$p")
done
if [ "${#programs[@]}" -eq 0 ]; then
  echo "no test programs in $build/tests" >&2
  exit 1
fi

logs="$(mktemp -d "${TMPDIR:-/tmp}/kn-shuffled-XXXXXX")"
trap 'rm -rf "$logs"' EXIT
echo "Each test program whole, shuffled with seed $seed (KN_TEST_SEED=$seed runs the same order again)"

# One program: its log, then its exit code in a file of its own.
run_one() {
  local program="$1" name
  name="$(basename "$program")"
  (cd "$build/tests" && timeout --kill-after=10 "$limit" "$program" --gtest_shuffle \
     --gtest_random_seed="$seed" --gtest_filter='-*EndToEnd*' </dev/null >"$logs/$name.log" 2>&1)
  echo $? >"$logs/$name.rc"
}
export -f run_one
export build seed limit logs
printf '%s\n' "${programs[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$1"' _ {}

failed=0
for program in "${programs[@]}"; do
  name="$(basename "$program")"
  rc="$(cat "$logs/$name.rc" 2>/dev/null || echo 1)"
  if [ "$rc" -eq 0 ]; then
    echo "  $name: passed"
    continue
  fi
  failed=$((failed + 1))
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "  $name: FAILED, not ended within $limit s; its output:"
  else
    echo "  $name: FAILED with code $rc; its output:"
  fi
  sed 's/^/    /' "$logs/$name.log"
done
if [ "$failed" -ne 0 ]; then
  echo "Shuffled with seed $seed: $failed of ${#programs[@]} test programs failed (KN_TEST_SEED=$seed tools/shuffled.sh runs them again)"
  exit 1
fi
echo "Shuffled with seed $seed: all ${#programs[@]} test programs passed"
