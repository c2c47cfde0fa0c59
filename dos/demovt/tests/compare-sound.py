#!/usr/bin/env python3
"""Holds the sound DOSBox captured against the model's rendering of the same run.

    compare-sound.py CAPTURE_DIR MODEL_WAV [SHOW_AVI]
    compare-sound.py --offset CAPTURE MODEL_WAV      only where MODEL_WAV's start falls in CAPTURE

CAPTURE_DIR: DOSBox's capture files of one run (its AVIs, or one WAV); MODEL_WAV: demo --headless
--wav, which starts with the model's first tick: the start of the music. DOSBox starts a new AVI at each change of
video mode, and the music starts before the show's first frame in mode 13h, so the sound is read
from every file in the order they were written, one stream. Both sides are read through ffmpeg
as mono (a stereo capture's sides mixed) at 8 kHz.

The measure: the onset envelope, per 1 ms step the rise of the mean absolute sample over 2 ms
against the 2 ms before; it marks where notes start, whatever the two mixers' pitch and
interpolation do between them. The capture is slid along the model to the offset where the two envelopes
correlate best over the whole music, to a tenth of a millisecond (a parabola through the best
three); then each 5 s piece of the music gets its own best offset in the same way. The same
notes at the same times: the whole music correlates at least ONSETS at its offset, and every
piece's offset is within SLACK ms of it (a rate off by 0.1 % moves the last piece 120 ms, one
lost block of the card's buffer 1.45 ms, and every later piece with it), or the piece correlates
in place within AMBIGUOUS of its best (its rhythm repeats as fast as the shift; the peaks are
about a millisecond wide, so a piece truly out of step scores far lower in place).

The same notes, heard alike: the onsets summed over 10 ms windows correlate at least ONSETS_10MS
there (DOS's mixer starts a note at once where libxmp ramps its volume over an eighth of a tick,
and samples at 22050 Hz, which moves onsets inside 10 ms), and the levels of three bands of
pitch (BAND_EDGES), per 10 ms, at least BANDS on average: a note played at another pitch (an
arpeggio past the period table's top) or a little out of tune (the table's rounded periods,
whose beats move the levels) shows there.

Also: not silent (sound from the music's start to its end), not clipped (no sample at full
scale), as long as the model's music within LENGTH ms. With SHOW_AVI it prints where the
model's music starts in that file's sound ("music time 0 at ... ms of FILE"), for the scene
check.

Exits 1 when a check fails; prints the figures either way.
"""
import array
import glob
import os
import subprocess
import sys

from correlation import correlation

RATE = 8000
WINDOW = RATE // 1000  # 1 ms
SPAN = 2               # windows the level is taken over
PIECE = 5000           # windows: 5 s
SEARCH = 20            # windows a piece's offset is searched around the whole music's
SLACK = 2.0            # ms a piece's offset may differ from the whole music's
AMBIGUOUS = 0.05       # unless it correlates within this of its best in place (a rhythm that
                       # repeats as fast as the shift makes the best ambiguous)
ONSETS = 0.6           # the onset correlation the whole music must reach at its offset
ONSETS_10MS = 0.9      # the same in 10 ms windows: the notes, whatever happens inside 10 ms
BANDS = 0.95           # the band levels' correlation the whole music must reach there
BAND_EDGES = (0, 300, 1200, 4000)  # Hz: low, middle, high; 4000 is the 8 kHz reading's top
LENGTH = 100           # ms the music may be longer or shorter than the model's
QUIET = 64             # mean absolute sample (of 32768) over 10 ms below which it is silent


def samples(path, rate=None, channels=1):
    command = ["ffmpeg", "-v", "error", "-i", path, "-vn", "-ac", str(channels)]
    if rate:
        command += ["-ar", str(rate)]
    pcm = array.array("h", subprocess.run(command + ["-f", "s16le", "-"], check=True, capture_output=True).stdout)
    if sys.byteorder != "little":
        pcm.byteswap()
    return pcm


def capture_files(capture):
    if os.path.isfile(capture):
        return [capture]
    files = glob.glob(os.path.join(capture, "*.avi")) + glob.glob(os.path.join(capture, "*.wav"))
    return sorted(files, key=lambda f: (os.path.getmtime(f), f))


