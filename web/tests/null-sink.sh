#!/usr/bin/env bash
# Runs a command with a PulseAudio server of its own whose only output is a null sink, so that a
# browser's audio context plays (and its clock runs) on a machine with no sound card. The server
# lives in a fresh folder and ends with the command.
#   web/tests/null-sink.sh COMMAND...
set -euo pipefail
folder=$(mktemp -d /tmp/demo-pulse-XXXXXX)
export PULSE_RUNTIME_PATH=$folder XDG_RUNTIME_DIR=$folder PULSE_SERVER=unix:$folder/native
# As root PulseAudio warns that it is not meant for root; it runs all the same.
pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --log-level=error \
  --load="module-null-sink sink_name=null" --load="module-native-protocol-unix socket=$folder/native" \
  2>"$folder/log" &
server=$!
finish() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$folder"; }
trap finish EXIT
for _ in $(seq 50); do
  [ -S "$folder/native" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$folder/log" >&2; echo "null-sink.sh: PulseAudio did not start" >&2; exit 1; }
  sleep 0.1
done
"$@"
