#!/usr/bin/env python3
"""Holds the sound DOSBox captured against the model's rendering of the same run.

    compare-sound.py CAPTURE MODEL      CAPTURE: DOSBox's AVI or WAV; MODEL: demo --headless --wav

Both are read through ffmpeg as mono. The measure: the onset envelope, per 10 ms window the rise
of the sound's RMS over the window before. The capture is slid along the model to where the two
correlate best (the capture starts before the show does); then, at that offset, the music is
cut in pieces of 5 s and each piece may move by at most 2 windows (20 ms) to its own best, or
correlate in place within 0.1 of its best (a rhythm as fast as the shift makes the best
ambiguous): the notes start at the same times throughout, nothing drifts.

Prints the figures; exits 1 when the capture is silent, clipped, shorter or longer than the
model's music by more than 1 %, correlates below ONSETS overall, or a piece falls out of step.
"""
import audioop
import math
import subprocess
import sys

RATE = 8000
WINDOW = RATE // 100
PIECE = 500           # windows: 5 s
SLACK = 2             # windows a piece may move
AMBIGUOUS = 0.1       # unless in place it correlates nearly as well (a rhythm as fast as the shift)
ONSETS = 0.6          # the onset correlation the whole music must reach
QUIET = 64            # RMS (of 32768) below which a window counts as silent


def samples(path, rate=None):
    command = ["ffmpeg", "-v", "error", "-i", path, "-vn", "-ac", "1"]
    if rate:
        command += ["-ar", str(rate)]
    return subprocess.run(command + ["-f", "s16le", "-"], check=True, capture_output=True).stdout


def envelope(pcm):
    rms = [audioop.rms(pcm[i:i + 2 * WINDOW], 2) for i in range(0, len(pcm) - 2 * WINDOW + 1, 2 * WINDOW)]
    return rms, [0] + [max(0, b - a) for a, b in zip(rms, rms[1:])]


def correlation(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return 0.0
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    saa = sum((x - ma) ** 2 for x in a)
    sbb = sum((y - mb) ** 2 for y in b)
    return sab / math.sqrt(saa * sbb) if saa and sbb else 0.0


def sounding(rms):
    loud = [i for i, r in enumerate(rms) if r >= QUIET]
    return (loud[0], loud[-1] + 1) if loud else (0, 0)


def main():
    capture_path, model_path = sys.argv[1:3]
    raw = samples(capture_path)
    low, high = audioop.minmax(raw, 2)
    capture_rms, capture_onsets = envelope(samples(capture_path, RATE))
    model_rms, model_onsets = envelope(samples(model_path, RATE))
    failures = []

    start, end = sounding(capture_rms)
    model_start, model_end = sounding(model_rms)
    loud = sum(1 for r in capture_rms[start:end] if r >= QUIET)
    print(f"capture: {len(capture_rms) / 100:.2f} s, sounding {start / 100:.2f} s to {end / 100:.2f} s, "
          f"peak {low} to {high}, RMS {audioop.rms(raw, 2)}")
    print(f"model: sounding {model_start / 100:.2f} s to {model_end / 100:.2f} s")
    if end - start < 100 or loud < (end - start) // 2:
        failures.append("the capture is silent")
    if low <= -32768 or high >= 32767:
        failures.append("the capture is clipped")
    length, model_length = end - start, model_end - model_start
    print(f"music: {length / 100:.2f} s, the model's {model_length / 100:.2f} s")
    if abs(length - model_length) > model_length / 100:
        failures.append("the music is not as long as the model's")

    # Where the model's music is in the capture: capture window i + offset is model window i.
    def at(capture, model, first, count, offset):
        first = max(first, -offset)
        return correlation(capture[first + offset:first + offset + count], model[first:first + count])

    music = model_end - model_start
    guess = start - model_start
    best = max(range(guess - 100, guess + 101), key=lambda o: at(capture_onsets, model_onsets, model_start, music, o))
    whole = at(capture_onsets, model_onsets, model_start, music, best)
    loudness = at(capture_rms, model_rms, model_start, music, best)
    print(f"offset {best * 10:+d} ms, onset correlation {whole:.3f}, loudness correlation {loudness:.3f}")
    if whole < ONSETS:
        failures.append(f"onset correlation {whole:.3f} below {ONSETS}")

    moved, worst = [], 1.0
    for first in range(model_start, model_end - PIECE + 1, PIECE):
        if max(model_onsets[first:first + PIECE]) == 0:
            continue
        shifts = {s: at(capture_onsets, model_onsets, first, PIECE, best + s) for s in range(-10, 11)}
        shift = max(shifts, key=shifts.get)
        worst = min(worst, shifts[0])
        moved.append(shift)
        if abs(shift) > SLACK and shifts[shift] - shifts[0] > AMBIGUOUS:
            failures.append(f"the piece at {(first - model_start) / 100:.0f} s is {shift * 10} ms out of step")
    print(f"pieces of 5 s: {len(moved)}, each one's best shift (10 ms) {' '.join(map(str, moved))}, "
          f"lowest onset correlation in place {worst:.3f}")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
