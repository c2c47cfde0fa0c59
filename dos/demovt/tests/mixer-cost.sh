#!/usr/bin/env bash
# What DEMOVT's mixer costs: an empty loop counted over 10 s of the BIOS clock while the music
# plays, without a Sound Blaster (silent, ticks from the timer) and with each card in the format
# DEMOVT gives it (SB16 16-bit stereo, SB Pro 8-bit stereo, SB 2.0 8-bit mono), in DOSBox at the
# bundled dosbox.conf's cycles, linear; on the SB16 also cubic. The share of the processor the
# mixer takes is 1 - (turns with the card) / (turns silent).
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
count() {  # SBTYPE [INTERPOLATION]
  printf '[cpu]\ncore=normal\ncputype=386\ncycles=%s\n[sblaster]\nsbtype=%s\n[speaker]\npcspeaker=false\n' "$cycles" "$1" > "$scratch/$1.conf"
  printf '@echo off\r\nDEMOVT > L.TXT\r\nTESTDV B %s > B.TXT\r\nDEMOVT /U > U.TXT\r\n' "${2:-}" > "$scratch/T.BAT"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$scratch/$1.conf" \
    -c "mount c \"$scratch\"" -c "c:" -c "call T.BAT" -c "exit" > "$scratch/$1.log" 2>&1
  tr -d '\r' < "$scratch/B.TXT"
}
silent=$(count none)
echo "cycles $cycles: loop turns in 10 s silent $silent"
for run in "sb16 1 linear" "sb16 2 cubic" "sbpro2 1 linear" "sb2 1 linear"; do
  read -r card interpolation name <<<"$run"
  sound=$(count $card $interpolation)
  format=$(tr -d '\r' < "$scratch/L.TXT" | sed -n 's/.*; \(.*\)/\1/p' | head -1)
  awk -v a="$silent" -v b="$sound" -v what="$card ($format, $name)" \
    'BEGIN { printf "%s: loop turns %d, the mixer takes %.1f %% of the processor\n", what, b, 100 * (1 - b / a) }'
done
