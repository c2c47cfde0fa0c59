#!/usr/bin/env bash
# Holds DOSBox's video capture of the show against the model's headless frames:
#   compare-frames.sh CAPTURE_DIR MODEL_FRAMES_DIR REPORT_DIR
# Both sides are decoded with ffmpeg to RGB, DOSBox's 640 x 400 halved to the 320 x 200 it
# doubled, and the colours taken back to what both sides hold of the DAC's 6 bits: DOSBox's VGA
# (machine=vgaonly, which looks the DAC up line by line) captures 16-bit colour, red and blue
# with the DAC's upper 5 bits, green with all 6; v >> 3 and v >> 2 undo either side's rule
# from there to 8 bits. Then every frame is hashed. A run of equal frames counts once. Every
# captured frame must be one the model displayed, in the model's order; each model frame held
# for HOLD frames or more (the pictures, held until the music's markers) must be captured.
# Writes REPORT_DIR/summary.txt and the frame lists; exits 1 when the capture falls short.
set -euo pipefail
capture="$1"; model="$2"; report="$3"
hold="${HOLD:-40}"
mkdir -p "$report"
: > "$report/mismatches.txt"; : > "$report/matches.txt"
sixBits="lutrgb=r='floor(val/8)':g='floor(val/4)':b='floor(val/8)'"

# The show's files: the 640 x 400 ones (text mode before and after comes in files of its own).
: > "$report/captured.md5"
for avi in "$capture"/*.avi; do
    size="$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$avi")"
    [ "$size" = "640,400" ] || continue
    ffmpeg -v error -i "$avi" -an -vf "scale=320:200:flags=neighbor,format=rgb24,$sixBits" -f framemd5 - |
        awk -F', *' '!/^#/ {print $NF}' >> "$report/captured.md5"
done
ffmpeg -v error -framerate 70 -i "$model/%05d.png" -vf "format=rgb24,$sixBits" -f framemd5 - |
    awk -F', *' '!/^#/ {print $NF}' > "$report/model.md5"

awk -v hold="$hold" -v report="$report" '
    # Runs of equal frames: the hash, where the run starts and how long it is.
    function collapse(hashes, n, runs, starts, lengths,    i, k) {
        k = 0
        for (i = 1; i <= n; ++i) {
            if (k > 0 && hashes[i] == runs[k]) { ++lengths[k]; continue }
            runs[++k] = hashes[i]; starts[k] = i - 1; lengths[k] = 1
        }
        return k
    }
    FNR == NR { model[++m] = $1; next }
    { captured[++c] = $1 }
    END {
        mRuns = collapse(model, m, mr, ms, ml)
        cRuns = collapse(captured, c, cr, cs, cl)
        for (i = 1; i <= mRuns; ++i) if (!(mr[i] in first)) first[mr[i]] = i
        at = 1; matched = 0; foreign = 0; outOfOrder = 0
        for (i = 1; i <= cRuns; ++i) {
            if (!(cr[i] in first)) {
                ++foreign
                printf "capture frame %d (%d frames): not a model frame\n", cs[i], cl[i] > report "/mismatches.txt"
                continue
            }
            for (j = at; j <= mRuns && mr[j] != cr[i]; ++j) {}
            if (j > mRuns) {
                ++outOfOrder
                printf "capture frame %d: model frame %d, out of order\n", cs[i], ms[first[cr[i]]] > report "/mismatches.txt"
                continue
            }
            seen[j] = 1; at = j + 1; ++matched
            printf "%d %d %d\n", cs[i], ms[j], cl[i] > report "/matches.txt"
        }
        held = 0; heldMissing = 0; skipped = 0
        for (j = 1; j <= mRuns; ++j) {
            if (ml[j] >= hold) { ++held; if (!seen[j]) { ++heldMissing; printf "model frame %d held %d frames: not captured\n", ms[j], ml[j] > report "/mismatches.txt" } }
            if (!seen[j]) ++skipped
        }
        printf "captured frames %d (%d distinct runs), model frames %d (%d distinct runs)\n", c, cRuns, m, mRuns
        printf "captured runs matched in order %d, not model frames %d, out of order %d\n", matched, foreign, outOfOrder
        printf "model runs held %d frames or more: %d, captured %d\n", hold, held, held - heldMissing
        printf "model runs never captured %d\n", skipped
        exit (foreign + outOfOrder + heldMissing > 0) ? 1 : 0
    }
' "$report/model.md5" "$report/captured.md5" | tee "$report/summary.txt"
