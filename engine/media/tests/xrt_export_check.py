#!/usr/bin/env python3
"""Reads what the media item tests left: the BMP export and the two pictures clipread.exe took
from the clipboard (CF_DIB and CF_BITMAP) with Pillow, each equal to the source picture; the
WAV export and the CF_WAVE data with soxi (mono, 8 bits, 11025 Hz); the MIDI export with mido
(a format 0 file with notes).

Usage: xrt_export_check.py EXPORT-FOLDER
"""
import os
import subprocess
import sys

import mido
from PIL import Image


def soxi(option, path):
    return subprocess.run(["soxi", option, path], check=True, capture_output=True,
                          text=True).stdout.strip()


def pixels(path):
    with Image.open(path) as img:
        return img.size, list(img.convert("RGB").getdata())


def main():
    folder = sys.argv[1]
    failures = []
    source = pixels(os.path.join(folder, "picture_source.bmp"))
    for name in ("picture.bmp", "dib.bmp", "bitmap.bmp"):
        got = pixels(os.path.join(folder, name))
        if got != source:
            failures.append("%s: %s differs from the source picture" % (name, got[0]))
    for name in ("sound.wav", "wave.wav"):
        path = os.path.join(folder, name)
        rate, channels, bits = (int(soxi(o, path)) for o in ("-r", "-c", "-b"))
        if (rate, channels, bits) != (11025, 1, 8):
            failures.append("%s: %d Hz, %d channels, %d bits" % (name, rate, channels, bits))
        if float(soxi("-D", path)) <= 0:
            failures.append("%s: no sound" % name)
    midi = mido.MidiFile(os.path.join(folder, "music.mid"))
    if midi.type != 0:
        failures.append("music.mid: format %d" % midi.type)
    notes = sum(1 for track in midi.tracks for m in track if m.type == "note_on")
    if notes == 0:
        failures.append("music.mid: no notes")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
