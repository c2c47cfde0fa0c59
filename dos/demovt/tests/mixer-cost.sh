#!/usr/bin/env bash
# What DEMOVT's mixer costs: an empty loop counted over 10 s of the BIOS clock while the music
# plays, with the Sound Blaster (the mixer) and without one (silent, ticks from the timer), in
# DOSBox at the bundled dosbox.conf's cycles. The share of the processor the mixer takes is
# 1 - (turns with sound) / (turns silent).
#
#   tests/mixer-cost.sh OUT [NATIVE]     OUT holds DEMOVT.COM and dosbox.conf; NATIVE the native build
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "${1:?usage: mixer-cost.sh OUT [NATIVE]}" && pwd)
data=$(cd "${2:-$here/../../../build}" && pwd)/data
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
nasm -f bin -i "$here/" -i "$here/../" -o "$scratch/TESTDV.COM" "$here/TESTDV.ASM"
cp "$out/DEMOVT.COM" "$scratch/"
cp "$data/music.mod" "$scratch/MUSIC.MOD"
cp "$data/music.cue" "$scratch/MUSIC.CUE"
cycles=$(sed -n 's/^cycles=//p' "$out/dosbox.conf")
count() {  # SBTYPE
  printf '[cpu]\ncore=normal\ncputype=386\ncycles=%s\n[sblaster]\nsbtype=%s\n[speaker]\npcspeaker=false\n' "$cycles" "$1" > "$scratch/$1.conf"
  printf '@echo off\r\nDEMOVT > L.TXT\r\nTESTDV B > B.TXT\r\nDEMOVT /U > U.TXT\r\n' > "$scratch/T.BAT"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$scratch/$1.conf" \
    -c "mount c \"$scratch\"" -c "c:" -c "call T.BAT" -c "exit" > "$scratch/$1.log" 2>&1
  tr -d '\r' < "$scratch/B.TXT"
}
silent=$(count none)
sound=$(count sb16)
echo "cycles $cycles: loop turns in 10 s silent $silent, with the Sound Blaster $sound"
awk -v a="$silent" -v b="$sound" 'BEGIN { printf "the mixer takes %.1f %% of the processor\n", 100 * (1 - b / a) }'
