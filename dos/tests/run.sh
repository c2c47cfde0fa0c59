#!/usr/bin/env bash
# The DOS program's tests in DOSBox: each run is a copy of the folder, changed as the case
# needs, and holds the console text and the errorlevel to what the show gives on the model.
#   run.sh DOS_FOLDER NATIVE_BUILD
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
folder="$1"; build="$2"
work="$build/dos-test-runs"
rm -rf "$work"; mkdir -p "$work"
passed=0 failed=0

pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

# stop NAME EXPECTED_LEVEL EXPECTED_TEXT [dosbox-run options --] COMMAND...
# The run's console text must be exactly the line, and the errorlevel the one given.
stop() {
    local name="$1" level="$2" text="$3"; shift 3
    local options=()
    while [ "$1" != "--" ]; do options+=("$1"); shift; done
    shift
    local got
    if ! got="$(bash "$here/dosbox-run.sh" "${options[@]}" "$folder" "$work/$name" "$@" 2>"$work/$name.err")"; then
        fail "$name" "$(cat "$work/$name.err")"
        return
    fi
    local console
    console="$(cat "$work/$name/c/OUT.TXT" 2>/dev/null)"
    if [ "$got" != "$level" ]; then
        fail "$name" "errorlevel $got, expected $level (console: $console)"
    elif [ "$console" != "$(printf '%s\r' "$text")" ]; then
        fail "$name" "console \"$console\", expected \"$text\""
    else
        pass "$name"
    fi
}

# STUBVT stands in for the player where the show stops before its music begins.
stop NotDetected 1 "DEMOVT not detected!" -- DEMO
stop MissingFirstPicture 2 "Runtime error 002 at LoadPicture open." --setup "rm 001.BMP" -- STUBVT DEMO
stop FirstPictureOneByteShort 100 "Runtime error 100 at LoadPicture read pixels." \
    --setup "truncate -s -1 001.BMP" -- STUBVT DEMO
# 64 KiB for the program itself and 100 KiB of heap: the first page (64000 bytes) fits, the
# second does not.
stop LowMemoryAtTheSecondPage 1 "Memoria base insuficiente" -- STUBVT "HOLDMEM 164 DEMO.COM"
# Both pages and palettes fit (129536 bytes), the picture's 64000-byte scratch block does not.
stop LowMemoryAtThePictureLoad 1 "Memoria base insuficiente" -- STUBVT "HOLDMEM 240 DEMO.COM"

# The player runs without a card here, keeping time from the timer as the model's player keeps
# it from its own clock: with the Sound Blaster's sound the markers come when their half of the
# buffer plays (up to 5.8 ms later), which this comparison has not been fitted to yet.
# show NAME MODEL_OPTIONS COUNT% OTHER% [dosbox-run options]: the whole show with the player,
# captured, held against the model's headless frames of the same run (compare-frames.py):
# errorlevel 0, only the player's lines on the console (what it found and what it loaded),
# every held picture frame captured, in the model's order, as many frames as the model within COUNT %, and the frames that are none of the
# model's within OTHER % of them. Those come from the two fades that do not wait for the retrace
# (as many frames as the processor takes: the model's costs are not DOSBox's cycles) and from
# scenes that start on a music marker a frame apart (the player's timer runs at its own phase
# to the retrace).
show() {
    local name="$1" modelOptions="$2" countShare="$3" otherShare="$4"; shift 4
    local got
    if ! got="$(bash "$here/dosbox-run.sh" --capture --no-sound-blaster "$@" "$folder" "$work/$name" DEMOVT DEMO 2>"$work/$name.err")"; then
        fail "$name" "$(cat "$work/$name.err")"
        return
    fi
    if [ "$got" != 0 ]; then fail "$name" "errorlevel $got, expected 0"; return; fi
    if ! grep -q "^DEMOVT: " "$work/$name/c/OUT.TXT" || grep -v "^DEMOVT: " "$work/$name/c/OUT.TXT" | grep -q .; then
        fail "$name" "console: $(cat "$work/$name/c/OUT.TXT")"; return
    fi
    # shellcheck disable=SC2086
    "$build/demo" --headless $modelOptions --frames "$work/$name/model" >/dev/null 2>&1
    mkdir -p "$work/$name/compare"
    if ! python3 "$here/compare-frames.py" "$work/$name/capture" "$work/$name/model" "$work/$name/compare" > "$work/$name/compare.txt"; then
        fail "$name" "$(cat "$work/$name/compare.txt")"; return
    fi
    sed 's/^/    /' "$work/$name/compare.txt"
    if ! awk -v countShare="$countShare" -v otherShare="$otherShare" '
        /^captured frames/ { captured = $3; model = $(NF - 2) }
        /^captured runs/ { for (i = 3; i <= NF; i += 2) { n = $(i + 1); sub(",", "", n); total += n; if ($i == "other") other = n } }
        END {
            if (captured < model * (1 - countShare / 100) || captured > model * (1 + countShare / 100)) { print "frame count far from the model'"'"'s"; exit 1 }
            if (other > total * otherShare / 100) { print "too many frames the model never showed"; exit 1 }
        }' "$work/$name/compare.txt"; then
        fail "$name" "$(cat "$work/$name/compare.txt")"; return
    fi
    pass "$name"
}

show WholeShow "" 1 3
# A key waiting from the start ends the opening after its first frame and every later scene
# after its frame, as on the model with the key at time 0: a tenth of the show's frames, of
# which the unwaited fades are a larger share.
show KeyedShow "--key-at 0" 5 15 --key-after 0.3

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
