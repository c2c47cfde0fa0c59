#!/usr/bin/env bash
# Runs commands in DOSBox under Xvfb on a copy of a DOS folder, and leaves what the run gave:
#   dosbox-run.sh [options] FOLDER WORK COMMAND...
# FOLDER (build/dos/) is copied to WORK/c, which DOSBox mounts as C:. The commands go into a
# batch file, each line one command; the last command's errorlevel is written to WORK/c/EL.TXT,
# and what the commands write to the console to WORK/c/OUT.TXT (each command's output is
# appended). The settings are the folder's dosbox.conf with C: and the batch in its autoexec.
# The test programs (WAITKEY.COM, HOLDMEM.COM) come from DOS_TOOLS (default: FOLDER/../dos-tests).
# Options:
#   --capture        record the run with DOSBox's video capture (Ctrl+Alt+F5) into WORK/capture
#   --key-after S    press a key S seconds after the commands start (needs --capture's wait)
#   --cycles N       run the emulated CPU at a fixed N cycles a millisecond
#   --no-sound-blaster  no card (and no BLASTER): DEMOVT keeps time from the timer, silent
#   --setup CMD      run CMD (a shell command, in WORK/c) on the copy before DOSBox starts
#   --stop-after S   with --capture: stop the capture and DOSBox S seconds after the commands
#                    start, whatever they are doing (prints "stopped")
#   --timeout S      give up after S seconds (default 600)
# Exits 0 when DOSBox ran and EL.TXT was written; the errorlevel is printed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
capture=0 keyAfter="" cycles="" setup="" timeoutSeconds=600 stopAfter="" noCard=0
while [ $# -gt 0 ]; do
    case "$1" in
    --capture) capture=1; shift ;;
    --key-after) keyAfter="$2"; shift 2 ;;
    --cycles) cycles="$2"; shift 2 ;;
    --no-sound-blaster) noCard=1; shift ;;
    --setup) setup="$2"; shift 2 ;;
    --timeout) timeoutSeconds="$2"; shift 2 ;;
    --stop-after) stopAfter="$2"; shift 2 ;;
    *) break ;;
    esac
done
folder="$(cd "$1" && pwd)"; work="$2"; shift 2
rm -rf "$work"; mkdir -p "$work/c" "$work/capture"
work="$(cd "$work" && pwd)"
find "$folder" -maxdepth 1 -type f -exec cp {} "$work/c/" \;
cp "${DOS_TOOLS:-$folder/../dos-tests}"/*.COM "$work/c/"
[ -n "$setup" ] && (cd "$work/c" && eval "$setup")

# The batch file: the capture waits for a key before the commands, and again after them, so
# the harness can start and stop it around exactly what they show.
{
    echo "@ECHO OFF"
    [ "$capture" = 1 ] && echo "WAITKEY"
    for command in "$@"; do echo "$command >> OUT.TXT"; done
    for n in $(seq 255 -1 1); do echo "IF ERRORLEVEL $n GOTO L$n"; done
    echo "ECHO 0 > EL.TXT"
    echo "GOTO END"
    for n in $(seq 255 -1 1); do printf ':L%s\nECHO %s > EL.TXT\nGOTO END\n' "$n" "$n"; done
    echo ":END"
    [ "$capture" = 1 ] && echo "WAITKEY"
    echo "EXIT"
} | sed 's/$/\r/' > "$work/c/TEST.BAT"

# The folder's settings with the test's autoexec in place of its own.
sed '/^\[autoexec\]/,$d' "$folder/dosbox.conf" > "$work/dosbox.conf"
[ -n "$cycles" ] && sed -i "s/^cycles=.*/cycles=fixed $cycles/" "$work/dosbox.conf"
cat >> "$work/dosbox.conf" <<CONF
[dosbox]
captures=$work/capture
CONF
[ "$noCard" = 1 ] && printf '[sblaster]\nsbtype=none\n' >> "$work/dosbox.conf"
cat >> "$work/dosbox.conf" <<CONF
[autoexec]
mount c "$work/c"
c:
TEST.BAT
CONF

xvfb="" dosbox=""
cleanup() {
    [ -n "$dosbox" ] && kill "$dosbox" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    dosbox="" xvfb=""
}
trap cleanup EXIT
export SDL_AUDIODRIVER=dummy

# A server of our own; DOSBox once in a while finds it not yet taking clients, and is started
# again on a new one then.
startDosbox() {
    local displayFile="$work/display"
    rm -f "$displayFile"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$displayFile" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$displayFile" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$displayFile")"
    for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
    # Without this the server turns Ctrl+Alt+F5 into a console switch and DOSBox never sees F5;
    # -noreset keeps it when this client leaves.
    setxkbmap -option srvrkeys:none
    (cd "$work" && exec dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1) &
    dosbox=$!
}
for attempt in 1 2 3; do
    startDosbox
    sleep 1
    if kill -0 "$dosbox" 2>/dev/null || ! grep -q "Can't init SDL" "$work/dosbox.log"; then break; fi
    cleanup
done
deadline=$((SECONDS + timeoutSeconds))
# Through XTEST to the focused window: DOSBox takes no modifiers from keys sent to a window.
# DOSBox may be gone by then (a key the show left can end the last wait, and DOSBox with it):
# the search gives up rather than wait for a window that never comes back.
press() {
    timeout 10 xdotool search --sync --name DOSBox windowfocus --sync >/dev/null 2>&1 || return 0
    xdotool key --delay 100 "$@" || true
}

# The window's title names the program DOSBox runs.
waitForProgram() {
    while [ $SECONDS -lt $deadline ]; do
        xdotool search --name "Program: *$1" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    return 1
}

if [ "$capture" = 1 ]; then
    waitForProgram WAITKEY
    sleep 0.5
    press ctrl+alt+F5
    sleep 0.5
    press space
    started=$SECONDS
    if [ -n "$keyAfter" ]; then sleep "$keyAfter"; press Return; fi
    if [ -n "$stopAfter" ]; then
        while kill -0 "$dosbox" 2>/dev/null && [ $SECONDS -lt $((started + stopAfter)) ]; do sleep 0.2; done
        press ctrl+alt+F5
        sleep 1
        echo stopped
        exit 0
    fi
    while [ ! -s "$work/c/EL.TXT" ] && kill -0 "$dosbox" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.5; done
    # A key the show left may end the last WAITKEY by itself: DOSBox then closes the capture as
    # it exits.
    while kill -0 "$dosbox" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
        if xdotool search --name "Program: *WAITKEY" >/dev/null 2>&1; then
            press ctrl+alt+F5
            sleep 0.5
            press space
            break
        fi
        sleep 0.2
    done
fi
while kill -0 "$dosbox" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
if kill -0 "$dosbox" 2>/dev/null; then echo "dosbox-run: DOSBox still running after $timeoutSeconds s" >&2; exit 1; fi
dosbox=""
[ -s "$work/c/EL.TXT" ] || { echo "dosbox-run: the batch file wrote no errorlevel" >&2; exit 1; }
tr -d '\r\n ' < "$work/c/EL.TXT"; echo
