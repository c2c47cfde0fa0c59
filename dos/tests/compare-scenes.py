#!/usr/bin/env python3
"""Holds the scene changes of DOSBox's capture against the model's, counted from the music.

    compare-scenes.py TIMELINE REPORT_DIR MUSIC_MS MODEL_MUSIC_MS CAPTURE_DIR MODEL_DIR

TIMELINE: the model player's timeline of the module (demovt-timeline MODULE CUESHEET TICKS: a
line a tick, its BPM, the state bytes its cue entries changed); REPORT_DIR: what
compare-frames.py wrote for the capture (model-runs.txt: the model's runs of equal frames); MUSIC_MS: where the music starts in
the sound of the capture's show file, in ms from that file's start (compare-sound.py finds it);
MODEL_MUSIC_MS: the machine time at which the model hears its first tick (a recording of the
model's run, its sound placed where heard, held against its WAV says it); CAPTURE_DIR: DOSBox's
capture; MODEL_DIR: the model's frames (build/demo --headless --frames).

Where a frame lies on the music's clock. The model's frame f begins (line 0) at machine time
f / 70.086 s. DOSBox hands a frame to its capture when its active display is drawn and writes
with it the sound mixed since the frame before; the file's first frame has none (its sound
stream holds one packet fewer than it has frames, the first of them a frame long). So the sound
of capture frame i's scan lies just before i / 70.086 s of the file, and its line 0 at
(i - 400/449) / 70.086 s.

Each tick whose cue entries changed a state byte is a marker, heard at the sum of the ticks
before it (floor(48000 x 2.5 / BPM) samples at 48 kHz each) from the music's start. The scene
change, on either side, is the first frame from SEARCH frames before the marker's expected
frame that shows other colours than the frame before it (a text's colour, a picture, a fade,
on any row) or whose most common colour covers a twentieth of the screen more or less (the
boxes grown or shrunk): the boxes' motion alone is no change, since where they stand follows
how many frames each side drew before (the fades that do not wait for the retrace take as many
frames as the processor needs), not the music. Both sides run the same frames from the scene's
start, so a scene whose first frames draw nothing new (a title starts in the backdrop's
colour) is seen as late on both. Each capture's change lies within SLACK frames of the model's,
on the music's clock; where the scene begins with a picture's load, anywhere from the frame
scanned when the marker is heard to the model's change (the model's file reads take time,
DOSBox's none).

Prints a line a marker and exits 1 when one is off by more, or is not found.
"""
import collections
import glob
import math
import subprocess
import sys

FPS = 25175000 / 359200
SLACK = 2
SEARCH = 20    # frames from the one scanned when the marker is heard where the change is looked for
HOLD = 40      # frames a picture the model holds (a scene that begins with a picture's load)
CAPTURE_LAG = 400 / 449  # capture frame i's line 0 lies this many frames before i on the file's sound
WIDTH, HEIGHT = 320, 200
FRAME = WIDTH * HEIGHT * 3
GROWN = WIDTH * HEIGHT // 20
# What both sides keep of the DAC's 6 bits (as compare-frames.py reduces them).
REDUCE = "lutrgb=r='floor(val/8)':g='floor(val/4)':b='floor(val/8)'"


def markers(timeline):
    """(tick, seconds from the first tick, the bytes it changed) for each marker tick."""
    result, at = [], 0.0
    with open(timeline) as lines:
        for line in lines:
            fields = line.split()
            if len(fields) < 5:
                continue
            if len(fields) > 5:
                result.append((int(fields[0]), at, " ".join(fields[5:])))
            at += (48000 * 5 // (2 * int(fields[4]))) / 48000
    return result


def decoded(command, wanted):
    """{index: frame} of the raw reduced frames ffmpeg decodes whose index is wanted."""
    result = {}
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    index, last = 0, max(wanted)
    while index <= last:
        frame = process.stdout.read(FRAME)
        if len(frame) < FRAME:
            break
        if index in wanted:
            result[index] = frame
        index += 1
    process.kill()
    process.wait()
    return result


def capture_frames(capture_dir, wanted):
    """The capture's frames of the show's mode (640 x 400; text mode has files of its own)."""
    result, base = {}, 0
    scale = f"scale={WIDTH}:{HEIGHT}:flags=neighbor,format=rgb24,{REDUCE}"
    for avi in sorted(glob.glob(f"{capture_dir}/*.avi")):
        probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=width,height,nb_frames", "-of", "csv=p=0", avi],
                               capture_output=True, text=True).stdout.strip().split(",")
        if probe[:2] != ["640", "400"]:
            continue
        count = int(probe[2])
        here = {i - base for i in wanted if base <= i < base + count}
        if here:
            got = decoded(["ffmpeg", "-v", "error", "-i", avi, "-an", "-vf", scale, "-f", "rawvideo", "-"], here)
            result.update({i + base: f for i, f in got.items()})
        base += count
    return result


