#!/usr/bin/env python3
"""Makes the sound files the reader tests check against two independent readers.

Speech from espeak-ng (22050 Hz, 16-bit, mono) and sox conversions of it, plus WAVs with a
LIST/INFO chunk inserted before their data: texts with and without "data" in them, chunks of
even and odd sizes, and one odd chunk written without its pad byte. For each file the table
records what soxi and sndfile-info report, the raw sample bytes sox exports in the file's own
byte order, and whether the PCM encoder is meant to take it (mono, plain 8- or 16-bit PCM at
8000, 11025 or 22050 Hz). Neither peer reads a chunk without its pad byte; that file's samples
and readings are those of the speech it was made from.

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


# name, INFO item id, its text, whether the odd-sized chunk keeps its pad byte
LIST_FILES = [
    ("list.wav", b"ISFT", b"folio\x00", True),
    ("list_odd.wav", b"ISFT", b"folio", True),
    ("list_data.wav", b"ICMT", b"metadata", True),
    ("list_data_odd.wav", b"ICMT", b"data kept", True),
    ("list_data_nopad.wav", b"ICMT", b"metadata!", False),
]


def insert_list_chunk(source, target, item_id, text, pad):
    data = bytearray(open(source, "rb").read())
    at = data.find(b"data", 12)
    item = item_id + struct.pack("<I", len(text)) + text
    body = b"INFO" + item
    chunk = b"LIST" + struct.pack("<I", len(body)) + body
    if len(body) % 2 and pad:
        chunk += b"\x00"
    data[at:at] = chunk
    struct.pack_into("<I", data, 4, len(data) - 8)
    open(target, "wb").write(bytes(data))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    speech = os.path.join(out, "speech.wav")
    run(["espeak-ng", "-w", speech, TEXT])
    rows = []
    for name, options, container, takes in CONVERSIONS:
        path = os.path.join(out, name)
        if name != "speech.wav":
            run(["sox", speech] + options + [path])
        raw = path + ".raw"
        order = "-L" if container == "wav" else "-B"
        run(["sox", path, "-t", "raw", order, raw])
        rows.append([name, container, int(takes)] + soxi(path) + sndfile_info(path))
    for name, item_id, text, pad in LIST_FILES:
        path = os.path.join(out, name)
        insert_list_chunk(speech, path, item_id, text, pad)
        read = path if pad else speech
        run(["sox", read, "-t", "raw", "-L", path + ".raw"])
        rows.append([name, "wav", 1] + soxi(read) + sndfile_info(read))
    with open(os.path.join(out, "reference.tsv"), "w") as table:
        for row in rows:
            table.write("\t".join(str(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
