#!/usr/bin/env bash
# Sets the machine up, builds the benchmarks in a release build (no sanitizers) and runs them;
# arguments go to kestrun_bench (e.g. --benchmark_filter=Vga).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KN_BENCH_BUILD_DIR:-$root/build-bench}"
bash "$root/tools/bootstrap.sh" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKN_SANITIZE=OFF \
  -DKN_BUILD_TESTS=ON -DKN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target kestrun_bench >&2
# Headless, like the tests.
export SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy
exec "$build/bench/kestrun_bench" "$@"
