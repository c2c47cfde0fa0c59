#!/usr/bin/env bash
# The whole show with DEMOVT on one Sound Blaster model, captured by DOSBox (the DOS show's
# harness, under Xvfb) and held against the model's rendering: the sound (compare-sound.py) and
# the two sides (compare-stereo.py; "mono" for a card that plays mono).
#
#   tests/capture-card.sh OUT NATIVE SBTYPE [mono]    SBTYPE: DOSBox's sbtype (sb16, sbpro2, sb2, sb1)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "${1:?usage: capture-card.sh OUT NATIVE SBTYPE [mono]}" && pwd)
native=$(cd "${2:?}" && pwd)
card=${3:?}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/dos"
find "$out" -maxdepth 1 -type f -exec cp {} "$scratch/dos/" \;
sed -i "s/^\[autoexec\]/[sblaster]\nsbtype=$card\n\n[autoexec]/" "$scratch/dos/dosbox.conf"
DOS_TOOLS=$out/../dos-tests bash "$here/../../tests/dosbox-run.sh" --capture --timeout 400 "$scratch/dos" "$scratch/work" DEMOVT DEMO >/dev/null || exit 1
head -1 "$scratch/work/c/OUT.TXT" | tr -d '\r'
"$native/demo" --headless --wav "$scratch/model.wav" >/dev/null 2>&1
python3 -W ignore::DeprecationWarning "$here/compare-sound.py" "$scratch/work/capture" "$scratch/model.wav" "$scratch/work/capture/demo_000.avi"
sound=$?
python3 -W ignore::DeprecationWarning "$here/compare-stereo.py" "$scratch/work/capture/demo_000.avi" "$scratch/model.wav" ${4:-}
stereo=$?
[ $sound = 0 ] && [ $stereo = 0 ]
