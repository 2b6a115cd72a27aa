#!/usr/bin/env python3
"""Reads the WAV export the stand-in tests left with soxi: mono, 8 bits, 11025 Hz, and within
50 ms of the speech it was made from.

Usage: export_check.py EXPORT-FOLDER SOUND-REFERENCE-FOLDER
"""
import subprocess
import sys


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
    for f in failures:
        print("export_check:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
