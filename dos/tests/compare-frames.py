#!/usr/bin/env python3
"""Holds DOSBox's video capture of the show against the model's headless frames.

    compare-frames.py CAPTURE_DIR MODEL_FRAMES_DIR REPORT_DIR

Both sides are decoded with ffmpeg to RGB, DOSBox's 640 x 400 halved to the 320 x 200 it
doubled, and the colours taken back to what both hold of the DAC's 6 bits: DOSBox's VGA
(machine=vgaonly, which looks the DAC up line by line) captures 16-bit colour, red and blue
with the DAC's upper 5 bits, green with all 6; v >> 3 and v >> 2 undo either side's rule from
there to 8 bits. The model's frames are palette PNGs, or RGB ones where the DAC changed while the
frame was scanned (each row in its own palette): ffmpeg reads both. Both sides scan each frame
line by line. A run of equal frames counts once. Each captured frame is, in the model's order:
  exact  - one the model displayed;
  font   - one the model displayed but for pixels of text: the show draws its texts from the
           BIOS's 8 x 8 font, and DOSBox's ROM font is not the model's;
  split  - rows from the top of one model frame and the rest from the one before it (or the
           reverse): a page copy that the beam overtook, so where the split falls depends on
           the processor's speed;
  bands  - each row that row of a model frame or of the one before or after it, or part-way
           between them pixel by pixel (a row scanned while the DAC was being written): a DAC
           write or page copy inside the frame that crosses it at other rows than on the model,
           because the processor's speed is another (DOSBox's cycles against the model's costs);
  colour - a model frame's pixels in other colours, row by row: a DAC write before or inside
           the displayed frame at another moment than on the model (the picture's palette set
           before the retrace wait, the fades); it too depends on the processor's speed;
  other  - none of these: a fault on one side.
Every model frame held 40 frames or more (the pictures, held until the music's markers) must be
captured. Writes REPORT_DIR/summary.txt and REPORT_DIR/frames.txt (each captured run: its first
frame and length, its kind, and the model run it is: first frame and length); exits 1 when a held frame is missing. How many 'other' frames a run may have
is the caller's to judge.
"""
import glob
import hashlib
import subprocess
import sys

WIDTH, HEIGHT = 320, 200
ROW = WIDTH * 3
FRAME = ROW * HEIGHT
HOLD = 40
AHEAD = 100  # frames a captured frame may be ahead of the model's next run, or of its own time
REDUCE = "lutrgb=r='floor(val/8)':g='floor(val/4)':b='floor(val/8)'"

# The texts' colours as both sides reduce them: the title ramp 10..49 is (i, i, 63) for i = 1..40
# (its last entry is the backdrop's colour) and the wave text's colour 60 is (20, 20, 0).
TEXT_COLOURS = {bytes((i >> 1, i, 31)) for i in range(1, 40)} | {bytes((10, 20, 0))}


