#!/usr/bin/env python3
"""Holds the two sides DOSBox captured against the two sides of the model's rendering.

    compare-stereo.py CAPTURE MODEL [mono]     MODEL: demo --headless --wav (libxmp, stereo)

The measure: per 10 ms window the RMS of each side. The capture is slid to where its loudness
(both sides together) correlates best with the model's; there each captured side must follow the
model's same side better than the other one by MARGIN, and the sides must differ (the RMS of
left - right at least SPREAD of the RMS of left + right). With "mono" the capture must have the
same sound on both sides instead (a card that plays mono, or the show's option 204h at 0).

Prints the figures; exits 1 when one does not hold, or the capture is clipped or silent.
"""
import audioop
import subprocess
import sys

from correlation import correlation

RATE = 8000
WINDOW = RATE // 100
MARGIN = 0.1
SPREAD = 0.2
QUIET = 64


def sides(path, rate=None):
    command = ["ffmpeg", "-v", "error", "-i", path, "-vn", "-ac", "2"]
    if rate:
        command += ["-ar", str(rate)]
    pcm = subprocess.run(command + ["-f", "s16le", "-"], check=True, capture_output=True).stdout
    return audioop.tomono(pcm, 2, 1, 0), audioop.tomono(pcm, 2, 0, 1)


def envelope(pcm):
    return [audioop.rms(pcm[i:i + 2 * WINDOW], 2) for i in range(0, len(pcm) - 2 * WINDOW + 1, 2 * WINDOW)]


def spread(left, right):
    """RMS of left - right against RMS of left + right."""
    half_left = audioop.mul(left, 2, 0.5)
    difference = audioop.add(half_left, audioop.mul(right, 2, -0.5), 2)
    total = audioop.add(half_left, audioop.mul(right, 2, 0.5), 2)
    return audioop.rms(difference, 2) / max(1, audioop.rms(total, 2))


def main():
    capture_path, model_path = sys.argv[1:3]
    mono = sys.argv[3:] == ["mono"]
    failures = []
    raw_left, raw_right = sides(capture_path)
    peaks = [audioop.minmax(raw_left, 2), audioop.minmax(raw_right, 2)]
    print(f"capture peaks: left {peaks[0][0]} to {peaks[0][1]}, right {peaks[1][0]} to {peaks[1][1]}")
    if any(low <= -32768 or high >= 32767 for low, high in peaks):
        failures.append("the capture is clipped")
    capture = [envelope(side) for side in sides(capture_path, RATE)]
    model_left, model_right = sides(model_path, RATE)
    model = [envelope(model_left), envelope(model_right)]
    if sum(1 for r in capture[0] if r >= QUIET) < 100:
        failures.append("the capture is silent")

    both = [a + b for a, b in zip(*capture)]
    model_both = [a + b for a, b in zip(*model)]
    # Every second window is enough to find the place; it is then taken exactly.
    def at(a, b, offset, step=1):
        a = a[offset:] if offset >= 0 else [0] * -offset + a
        return correlation(a[::step], b[::step])
    coarse = max(range(-300, 301, 2), key=lambda o: at(both, model_both, o, 4))
    offset = max(range(coarse - 2, coarse + 3), key=lambda o: at(both, model_both, o))
    same = [at(capture[s], model[s], offset) for s in (0, 1)]
    other = [at(capture[s], model[1 - s], offset) for s in (0, 1)]
    cap_spread = spread(raw_left, raw_right)
    model_spread = spread(model_left, model_right)
    print(f"offset {offset * 10:+d} ms; loudness correlation, captured side against the model's "
          f"same side / other side: left {same[0]:.3f} / {other[0]:.3f}, right {same[1]:.3f} / {other[1]:.3f}")
    print(f"sides differ: RMS(left - right) / RMS(left + right) {cap_spread:.3f}, the model's {model_spread:.3f}")
    if mono:
        if cap_spread > 0.01:
            failures.append(f"the sides differ ({cap_spread:.3f}) where they should not")
    else:
        if cap_spread < SPREAD:
            failures.append(f"the sides hardly differ ({cap_spread:.3f}, below {SPREAD})")
        for name, s in (("left", 0), ("right", 1)):
            if same[s] < other[s] + MARGIN:
                failures.append(f"the {name} side follows the model's {name} side no better than its other")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
