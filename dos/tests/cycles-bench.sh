#!/usr/bin/env bash
# The fewest DOSBox cycles at which the show draws every box frame in time for its own retrace.
#   cycles-bench.sh NATIVE_BUILD [CYCLES...]
# For each cycles setting (default: a descending list) the show runs in DOSBox under Xvfb with
# its video captured, and the capture is held against the model's headless frames. A frame the
# model shows for one retrace and DOSBox for more came too late for its retrace. Prints, per
# setting, the late frames of the opening (bands over the boxes: the most filled frames) and of
# the boxes that follow.
# With DEMOVT.COM in build/dos/ the player is the real one and the run is the whole show
# (SECONDS, default 140); without, STUBVT stands in and the run covers the opening and the boxes
# up to the first marker (SECONDS, default 12).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"; shift
settings=("$@")
[ ${#settings[@]} -gt 0 ] || settings=(40000 30000 25000 20000 17000 15000 13000 11000 9000 7000)
folder="$build/dos"
work="$build/dos-bench"
mkdir -p "$work"
if [ -f "$folder/DEMOVT.COM" ]; then player=DEMOVT; seconds="${SECONDS_PER_RUN:-140}"; else player=STUBVT; seconds="${SECONDS_PER_RUN:-12}"; fi
[ -d "$work/model" ] || "$build/demo" --headless --frames "$work/model" >/dev/null

echo "player $player; cycles: late frames in the opening, late frames after it, frames compared"
for cycles in "${settings[@]}"; do
    run="$work/run-$cycles"
    bash "$here/dosbox-run.sh" --capture --cycles "$cycles" --stop-after "$seconds" "$folder" "$run" "$player" DEMO >/dev/null 2>&1 || true
    HOLD=100000 bash "$here/compare-frames.sh" "$run/capture" "$work/model" "$run/compare" >/dev/null 2>&1 || true
    # matches.txt: capture frame, model frame, capture run length; the model's run lengths
    # come from its hashes. Frames from the opening's first to 84 after it are the opening.
    awk -v runs="$run/compare/model.md5" '
        BEGIN {
            while ((getline h < runs) > 0) { if (n > 0 && h == last) ++length_[start]; else { start = n; length_[start] = 1 } last = h; ++n }
        }
        $2 > 0 && first == "" { first = $2 }
        first != "" && length_[$2] == 1 {
            compared++
            if ($3 > 1) { if ($2 - first < 85) openingLate++; else laterLate++ }
        }
        END { printf "%s: %d %d %d\n", cycles, openingLate, laterLate, compared }
    ' cycles="$cycles" "$run/compare/matches.txt"
done