def frames(command):
    """Yields the raw reduced frames ffmpeg decodes."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    while True:
        frame = process.stdout.read(FRAME)
        if len(frame) < FRAME:
            break
        yield frame
    process.wait()


def runs(source):
    """Collapses equal neighbours: [(frame, first index, length)]."""
    result = []
    for index, frame in enumerate(source):
        if result and result[-1][0] == frame:
            result[-1][2] += 1
        else:
            result.append([frame, index, 1])
    return result


def rows(frame):
    return [frame[y * ROW:(y + 1) * ROW] for y in range(HEIGHT)]


def only_text_differs(a, b):
    for y in range(HEIGHT):
        ra, rb = a[y * ROW:(y + 1) * ROW], b[y * ROW:(y + 1) * ROW]
        if ra == rb:
            continue
        for x in range(0, ROW, 3):
            pa, pb = ra[x:x + 3], rb[x:x + 3]
            if pa != pb and pa not in TEXT_COLOURS and pb not in TEXT_COLOURS:
                return False
    return True


def recoloured(frame, model_frame):
    """True when `frame` is `model_frame`'s pixels in other colours, row by row: the colours of
    each row of one map onto the other's one way (two colours may become one: a palette may have
    equal entries). The DAC changed before or while the beam scanned the frame, at another
    moment than on the model; both sides scan line by line, so a row of either may be in the
    palette before the change while the same row of the other is in the one after it."""
    for y in range(HEIGHT):
        a, b = frame[y * ROW:(y + 1) * ROW], model_frame[y * ROW:(y + 1) * ROW]
        if a != b and not maps_onto(b, a) and not maps_onto(a, b):
            return False
    return True


def maps_onto(source, target):
    """Whether each colour of the row `source` stands for one colour in `target`."""
    forward = {}
    for x in range(0, ROW, 3):
        if forward.setdefault(source[x:x + 3], target[x:x + 3]) != target[x:x + 3]:
            return False
    return True


def split_row(frame, upper, lower):
    """The row at which `frame` turns from `upper`'s rows to `lower`'s, or None."""
    fr, ur, lr = rows(frame), rows(upper), rows(lower)
    y = 0
    while y < HEIGHT and fr[y] == ur[y]:
        y += 1
    split = y
    while y < HEIGHT and fr[y] == lr[y]:
        y += 1
    return split if y == HEIGHT and 0 < split < HEIGHT else None


def band_rows(frame, before, model_frame, after):
    """How `frame` is made of rows of `model_frame` and of the model frames before and after it,
    or None: each row is that row of one of them, or part-way between them pixel by pixel (a
    row scanned while the DAC was being written, some entries new, the rest not yet), and not
    all of one. The same pixels with the DAC, or the page, as they stood a frame before or
    after: both sides scan line by line, and a DAC write or a page copy inside a frame crosses
    it at another row when the processor's speed is another. Returned as the runs of rows:
    [(first row, last row, source)], source 0, 1 or 2 for before, the frame, after, or 'part-way'."""
    fr = rows(frame)
    sources = [rows(before), rows(model_frame), rows(after) if after else None]
    bands = []
    for y in range(HEIGHT):
        source = next((i for i, s in enumerate(sources) if s and s[y] == fr[y]), None)
        if source is None:
            candidates = [s[y] for s in sources if s]
            for x in range(0, ROW, 3):
                if not any(c[x:x + 3] == fr[y][x:x + 3] for c in candidates):
                    return None
            source = "part-way"
        if bands and bands[-1][2] == source:
            bands[-1][1] = y
        else:
            bands.append([y, y, source])
    return bands if len(bands) > 1 else None


def main():
    capture_dir, model_dir, report_dir = sys.argv[1:4]
    scale = ["-vf", f"scale={WIDTH}:{HEIGHT}:flags=neighbor,format=rgb24,{REDUCE}"]
    captured = []
    for avi in sorted(glob.glob(f"{capture_dir}/*.avi")):
        size = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "stream=width,height", "-of", "csv=p=0", avi],
                              capture_output=True, text=True).stdout.strip()
        if size == "640,400":  # the show's mode 13h; text mode before and after has files of its own
            captured += runs(frames(["ffmpeg", "-v", "error", "-i", avi, "-an", *scale, "-f", "rawvideo", "-"]))
    model = runs(frames(["ffmpeg", "-v", "error", "-framerate", "70", "-i", f"{model_dir}/%05d.png",
                         "-vf", f"format=rgb24,{REDUCE}", "-f", "rawvideo", "-"]))
    captured_count = sum(r[2] for r in captured)
    model_count = sum(r[2] for r in model)
    # Frames with one palette are palette PNGs, those whose DAC changed while they were scanned
    # RGB: ffmpeg must have read every one of both.
    model_files = len(glob.glob(f"{model_dir}/*.png"))
    if model_count != model_files:
        print(f"read {model_count} of the model's {model_files} frames")
        return 1
    where = {}
    for j, (frame, _, _) in enumerate(model):
        where.setdefault(hashlib.md5(frame).digest(), []).append(j)

    held = [j for j, r in enumerate(model) if r[2] >= HOLD]
    counts = {"exact": 0, "font": 0, "split": 0, "bands": 0, "colour": 0, "other": 0}
    seen = set()
    at = 0  # the next model run the capture may show
    lines = []
    for frame, start, length in captured:
        kind, j, note = "other", None, ""
        # Not far ahead: the show draws some frames twice (the same picture later on), and a
        # frame of one run that is a later run's would leave every run in between unmatched.
        # Ahead of the next run, or of the captured frame's own time: after a stretch of late
        # frames (each drawn frame shown for two retraces, the boxes a step a frame drawn) the
        # capture has shown fewer of the model's frames than the time that has passed, and the
        # next scene, which starts on the music's time, is that far past the model's next run.
        ahead = max(model[min(at, len(model) - 1)][1], start) + AHEAD
        later = [k for k in where.get(hashlib.md5(frame).digest(), []) if k >= max(at - 1, 0) and model[k][1] < ahead]
        if later:
            kind, j = "exact", later[0]
        else:
            for k in range(max(at - 1, 0), min(at + 4, len(model))):
                if only_text_differs(frame, model[k][0]):
                    kind, j = "font", k
                    break
            if kind == "other":
                for k in range(max(at - 1, 1), min(at + 4, len(model))):
                    row = split_row(frame, model[k][0], model[k - 1][0])
                    if row is not None:
                        kind, j, note = "split", k, f"rows 0-{row - 1} of model frame {model[k][1]}, the rest of {model[k - 1][1]}"
                        break
                    row = split_row(frame, model[k - 1][0], model[k][0])
                    if row is not None:
                        kind, j, note = "split", k, f"rows 0-{row - 1} of model frame {model[k - 1][1]}, the rest of {model[k][1]}"
                        break
            if kind == "other":
                for k in range(max(at - 1, 1), min(at + 4, len(model))):
                    bands = band_rows(frame, model[k - 1][0], model[k][0], model[k + 1][0] if k + 1 < len(model) else None)
                    if bands is not None:
                        names = [model[k - 1][1], model[k][1], model[k + 1][1] if k + 1 < len(model) else None]
                        kind, j = "bands", k
                        note = "rows " + ", ".join(f"{first}-{last} " + (f"of model frame {names[source]}" if source != "part-way" else "part-way")
                                                   for first, last, source in bands)
                        break
            if kind == "other":
                for k in range(max(at - 2, 0), min(at + 4, len(model))):
                    if recoloured(frame, model[k][0]):
                        kind, j = "colour", k
                        break
        counts[kind] += 1
        if j is not None:
            seen.add(j)
            at = max(at, j + 1)
        model_frame = f"{model[j][1]} x{model[j][2]}" if j is not None else "-"
        lines.append(f"capture {start} x{length}: {kind} model {model_frame} {note}".rstrip())

    missing = [model[j][1] for j in held if j not in seen]
    never = len(model) - len(seen)
    summary = [
        f"captured frames {captured_count} ({len(captured)} runs of equal frames), model frames {model_count} ({len(model)} runs)",
        f"captured runs: exact {counts['exact']}, font {counts['font']}, split {counts['split']}, bands {counts['bands']}, colour {counts['colour']}, other {counts['other']}",
        f"model runs held {HOLD} frames or more: {len(held)}, captured {len(held) - len(missing)}",
        f"model runs not shown by the capture: {never}",
    ]
    with open(f"{report_dir}/frames.txt", "w") as out:
        out.write("\n".join(lines) + "\n")
    with open(f"{report_dir}/model-runs.txt", "w") as out:
        out.write("".join(f"{first} x{length}\n" for _, first, length in model))
    with open(f"{report_dir}/summary.txt", "w") as out:
        out.write("\n".join(summary) + "\n")
    print("\n".join(summary))
    if missing:
        print("held model frames not captured:", " ".join(map(str, missing)))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
