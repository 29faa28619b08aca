#!/usr/bin/env bash
# Lists every include of a source file that reaches a floor above its own, and fails when one of
# them is not among the translated game's own upward calls that the README names.
#
# Floors, bottom to top: host, machine, sound, graphics, game, enhanced, app. tools/controller
# stands beside app and uses the host floor only.
#
#   tools/floors.sh          from the source tree's root (or give the root as the argument)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

rank() {
    case "$1" in
    host) echo 0 ;; machine) echo 1 ;; sound) echo 2 ;; graphics) echo 3 ;; game) echo 4 ;;
    enhanced) echo 5 ;; app) echo 6 ;; *) echo -1 ;;
    esac
}

# The translated game's own calls upward, as file -> header.
allowed=(
    "src/machine/timer.cpp sound/adlib.h"
    "src/machine/timer.cpp sound/music.h"
    "src/machine/timer.cpp sound/sfx_engine.h"
    "src/machine/timer.cpp sound/speaker_voices.h"
    "src/machine/archive.cpp game/shell.h"
    "src/machine/archive.cpp graphics/pictures.h"
    "src/graphics/visible.cpp game/controls.h"
    "src/graphics/visible.cpp game/damage.h"
    "src/graphics/visible.cpp game/projectiles.h"
    "src/graphics/projection.cpp game/messages.h"
    "src/graphics/station_info.cpp game/helpers.h"
)

is_allowed() {
    local pair
    for pair in "${allowed[@]}"; do [[ "$pair" == "$1 $2" ]] && return 0; done
    return 1
}

bad=0
while IFS= read -r line; do
    file="${line%%:*}"
    header="$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")"
    to="${header%%/*}"
    to_rank="$(rank "$to")"
    [[ "$to_rank" -lt 0 ]] && continue
    if [[ "$file" == tools/controller/* ]]; then
        [[ "$to" == host ]] && continue
    else
        from="$(cut -d/ -f2 <<<"$file")"
        [[ "$to_rank" -le "$(rank "$from")" ]] && continue
    fi
    if is_allowed "$file" "$header"; then
        echo "$file -> $header (the game's own call)"
    else
        echo "$file -> $header"
        bad=1
    fi
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' src tools/controller | sort)
exit "$bad"