def model_frames(model_dir, first, last):
    got = decoded(["ffmpeg", "-v", "error", "-framerate", "70", "-start_number", str(first), "-i",
                   f"{model_dir}/%05d.png", "-frames:v", str(last - first + 1), "-vf", f"format=rgb24,{REDUCE}",
                   "-f", "rawvideo", "-"], set(range(last - first + 1)))
    return {i + first: f for i, f in got.items()}


def looks(frame):
    """The colours a frame shows and how much of it the most common one covers."""
    counts = collections.Counter(frame[k:k + 3] for k in range(0, FRAME, 3))
    return set(counts), max(counts.values())


def first_change(frames, start):
    """The first frame from `start` that shows other colours than the one before it, or whose most
    common colour covers a twentieth of the screen more or less; None when there is none."""
    before = frames.get(start - 1)
    if before is None:
        return None
    colours, most = looks(before)
    for index in range(start, start + SEARCH + 1):
        if index not in frames:
            return None
        now, now_most = looks(frames[index])
        if now != colours or abs(now_most - most) > GROWN:
            return index
        colours, most = now, now_most
    return None


def main():
    timeline, report, capture_dir, model_dir = sys.argv[1], sys.argv[2], sys.argv[5], sys.argv[6]
    zero, model_zero = float(sys.argv[3]), float(sys.argv[4])
    runs = []  # the model's runs of equal frames: (first frame, frames)
    with open(f"{report}/model-runs.txt") as lines:
        for line in lines:
            fields = line.split()
            runs.append((int(fields[0]), int(fields[1].strip("x"))))
    shown = runs[-1][0] + runs[-1][1]
    # Model frame f begins when capture frame f + shift + CAPTURE_LAG does, on the music's clock.
    shift = (zero - model_zero) / 1000 * FPS
    found = []
    for tick, seconds, change in markers(timeline):
        # The frames being scanned when the marker is heard: nothing of its scene shows before.
        model_start = math.floor((model_zero / 1000 + seconds) * FPS)
        capture_start = math.floor((zero / 1000 + seconds) * FPS + CAPTURE_LAG)
        if model_start + SEARCH >= shown:
            break
        found.append((tick, seconds, change, model_start, capture_start))
    wanted = {i for *_, start in found for i in range(start - 1, start + SEARCH + 1)}
    captured = capture_frames(capture_dir, wanted)
    failures, worst = 0, 0.0
    for tick, seconds, change, model_start, capture_start in found:
        model = first_change(model_frames(model_dir, model_start - 1, model_start + SEARCH), model_start)
        scene = first_change(captured, capture_start)
        if model is None or scene is None:
            side = "the model's frames" if model is None else "the capture"
            print(f"FAIL tick {tick} ({change}): no scene change in {side} within {SEARCH} frames of the marker")
            failures += 1
            worst = math.inf
            continue
        # Where the model's change is a picture it holds, after its load: DOSBox's comes anywhere
        # from the marker on.
        load = any(model <= first <= model + 2 and length >= HOLD for first, length in runs)
        at = scene - CAPTURE_LAG - shift  # the capture's change as a model frame, on the music's clock
        off = round(at - model)
        if load:
            off = 0 if model_start <= at <= model else round(at - model if at > model else at - model_start)
        worst = max(worst, abs(off))
        verdict = "ok" if abs(off) <= SLACK else "FAIL"
        failures += verdict == "FAIL"
        what = f"model frame {model}" + (f" (after its picture's load; heard in {model_start})" if load else "")
        print(f"{verdict} tick {tick} ({change}) at {seconds:.3f} s of the music: {what}, "
              f"in the capture frame {scene} ({at:.2f} on the model's clock), {off:+d} frames off")
    print(f"scene changes off by at most {worst} frames from the model's (allowed {SLACK})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
