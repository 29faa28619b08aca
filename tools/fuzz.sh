#!/usr/bin/env bash
# Builds the fuzz targets of the file readers (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own) and runs them.
#
#   tools/fuzz.sh [TARGET|all] [SECONDS]   fuzzes one target or each in turn (default: all, 600 s
#                                          each) from its seeds and its corpus; prints the
#                                          executions of all its workers together
#   tools/fuzz.sh --ci                     CI: each target once over each of its seeds and
#                                          regression fixtures; any failure fails
#   tools/fuzz.sh --list                   the targets
#
#   KN_FUZZ_BUILD_DIR   the build folder (default build-fuzz)
#   KN_FUZZ_WORK_DIR    corpora, crashes and logs (default build-fuzz/work; never tracked)
#   KN_FUZZ_WORKERS     processes fuzzing one target side by side over one corpus (default 1)
#   TMPDIR              where each process keeps the files it reads (default /dev/shm where it
#                       exists: every input is written there and read back, on disk that costs
#                       more than the reading itself)
#
# Regression fixtures: tests/fuzz/<target>/, one input a file (found crashes and hangs, kept after
# their fix). A finding of a run lands in the work folder's <target>/crashes/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
work="${KN_FUZZ_WORK_DIR:-$build/work}"
targets=(exe adlib archive picture music timbre_bank cfg settings controls sfx roster quicksave)
# Any input must end within a second (wall-clock time: on a machine busy with other work, raise it
# with KN_FUZZ_TIMEOUT rather than take a slow run for a hang). CI allows 5 s for the same reason.
timeout_s="${KN_FUZZ_TIMEOUT:-1}"

build_targets() {
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  # -O1 keeps the build short and the stacks readable; assertions stay on.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKN_FUZZ=ON \
    -DKN_BUILD_TESTS=OFF -DKN_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
  cmake --build "$build" -j "${KN_FUZZ_JOBS:-$(nproc)}" --target fuzz_targets
}

# The seeds of a target (made by its own binary from the test kit) into $work/<target>/seeds.
write_seeds() {
  local t="$1"
  rm -rf "$work/$t/seeds"
  "$build/fuzz/fuzz_$t" --write-seeds="$work/$t/seeds" >/dev/null
}

dict_args() {
  local d="$root/fuzz/dict/$1.dict"
  if [ -f "$d" ]; then echo "-dict=$d"; fi
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

ci_target() {
  local t="$1" bin="$build/fuzz/fuzz_$t" log="$work/$t/ci.log"
  mkdir -p "$work/$t/crashes"
  write_seeds "$t"
  local inputs=("$work/$t/seeds"/*)
  if [ -d "$root/tests/fuzz/$t" ]; then
    for f in "$root/tests/fuzz/$t"/*; do [ -f "$f" ] && inputs+=("$f"); done
  fi
  # Every seed and fixture once: deterministic, so that only a regression fails CI (finding new
  # faults is the long runs' work).
  if ! "$bin" -timeout=$timeout_s -artifact_prefix="$work/$t/crashes/" "${inputs[@]}" >"$log" 2>&1; then
    echo "fuzz: $t failed on its seeds or fixtures (log: $log)" >&2
    tail -n 40 "$log" >&2
    return 1
  fi
  echo "fuzz: $t passed (${#inputs[@]} seeds and fixtures)"
}

# The largest input a target takes: a quicksave file is over a megabyte, past libFuzzer's default.
max_len_args() {
  if [ "$1" = quicksave ]; then echo "-max_len=1200000"; fi
}

long_target() {
  local t="$1" seconds="$2" workers="${KN_FUZZ_WORKERS:-1}"
  mkdir -p "$work/$t/corpus" "$work/$t/crashes"
  write_seeds "$t"
  rm -f "$work/$t"/fuzz-*.log
  echo "fuzz: $t for $seconds s, $workers worker(s) (corpus $work/$t/corpus, findings $work/$t/crashes)"
  # libFuzzer writes job K's log as fuzz-K.log in the working folder. The heap is not filled on
  # allocation in long runs (the fill costs more than small inputs' reading; out-of-bounds and
  # use-after-free are caught all the same).
  (cd "$work/$t" && ASAN_OPTIONS="$ASAN_OPTIONS:max_malloc_fill_size=0" "$build/fuzz/fuzz_$t" \
     -timeout=$timeout_s -jobs="$workers" -workers="$workers" -max_total_time="$seconds" \
     -print_final_stats=1 -artifact_prefix="$work/$t/crashes/" $(dict_args "$t") $(max_len_args "$t") \
     "$work/$t/corpus" "$work/$t/seeds" >/dev/null 2>&1) || true
  grep -hE 'ERROR|SUMMARY|Test unit written' "$work/$t"/fuzz-*.log || true
  local runs cov
  runs=$(grep -h 'stat::number_of_executed_units' "$work/$t"/fuzz-*.log | awk '{n += $2} END {print n + 0}')
  cov=$(grep -hE '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$work/$t"/fuzz-*.log | sed -n 's/.*cov: \([0-9]*\).*/\1/p' | sort -n | tail -1)
  echo "fuzz: $t ran $runs inputs, coverage ${cov:-?} edges, corpus $(ls "$work/$t/corpus" | wc -l) files"
  if ls "$work/$t/crashes"/* >/dev/null 2>&1; then
    echo "fuzz: $t has findings in $work/$t/crashes" >&2
    return 1
  fi
}

case "${1:-all}" in
  --list) printf '%s\n' "${targets[@]}"; exit 0 ;;
  --ci)
    timeout_s="${KN_FUZZ_TIMEOUT:-5}"
    build_targets
    failed=0
    for t in "${targets[@]}"; do ci_target "$t" || failed=1; done
    exit $failed ;;
  all)
    build_targets
    failed=0
    for t in "${targets[@]}"; do long_target "$t" "${2:-600}" || failed=1; done
    exit $failed ;;
  *)
    if ! printf '%s\n' "${targets[@]}" | grep -qx -- "$1"; then
      echo "fuzz: no target $1 (targets: ${targets[*]})" >&2
      exit 2
    fi
    build_targets
    long_target "$1" "${2:-600}" ;;
esac
