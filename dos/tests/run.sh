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

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
