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

# compare-frames.py on frames of its own: a late stretch (the model draws 240 frames of a moving
# bar, the capture only the first 120 of them, each for two retraces, as DOSBox shows frames drawn
# too late for theirs) and then a picture held 50 frames that comes on the music's time, at frame
# 240 on both sides, 120 frames past the model's next frame by then: it must be found, and the
# frames before it.
late_stretch() {
    local dir="$work/LateStretch"
    mkdir -p "$dir/model" "$dir/capture" "$dir/compare"
    python3 - "$dir" <<'PY'
import subprocess, sys
def frame(i, scale):
    # frame i < 240: a bar at column i; 240: the picture, a gradient
    rows = []
    for y in range(200):
        if i < 240:
            row = bytes(3 * i) + b"\xf8\xf8\xf8" * 8 + bytes(3 * (312 - i))
        else:
            row = bytes([(x + y) & 0xF8 for x in range(320) for _ in range(3)])
        row = bytes(b for p in range(0, 960, 3) for b in row[p:p + 3] * scale)
        rows += [row] * scale
    return b"".join(rows)
def encode(frames, scale, out):
    size = f"{320 * scale}x{200 * scale}"
    codec = ["-c:v", "ffv1"] if out.endswith(".avi") else []
    p = subprocess.Popen(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-r", "70",
                          "-i", "-", *codec, out], stdin=subprocess.PIPE)
    for i in frames:
        p.stdin.write(frame(i, scale))
    p.stdin.close()
    sys.exit(p.wait()) if p.wait() else None
encode(list(range(240)) + [240] * 50, 1, sys.argv[1] + "/model/%05d.png")
encode([i // 2 for i in range(240)] + [240] * 50, 2, sys.argv[1] + "/capture/demo_000.avi")
PY
    if python3 "$here/compare-frames.py" "$dir/capture" "$dir/model" "$dir/compare" > "$dir/compare.txt" &&
       grep -q "^captured runs: exact 121, font 0, split 0, bands 0, colour 0, other 0$" "$dir/compare.txt"; then
        pass "LateStretch"
    else
        fail "LateStretch" "$(cat "$dir/compare.txt")"
    fi
}
late_stretch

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

# show NAME MODEL_OPTIONS COUNT% OTHER% [--sound] [dosbox-run options]: the whole show with the
# player, captured, held against the model's headless frames of the same run
# (compare-frames.py): errorlevel 0, only the player's lines on the console (what it found and
# what it loaded), every held picture frame captured, in the model's order, as many frames as
# the model within COUNT %, and the frames that are none of the model's within OTHER % of them.
# Those come from the two fades that do not wait for the retrace (as many frames as the
# processor takes: the model's costs are not DOSBox's cycles) and from scenes that start on a
# music marker a frame apart (the player hears a tick from its timer, or from the card's
# interrupt at the end of a block of its buffer, at its own phase to the retrace).
# With --sound the run has the Sound Blaster and the capture's sound is checked too
# (heard() below).
show() {
    local name="$1" modelOptions="$2" countShare="$3" otherShare="$4"; shift 4
    local sound=0 got
    [ "${1:-}" = --sound ] && { sound=1; shift; }
    if ! got="$(bash "$here/dosbox-run.sh" --capture "$@" "$folder" "$work/$name" DEMOVT DEMO 2>"$work/$name.err")"; then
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
    if [ "$sound" = 1 ]; then heard "$name"; fi
}

# The sound of a show run with the card (compare-sound.py): the module, as the model renders
# it at the same times, not silent, not clipped, as long; and its scene changes on the music
# as on the model (compare-scenes.py): each marker's scene within two frames of the model's,
# both counted from the start of the music. The model's WAV starts with its first tick, which
# its player hears 2.5 frames into the run: a recording of the model's first 31 s (sound at
# the times heard) says where.
heard() {
    local name="$1" run="$work/$1" zero modelZero
    "$build/demo" --headless --wav "$run/model.wav" >/dev/null 2>&1
    if ! python3 "$here/../demovt/tests/compare-sound.py" "$run/capture" "$run/model.wav" "$run/capture/demo_000.avi" > "$run/sound.txt" 2>&1; then
        fail "$name sound" "$(cat "$run/sound.txt")"; return
    fi
    sed 's/^/    /' "$run/sound.txt"
    pass "$name sound"
    # The SB16 plays it in stereo: each side follows the model's same side (channels 0 and 3 left).
    if ! python3 -W ignore::DeprecationWarning "$here/../demovt/tests/compare-stereo.py" "$run/capture/demo_000.avi" "$run/model.wav" > "$run/stereo.txt" 2>&1; then
        fail "$name stereo" "$(cat "$run/stereo.txt")"; return
    fi
    sed 's/^/    /' "$run/stereo.txt"
    pass "$name stereo"
    zero="$(sed -n 's/^music time 0 at \(.*\) ms of .*/\1/p' "$run/sound.txt")"
    "$build/demo" --headless --max-frames 2200 --record "$run/model.mkv" --lossless --record-size 320x240 >/dev/null 2>&1
    modelZero="$(python3 "$here/../demovt/tests/compare-sound.py" --offset "$run/model.mkv" "$run/model.wav" |
        sed -n "s/^model time 0 at \(.*\) ms of the capture's sound.*/\1/p")"
    "$build/demovt-timeline" "$build/data/music.mod" "$build/data/music.cue" 6200 > "$run/timeline.txt"
    if ! python3 "$here/compare-scenes.py" "$run/timeline.txt" "$run/compare" "$zero" "$modelZero" "$run/capture" "$run/model" > "$run/scenes.txt" 2>&1; then
        fail "$name scenes" "$(cat "$run/scenes.txt")"; return
    fi
    sed 's/^/    /' "$run/scenes.txt"
    pass "$name scenes"
}

show WholeShow "" 1 3 --sound
# A key waiting from the start ends the opening after its first frame and every later scene
# after its frame, as on the model with the key at time 0: a tenth of the show's frames, of
# which the unwaited fades are a larger share, so the count follows the processor's speed more
# (at the bundled cycles the program, optimised whole, runs them in 793 frames where the model
# shows 836). Without a card: the player keeps time from the timer.
show KeyedShow "--key-at 0" 7 15 --no-sound-blaster --key-after 0.3

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
