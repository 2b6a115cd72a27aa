"""Turns a 32 x 32 text picture into a monochrome .cur file with its hot spot at (0, 0).

'.' is transparent, 'X' black, 'o' white; every line holds exactly 32 of them.
Usage: make_cursor.py picture.txt out.cur
"""
import struct
import sys

SIZE = 32


def main(source, target):
    rows = [line.rstrip("\n") for line in open(source, encoding="ascii")]
    rows = [r for r in rows if r]
    if len(rows) != SIZE or any(len(r) != SIZE or set(r) - set(".Xo") for r in rows):
        sys.exit(f"{source}: expected {SIZE} lines of {SIZE} characters from '.Xo'")
    xor_mask = bytearray()
    and_mask = bytearray()
    # Device-independent bitmaps run bottom-up.
    for row in reversed(rows):
        xor_bits = and_bits = 0
        for x, c in enumerate(row):
            bit = 1 << (31 - x)
            if c == ".":
                and_bits |= bit
            elif c == "o":
                xor_bits |= bit
        xor_mask += struct.pack(">I", xor_bits)
        and_mask += struct.pack(">I", and_bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<II", 0x00000000, 0x00FFFFFF)
    image = header + palette + bytes(xor_mask) + bytes(and_mask)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, 0, 0, len(image), 6 + 16)
    with open(target, "wb") as out:
        out.write(directory + entry + image)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