def envelope(pcm):
    """Per window, the mean absolute sample over the SPAN windows from it, and the rise of that
    over the SPAN windows before. Spans of several windows make it depend little on where the
    windows fall against the notes (DOSBox's and the model's samples are not at the same
    moments)."""
    window = [sum(map(abs, pcm[i:i + WINDOW])) / WINDOW for i in range(0, len(pcm) - WINDOW + 1, WINDOW)]
    level = [sum(window[i:i + SPAN]) / SPAN for i in range(len(window))]
    return level, [0.0] * SPAN + [max(0.0, b - a) for a, b in zip(level, level[SPAN:])]


def band_levels(pcm):
    """Per window, the mean absolute level of the sound in each band between BAND_EDGES: where
    the notes are loud and at what pitch, which the onsets leave out. Each band is the difference
    of two one-pole low passes."""
    lows = []
    for edge in BAND_EDGES[1:-1]:
        a, y, out = 1 - 2.718281828 ** (-2 * 3.14159265 * edge / RATE), 0.0, []
        for x in pcm:
            y += a * (x - y)
            out.append(y)
        lows.append(out)
    bands = [lows[0]] + [[h - l for h, l in zip(high, low)] for low, high in zip(lows, lows[1:])]
    bands.append([x - l for x, l in zip(pcm, lows[-1])])
    return [[sum(map(abs, band[i:i + WINDOW])) / WINDOW for i in range(0, len(band) - WINDOW + 1, WINDOW)]
            for band in bands]


def band_correlation(capture_bands, model_bands, first, count, offset):
    """The mean over the bands of the correlation of their levels in 10 ms windows, capture
    window i + offset against model window i from `first` on."""
    offset = round(offset)
    return sum(correlation(tens(c[first + offset:first + offset + count]), tens(m[first:first + count]))
               for c, m in zip(capture_bands, model_bands)) / len(model_bands)


def aligned(capture, model, first, count, offset):
    """The correlation of model windows first.. with capture windows first + offset..."""
    first = max(first, -offset)
    return correlation(capture[first + offset:first + offset + count], model[first:first + count])


def best_offset(capture, model, first, count, offsets):
    """The offset (in windows, fractional) where they correlate best among `offsets`, and that
    correlation."""
    scores = {o: aligned(capture, model, first, count, o) for o in offsets}
    o = max(scores, key=scores.get)
    fraction = 0.0
    if o - 1 in scores and o + 1 in scores:
        bend = scores[o - 1] - 2 * scores[o] + scores[o + 1]
        if bend < 0:
            fraction = (scores[o - 1] - scores[o + 1]) / (2 * bend)
    return o + fraction, scores[o]


def tens(envelope):
    return [sum(envelope[i:i + 10]) for i in range(0, len(envelope) - 9, 10)]


def sounding(level):
    """The first and last 10 ms that are not silent, in windows."""
    loud = [i for i, v in enumerate(tens(level)) if v >= 10 * QUIET]
    return (10 * loud[0], 10 * loud[-1] + 10) if loud else (0, 0)


