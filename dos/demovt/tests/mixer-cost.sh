#!/usr/bin/env bash
# What DEMOVT's mixer costs: an empty loop counted over 10 s of the BIOS clock while the music
# plays, without a Sound Blaster (silent, ticks from the timer) and with each card in the format
# DEMOVT gives it (SB16 16-bit stereo, SB Pro 8-bit stereo, SB 2.0 8-bit mono), in DOSBox at the
# bundled dosbox.conf's cycles (or CYCLES), linear; on the SB16 also cubic. The share of the
# processor the mixer takes is 1 - (turns with the card) / (turns silent). Then, with the same
# card, TESTDV G: the longest the foreground waited (a turn of its poll of the VGA's retrace bit:
# the loop's own few microseconds and the interrupts in it), in microseconds and in cycles at
# this setting, against the retrace pulse's 64 us, and the retraces hidden in 10 s.
#
#   tests/mixer-cost.sh OUT [NATIVE [CYCLES [DEMOVT OPTIONS...]]]
#       OUT holds DEMOVT.COM and dosbox.conf; NATIVE the native build; CYCLES a fixed count
#       (default: dosbox.conf's); the options go to DEMOVT (/R:11025).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "${1:?usage: mixer-cost.sh OUT [NATIVE [CYCLES [OPTIONS...]]]}" && pwd)
data=$(cd "${2:-$here/../../../build}" && pwd)/data
cycles=${3:-$(sed -n 's/^cycles=fixed //p' "$out/dosbox.conf")}
shift $(($# < 3 ? $# : 3))
options="$*"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
nasm -f bin -i "$here/" -i "$here/../" -o "$scratch/TESTDV.COM" "$here/TESTDV.ASM"
cp "$out/DEMOVT.COM" "$scratch/"
cp "$data/music.mod" "$scratch/MUSIC.MOD"
cp "$data/music.cue" "$scratch/MUSIC.CUE"
count() {  # SBTYPE [INTERPOLATION]: the loop's turns; G.TXT the waits
  printf '[dosbox]\nmachine=vgaonly\n[cpu]\ncore=normal\ncputype=386\ncycles=fixed %s\n[sblaster]\nsbtype=%s\n[speaker]\npcspeaker=false\n' "$cycles" "$1" > "$scratch/$1.conf"
  printf '@echo off\r\nDEMOVT %s > L.TXT\r\nTESTDV B %s > B.TXT\r\nTESTDV G > G.TXT\r\nDEMOVT /U > U.TXT\r\n' "$options" "${2:-}" > "$scratch/T.BAT"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$scratch/$1.conf" \
    -c "mount c \"$scratch\"" -c "c:" -c "call T.BAT" -c "exit" > "$scratch/$1.log" 2>&1
  tr -d '\r' < "$scratch/B.TXT"
}
silent=$(count none)
echo "cycles $cycles${options:+, DEMOVT $options}: loop turns in 10 s silent $silent; $(tr -d '\r' < "$scratch/G.TXT")"
for run in "sb16 1 linear" "sb16 2 cubic" "sbpro2 1 linear" "sb2 1 linear"; do
  read -r card interpolation name <<<"$run"
  sound=$(count $card $interpolation)
  format=$(tr -d '\r' < "$scratch/L.TXT" | sed -n 's/.*; \(.*\)/\1/p' | head -1)
  waits=$(tr -d '\r' < "$scratch/G.TXT")
  awk -v a="$silent" -v b="$sound" -v what="$card ($format, $name)" -v waits="$waits" -v cycles="$cycles" \
    'BEGIN { split(waits, w, " "); printf "%s: loop turns %d, the mixer takes %.1f %% of the processor; %s (%d cycles)\n",
             what, b, 100 * (1 - b / a), waits, w[3] * cycles / 1000 }'
done
