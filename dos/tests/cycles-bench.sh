#!/usr/bin/env bash
# The fewest DOSBox cycles at which the show draws every box frame in time for its own retrace.
#   cycles-bench.sh [--no-sound-blaster | --rate HZ] NATIVE_BUILD [CYCLES...]
# For each cycles setting (default: a descending list) the show runs in DOSBox under Xvfb with
# its video captured, and the capture is held against the model's headless frames
# (compare-frames.py). A frame the model shows for one retrace and DOSBox for more came too late
# for its retrace. Prints, per setting, the late frames of the opening (bands over the boxes:
# the most filled frames) and of the rest, and how many frames could be compared.
# With DEMOVT.COM in build/dos/ the player is the real one, with the Sound Blaster of the
# folder's dosbox.conf unless --no-sound-blaster (its interrupt can hide a retrace from the
# show's poll), and the run is the whole show (SECONDS_PER_RUN, default 140); without, STUBVT
# stands in and the run covers the opening and the boxes up to the first marker (default 12).
# --rate HZ loads the player with /R:HZ, its mixing rate.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
card=() rate=""
[ "${1:-}" = --no-sound-blaster ] && { card=(--no-sound-blaster); shift; }
[ "${1:-}" = --rate ] && { rate="$2"; shift 2; }
build="$(cd "$1" && pwd)"; shift
settings=("$@")
[ ${#settings[@]} -gt 0 ] || settings=(40000 35000 30000 27000 25000 20000)
folder="$build/dos"
work="$build/dos-bench"
mkdir -p "$work"
if [ -f "$folder/DEMOVT.COM" ]; then player=DEMOVT; seconds="${SECONDS_PER_RUN:-140}"; else player=STUBVT; seconds="${SECONDS_PER_RUN:-12}"; fi
[ -d "$work/model" ] || "$build/demo" --headless --frames "$work/model" >/dev/null

echo "player $player${card:+ without a card}${rate:+ mixing at $rate Hz}; cycles: late frames in the opening, late frames after it, frames compared"
for cycles in "${settings[@]}"; do
    run="$work/run-$cycles${rate:+-$rate}${card:+-silent}"
    bash "$here/dosbox-run.sh" "${card[@]}" --capture --cycles "$cycles" --stop-after "$seconds" "$folder" "$run" "$player${rate:+ /R:$rate}" DEMO >/dev/null 2>&1 || true
    mkdir -p "$run/compare"
    python3 "$here/compare-frames.py" "$run/capture" "$work/model" "$run/compare" >/dev/null 2>&1 || true
    # frames.txt: "capture FIRST xLENGTH: KIND model FIRST xLENGTH". The opening is the 85
    # frames from the model's first frame that is not the set-up's black.
    awk '
        $4 != "exact" && $4 != "font" { next }
        { captured = $3; gsub(/[x:]/, "", captured); modelFrame = $6; modelLength = substr($7, 2) + 0 }
        modelFrame > 0 && first == "" { first = modelFrame }
        first != "" && modelLength == 1 {
            compared++
            if (captured + 0 > 1) { if (modelFrame - first < 85) openingLate++; else laterLate++ }
        }
        END { printf "%s: %d %d %d\n", cycles, openingLate, laterLate, compared }
    ' cycles="$cycles" "$run/compare/frames.txt"
done