def main():
    arguments = sys.argv[1:]
    offset_only = arguments[:1] == ["--offset"]
    if offset_only:
        arguments = arguments[1:]
    capture_dir, model_path = arguments[:2]
    show_file = arguments[2] if len(arguments) > 2 else None
    files = capture_files(capture_dir)
    if not files:
        print(f"FAIL no capture files in {capture_dir}")
        return 1
    capture, peak_low, peak_high, starts = array.array("h"), 0, 0, {}
    for path in files:
        whole = samples(path, channels=2)
        if whole:
            peak_low, peak_high = min(peak_low, min(whole)), max(peak_high, max(whole))
        starts[path] = len(capture)
        capture += samples(path, RATE)
    capture_level, capture_onsets = envelope(capture)
    model_pcm = samples(model_path, RATE)
    model_level, model_onsets = envelope(model_pcm)
    failures = []

    start, end = sounding(capture_level)
    model_start, model_end = sounding(model_level)
    print(f"capture: {len(files)} files, {len(capture_level) / 1000:.3f} s, sounding {start / 1000:.3f} s to "
          f"{end / 1000:.3f} s, peaks {peak_low} and {peak_high}")
    print(f"model: {len(model_level) / 1000:.3f} s, sounding {model_start / 1000:.3f} s to {model_end / 1000:.3f} s")
    loud = sum(1 for v in capture_level[start:end] if v >= QUIET)
    if end - start < 1000 or loud < (end - start) // 2:
        failures.append("the capture is silent")
    if peak_low <= -32768 or peak_high >= 32767:
        failures.append("the capture is clipped")
    length, model_length = end - start, model_end - model_start
    print(f"music: {length / 1000:.3f} s, the model's {model_length / 1000:.3f} s")
    if abs(length - model_length) > LENGTH:
        failures.append(f"the music lasts {length / 1000:.3f} s, not the model's {model_length / 1000:.3f} s")

    # Capture window i + offset is model window i: first on the envelopes summed over 10 ms,
    # within 0.3 s of where the sounds start, then in 1 ms steps.
    music = model_end - model_start
    guess = (start - model_start) // 10
    coarse, _ = best_offset(tens(capture_onsets), tens(model_onsets), model_start // 10, music // 10,
                            range(guess - 30, guess + 31))
    coarse = round(10 * coarse)
    offset, whole = best_offset(capture_onsets, model_onsets, model_start, music, range(coarse - 12, coarse + 13))
    first = model_start + round(offset)
    coarse_onsets = correlation(tens(capture_onsets[first:first + music]), tens(model_onsets[model_start:model_end]))
    print(f"model time 0 at {offset:.1f} ms of the capture's sound; onset correlation there {whole:.3f}, "
          f"in 10 ms windows {coarse_onsets:.3f}")
    if offset_only:
        return 0
    if whole < ONSETS:
        failures.append(f"onset correlation {whole:.3f} below {ONSETS}")
    if coarse_onsets < ONSETS_10MS:
        failures.append(f"onset correlation in 10 ms windows {coarse_onsets:.3f} below {ONSETS_10MS}")
    bands = band_correlation(band_levels(capture), band_levels(model_pcm), model_start, music, offset)
    print(f"band levels ({', '.join(f'{a}-{b}' for a, b in zip(BAND_EDGES, BAND_EDGES[1:]))} Hz, 10 ms) "
          f"correlation there {bands:.3f}")
    if bands < BANDS:
        failures.append(f"band level correlation {bands:.3f} below {BANDS}")

    around = range(round(offset) - SEARCH, round(offset) + SEARCH + 1)
    moves, ambiguous = [], []
    for first in range(model_start, model_end - PIECE // 2, PIECE):
        count = min(PIECE, model_end - first)
        piece, score = best_offset(capture_onsets, model_onsets, first, count, around)
        moves.append(piece - offset)
        if abs(piece - offset) > SLACK:
            near = range(round(offset - SLACK), round(offset + SLACK) + 1)
            _, in_place = best_offset(capture_onsets, model_onsets, first, count, near)
            if score - in_place > AMBIGUOUS:
                failures.append(f"the piece at {first / 1000:.0f} s is {piece - offset:+.1f} ms out of step "
                                f"(onset correlation {score:.3f}, in place {in_place:.3f})")
            else:
                ambiguous.append(f"{first / 1000:.0f} s ({piece - offset:+.1f} ms {score:.3f}, in place {in_place:.3f})")
    print(f"pieces of 5 s: {len(moves)}, each one's offset from the whole music's (ms): "
          + " ".join(f"{m:+.1f}" for m in moves))
    print(f"largest piece offset {max(map(abs, moves)):.1f} ms (allowed {SLACK} ms)")
    if ambiguous:
        print("pieces whose rhythm correlates nearly as well in place: " + ", ".join(ambiguous))
    if show_file:
        show = os.path.abspath(show_file)
        at = {os.path.abspath(p): s for p, s in starts.items()}
        if show not in at:
            failures.append(f"{show_file} is not among the capture's files")
        else:
            print(f"music time 0 at {offset - at[show] / WINDOW:.1f} ms of {os.path.basename(show_file)}")
    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
