#!/usr/bin/env python3
"""Holds the scene changes of DOSBox's capture against the model's, counted from the music.

    compare-scenes.py TIMELINE REPORT_DIR MUSIC_MS MODEL_MUSIC_MS

TIMELINE: the model player's timeline of the module (demovt-timeline MODULE CUESHEET TICKS: a
line a tick, its BPM, the state bytes its cue entries changed); REPORT_DIR: what
compare-frames.py wrote for the capture (frames.txt, model-runs.txt); MUSIC_MS: where the music
starts in the sound of the capture's show file, in ms from that file's start (compare-sound.py
finds it); MODEL_MUSIC_MS: the machine time at which the model hears its first tick (a
recording of the model's run, its sound placed where heard, held against its WAV says it).
DOSBox writes each frame with the sound mixed while it was scanned, so capture frame i is heard
with the sound i / 70.086 s into the file.

Each tick whose cue entries changed a state byte is a marker, heard at the sum of the ticks
before it (floor(48000 x 2.5 / BPM) samples at 48 kHz each) from the music's start. A show that
draws frames while it waits reads it after its copy at the first retrace after it is heard and
shows the scene from the frame after; one that holds a frame polls, and shows it from the next
frame (from the beam's line on, on both sides: each row shows what stands at its line).
Where the scene begins with a picture's load, the picture comes some frames
later (the model's file reads take time, DOSBox's none). The capture's scene change is its first
frame, from SEARCH frames before the expected one, that the frame comparison found to be none of
the frames the model showed in the LOOKBACK frames before its change (a frame of the new scene,
a palette change, or a frame the model never showed). Each lies within SLACK frames of the
model's, both counted from the music's start (before the model's scene frame, or after its
picture's frame).

Limits: a scene whose first frames draw nothing new (a title starts in the backdrop's colour)
shows later than it starts wherever the show's frame count differs from the model's (the fades
that do not wait for the retrace take as many frames as the processor needs), and a run whose
frames come late for their retrace falls behind the model's positions of the boxes.

Prints a line a marker and exits 1 when one is off by more, or is not found.
"""
import math
import sys

FPS = 25175000 / 359200
SLACK = 2
SEARCH = 10    # frames around the expected one where the capture's scene change is looked for
LOOKBACK = 70  # frames of the scene before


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


def main():
    timeline, report = sys.argv[1], sys.argv[2]
    zero, model_zero = float(sys.argv[3]), float(sys.argv[4])
    model_starts = []
    with open(f"{report}/model-runs.txt") as lines:
        for line in lines:
            model_starts.append(int(line.split()[0]))
    captured = []  # (first frame, frames, the model run it matched: (first frame, frames) or None)
    with open(f"{report}/frames.txt") as lines:
        for line in lines:
            fields = line.split()
            first, length = int(fields[1]), int(fields[2].strip("x:"))
            matched = fields[3] in ("exact", "font", "split")  # colour: the DAC changed
            captured.append((first, length, (int(fields[5]), int(fields[6][1:])) if matched else None))
    shown = model_starts[-1] + 1
    # Model frame f is heard with the capture's frame f + shift.
    shift = (zero - model_zero) / 1000 * FPS
    failures, worst = 0, 0.0
    for tick, seconds, change in markers(timeline):
        # A show that draws frames while it waits reads the marker after its copy at the first
        # retrace after it is heard and draws the scene's first frame for the next one; one
        # that holds a frame polls, and its first DAC write shows from the next frame on (on
        # DOS from the line the beam is at).
        heard = math.ceil((model_zero / 1000 + seconds) * FPS)
        if heard + 1 >= shown:
            break
        holding = next(i for i, s in enumerate(model_starts) if s + 1 >= heard) - 1
        held = holding >= 0 and heard - model_starts[holding] >= 2
        acts = heard if held else heard + 1
        # Where the model's picture changes: at once, or after a picture's load (the model's
        # file reads take time, DOSBox's none).
        changes = next(s for s in model_starts if s >= acts)
        first, last = round(acts + shift), round(changes + shift)
        # The capture's scene change: its first frame near there that shows none of the frames
        # the model showed in the LOOKBACK frames before its change.
        scene = next((start for start, length, m in captured
                      if start + length > first - SEARCH
                      and not (m is not None and m[0] < changes and m[0] + m[1] > changes - LOOKBACK)), None)
        if scene is None:
            print(f"FAIL tick {tick} ({change}): model frame {acts}, no scene change in the capture after it")
            failures += 1
            worst = math.inf
            continue
        scene = max(scene, first - SEARCH)
        off = scene - first if scene < first else max(0, scene - last)
        worst = max(worst, abs(off))
        verdict = "ok" if abs(off) <= SLACK else "FAIL"
        failures += verdict == "FAIL"
        load = f" (its picture at {changes})" if changes != acts else ""
        where = f"frame {first}" + (f" to {last}" if load else "")
        print(f"{verdict} tick {tick} ({change}) at {seconds:.3f} s of the music: model frame {acts}{load}, "
              f"in the capture {where}; there: {scene}, {off:+d} frames off")
    print(f"scene changes off by at most {worst} frames from the model's (allowed {SLACK})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
