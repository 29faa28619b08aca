#!/usr/bin/env bash
# Sets the machine up, builds the controller-mapping tool and runs it; arguments go to
# kestrun_controller (e.g. --snapshot FILE.bmp).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/bootstrap.sh" >&2
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKN_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target kestrun_controller >&2
exec "$root/build/tools/controller/kestrun_controller" "$@"
