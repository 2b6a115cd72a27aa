#!/usr/bin/python3
"""Writes, for every Standard MIDI File in a folder, the channel events that midicsv reads
(tick, track, status, data bytes) and the music's duration recomputed from mido's parse under
the record rules: integer beats per minute, each channel event's delta timed at the tempo in
force when it is written."""
import os
import subprocess
import sys

import mido

STATUS = {"Note_off_c": 0x80, "Note_on_c": 0x90, "Poly_aftertouch_c": 0xA0,
          "Control_c": 0xB0, "Program_c": 0xC0, "Channel_aftertouch_c": 0xD0,
          "Pitch_bend_c": 0xE0}


def channel_events(path):
    out = subprocess.run(["midicsv", path], capture_output=True, check=True).stdout.decode("latin-1")
    events = []
    for line in out.splitlines():
        f = [x.strip() for x in line.split(",")]
        if len(f) < 4 or f[2] not in STATUS:
            continue
        track, tick, kind, channel = int(f[0]), int(f[1]), f[2], int(f[3])
        values = [int(x) for x in f[4:]]
        if kind == "Pitch_bend_c":
            values = [values[0] & 0x7F, values[0] >> 7]
        events.append((tick, track, STATUS[kind] | channel, values))
    return events


def merged_messages(mid):
    """The tracks' messages in the order the compressor merges them: earliest first; on a tie
    the track read last when it is among the earliest, else the lowest-numbered one."""
    tracks = []
    for track in mid.tracks:
        tick, events = 0, []
        for msg in track:
            tick += msg.time
            events.append((tick, msg))
        tracks.append(events)
    pos = [0] * len(tracks)
    ended = [False] * len(tracks)
    last = -1
    while True:
        live = [i for i in range(len(tracks)) if not ended[i] and pos[i] < len(tracks[i])]
        if not live:
            return
        first = min(tracks[i][pos[i]][0] for i in live)
        earliest = [i for i in live if tracks[i][pos[i]][0] == first]
        index = last if last in earliest else earliest[0]
        tick, msg = tracks[index][pos[index]]
        pos[index] += 1
        if msg.type == "end_of_track":
            ended[index] = True
        last = index
        yield tick, msg


def duration(path):
    mid = mido.MidiFile(path)
    division = mid.ticks_per_beat
    bpm, last, ms, changes = 120, 0, 0.0, 0
    for tick, msg in merged_messages(mid):
        if msg.type == "set_tempo" and msg.tempo > 0:
            bpm = min(60000000 // msg.tempo, 65535)
            changes += 1
        elif not msg.is_meta and msg.type != "sysex":
            ms += (tick - last) * 60000.0 / (division * bpm)
            last = tick
    return ms, changes


def main():
    source, target = sys.argv[1], sys.argv[2]
    os.makedirs(target, exist_ok=True)
    names = sorted(n for n in os.listdir(source) if n.lower().endswith(".mid"))
    with open(os.path.join(target, "index.txt"), "w") as index:
        for name in names:
            path = os.path.join(source, name)
            ms, changes = duration(path)
            with open(os.path.join(target, name + ".txt"), "w") as out:
                out.write("duration %d %d\n" % (round(ms), changes))
                for tick, track, status, values in channel_events(path):
                    out.write("%d %d %d %s\n" % (tick, track, status,
                                                 " ".join(str(v) for v in values)))
            index.write(name + "\n")
    if not names:
        sys.exit("no MIDI files in " + source)


if __name__ == "__main__":
    main()
