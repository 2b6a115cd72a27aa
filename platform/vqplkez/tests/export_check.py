#!/usr/bin/env python3
"""Reads the exports the stand-in tests left: the WAV with soxi (mono, 8 bits, 11025 Hz, within
50 ms of the speech it was made from), and every Standard MIDI File with mido (format 0, its
channel events those that midicsv read from the source, tick by tick).

Usage: export_check.py EXPORT-FOLDER SOUND-REFERENCE-FOLDER MIDI-REFERENCE-FOLDER
"""
import glob
import os
import subprocess
import sys

import mido


def soxi(option, path):
    return subprocess.run(["soxi", option, path], check=True, capture_output=True,
                          text=True).stdout.strip()


def main():
    path = sys.argv[1] + "/speech_export.wav"
    rate, channels, bits = (int(soxi(o, path)) for o in ("-r", "-c", "-b"))
    seconds = float(soxi("-D", path))
    source = sys.argv[2] + "/speech.wav"
    expected = float(soxi("-D", source))
    failures = []
    if (rate, channels, bits) != (11025, 1, 8):
        failures.append("format %d Hz, %d channels, %d bits" % (rate, channels, bits))
    if abs(seconds - expected) > 0.050:
        failures.append("duration %.3f s against %.3f s" % (seconds, expected))
    midis = sorted(glob.glob(sys.argv[1] + "/*.mid"))
    if not midis:
        failures.append("no MIDI export")
    for path in midis:
        name = os.path.basename(path)
        smf = mido.MidiFile(path)
        if smf.type != 0 or len(smf.tracks) != 1:
            failures.append("%s: type %d with %d tracks" % (name, smf.type, len(smf.tracks)))
        got = []
        tick = 0
        for msg in smf.tracks[0]:
            tick += msg.time
            if not msg.is_meta and msg.type != "sysex":
                got.append([tick] + msg.bytes())
        want = []
        with open(os.path.join(sys.argv[3], name + ".txt")) as ref:
            for line in ref.read().splitlines()[1:]:
                f = [int(x) for x in line.split()]
                want.append([f[0]] + f[2:])
        if sorted(got) != sorted(want):
            failures.append("%s: %d channel events against %d" % (name, len(got), len(want)))
    for f in failures:
        print("export_check:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
