#!/usr/bin/env python3
"""Makes the sound files the reader tests check against two independent readers.

Speech from espeak-ng (22050 Hz, 16-bit, mono) and sox conversions of it, plus a WAV with a
LIST chunk inserted before its data. For each file the table records what soxi and
sndfile-info report, the raw sample bytes sox exports in the file's own byte order, and whether
the PCM encoder is meant to take it (mono, plain 8- or 16-bit PCM at 8000, 11025 or 22050 Hz).

Usage: sound_reference.py OUTPUT-FOLDER
"""
import os
import re
import struct
import subprocess
import sys

TEXT = "Media streams carry sound, music and pictures; this sentence is their test speech."

# name, sox output options, container, the encoder takes it
CONVERSIONS = [
    ("speech.wav", [], "wav", True),
    ("r8000.wav", ["-r", "8000"], "wav", True),
    ("r11025.wav", ["-r", "11025"], "wav", True),
    ("u8.wav", ["-b", "8"], "wav", True),
    ("r8000_u8.wav", ["-r", "8000", "-b", "8"], "wav", True),
    ("stereo.wav", ["-c", "2"], "wav", False),
    ("r44100.wav", ["-r", "44100"], "wav", False),
    ("mulaw.wav", ["-e", "u-law"], "wav", False),
    ("s16.aiff", [], "aiff", True),
    ("s8.aiff", ["-b", "8"], "aiff", True),
    ("speech.aifc", [], "aiff", True),
]


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def soxi(path):
    return [int(run(["soxi", "-" + o, path]).strip()) for o in "rcbs"]


def sndfile_info(path):
    out = run(["sndfile-info", path])
    rate = int(re.findall(r"^Sample Rate\s*:\s*(\d+)", out, re.M)[-1])
    channels = int(re.findall(r"^Channels\s*:\s*(\d+)", out, re.M)[-1])
    bits = re.findall(r"(?:Bit Width|Sample Size)\s*:\s*(\d+)", out)
    return [rate, channels, int(bits[0]) if bits else 0]


def insert_list_chunk(source, target):
    data = bytearray(open(source, "rb").read())
    at = data.find(b"data", 12)
    item = b"ISFT" + struct.pack("<I", 6) + b"folio\x00"
    chunk = b"LIST" + struct.pack("<I", 4 + len(item)) + b"INFO" + item
    data[at:at] = chunk
    struct.pack_into("<I", data, 4, len(data) - 8)
    open(target, "wb").write(bytes(data))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    speech = os.path.join(out, "speech.wav")
    run(["espeak-ng", "-w", speech, TEXT])
    rows = []
    for name, options, container, takes in CONVERSIONS + [("list.wav", None, "wav", True)]:
        path = os.path.join(out, name)
        if options is None:
            insert_list_chunk(speech, path)
        elif name != "speech.wav":
            run(["sox", speech] + options + [path])
        raw = path + ".raw"
        order = "-L" if container == "wav" else "-B"
        run(["sox", path, "-t", "raw", order, raw])
        rows.append([name, container, int(takes)] + soxi(path) + sndfile_info(path))
    with open(os.path.join(out, "reference.tsv"), "w") as table:
        for row in rows:
            table.write("\t".join(str(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
