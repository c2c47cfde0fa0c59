#!/usr/bin/env python3
"""The pitch of each tick in the hard cases: arpeggios whose upper notes go past B-3, the top of
the period table, and a delayed note after a cut; DEMOVT's against the model's libxmp.

    pitches.py module FILE                   writes the module; prints the ticks to play
    pitches.py compare CAPTURE MODEL_PCM     CAPTURE: DOSBox's capture files of DEMOVT playing
                                             it; MODEL_PCM: demovt-timeline --render of it

The module plays one 32-byte square at a time on channel 0, three ticks a row (the note, then
x and y semitones up) at 32 BPM, long ticks so that each one's pitch can be measured. Rows:
inside the table, one past its end, further past it, the furthest (B-3 + 15), at finetunes 0,
+7 and -1, and an arpeggio on a row without a note (the note before goes on). Then a note cut on
tick 1 (EC1) and a note delayed to tick 2 on the next row (ED2): silent until the delayed note
starts, the whole cell held back with its sample's volume.

Per tick, over its middle three fifths, the frequency from the square's zero crossings, or
silent (mean absolute level below 2 % of the loudest tick's). Each tick must be silent on both
sides or within 1 % on both; the model's own periods are the table's notes at their exact
pitch (B-3 is 113.36, not 113), so a few tenths of a percent apart.
"""
import array
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from importlib import import_module

sound = import_module("compare-sound")

BPM = 32
SPEED = 3
TICK = int(48000 * 2.5 / BPM) / 48000  # seconds, as the model renders it
NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
FINETUNES = [0, 7, 15]  # samples 1, 2, 3: finetune 0, +7 and -1 eighths of a semitone
# (note name, sample, effect, parameter); a note of None keeps the note before.
ROWS = [
    ("B-3", 1, 0, 0x38),    # 3 and 8 past the table: C#-1 + 1, and + 6
    ("G-3", 1, 0, 0x59),    # one past it (silent), then D#-1 + 1
    ("C-2", 1, 0, 0x47),    # inside the table
    ("A#3", 1, 0, 0xF1),    # the furthest but one, and B-3 itself
    ("B-3", 1, 0, 0xF2),    # the furthest, B-3 + 15, and just past (C#-1)
    ("F-3", 2, 0, 0x7C),    # finetune +7: one past, and further past
    ("A-3", 3, 0, 0x39),    # finetune -1: the same
    (None, 0, 0, 0x49),     # no note: the A-3 above goes on, 4 and 9 up
    ("E-2", 1, 0xE, 0xC1),  # cut on tick 1
    ("C-2", 1, 0xE, 0xD2),  # delayed to tick 2: silent before it
]


def note_period(name):
    return PERIODS[NAMES.index(name[:2]) + 12 * (int(name[2]) - 1)]


def write_module(path):
    square = bytes([127] * 16 + [128] * 16)
    head = bytearray(20)
    for finetune in FINETUNES:
        head += b"square".ljust(22, b"\0") + struct.pack(">HBBHH", len(square) // 2, finetune, 64, 0, len(square) // 2)
    for _ in range(31 - len(FINETUNES)):
        head += bytearray(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    pattern = bytearray()
    for row in range(64):
        for channel in range(4):
            cell = bytes(4)
            if channel == 0 and row < len(ROWS):
                name, sample, effect, parameter = ROWS[row]
                period = note_period(name) if name else 0
                cell = bytes([(sample & 0xF0) | (period >> 8), period & 0xFF, (sample & 0x0F) << 4 | effect, parameter])
            elif row == 0 and channel == 2:
                cell = bytes([0, 0, 0x0F, BPM])
            elif row == 0 and channel == 3:
                cell = bytes([0, 0, 0x0F, SPEED])
            elif row == len(ROWS) and channel == 0:
                cell = bytes([0, 0, 0x0C, 0])  # then silence
            pattern += cell
    with open(path, "wb") as out:
        out.write(head + bytes([1, 127]) + bytes(128) + b"M.K." + pattern + square * len(FINETUNES))
    print(len(ROWS) * SPEED + 1)  # the ticks to play: the music stops as the last one starts


def pitches(pcm, rate, start):
    """Per tick from `start` (samples): its frequency in Hz, or 0 when silent."""
    ticks = []
    for k in range(len(ROWS) * SPEED):
        first = start + round((k + 0.2) * TICK * rate)
        piece = pcm[first:start + round((k + 0.8) * TICK * rate)]
        level = sum(map(abs, piece)) / max(1, len(piece))
        mean = sum(piece) / max(1, len(piece))
        crossings = [i for i in range(1, len(piece)) if (piece[i - 1] < mean) != (piece[i] < mean)]
        hz = (len(crossings) - 1) / 2 / ((crossings[-1] - crossings[0]) / rate) if len(crossings) > 2 else 0.0
        ticks.append((level, hz))
    loudest = max(level for level, _ in ticks)
    return [hz if level >= 0.02 * loudest else 0.0 for level, hz in ticks]


def compare(capture_dir, model_path):
    rate = 44100
    capture = array.array("h")
    for path in sound.capture_files(capture_dir):
        capture += sound.samples(path, rate)
    model = array.array("h", open(model_path, "rb").read())
    if sys.byteorder != "little":
        model.byteswap()
    model = array.array("h", [(model[i] + model[i + 1]) // 2 for i in range(0, len(model) - 1, 2)])
    peak = max(map(abs, capture)) if capture else 0
    onset = next((i for i, v in enumerate(capture) if abs(v) >= peak // 4), None) if peak else None
    if onset is None:
        print("FAIL the capture is silent")
        return 1
    dos, libxmp = pitches(capture, rate, onset), pitches(model, 48000, 0)
    failures = 0
    for k, (d, m) in enumerate(zip(dos, libxmp)):
        name, sample, effect, parameter = ROWS[k // SPEED]
        tick = k % SPEED
        label = f"{name or '---'} {sample:02d} {effect:X}{parameter:02X} tick {tick}"
        same = (d == 0 and m == 0) or (d > 0 and m > 0 and abs(d - m) <= 0.01 * m)
        failures += not same
        print(f"{'ok  ' if same else 'FAIL'} {label}: DOS {d:7.1f} Hz, the model {m:7.1f} Hz")
    print(f"{len(dos) - failures} of {len(dos)} ticks as the model plays them")
    return 1 if failures else 0


def main():
    if sys.argv[1:2] == ["module"]:
        write_module(sys.argv[2])
        return 0
    if sys.argv[1:2] == ["compare"]:
        return compare(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
