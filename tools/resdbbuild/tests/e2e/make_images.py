#!/usr/bin/env python3
"""Writes the builder's end-to-end images into a folder: .bmp files of 1, 4, 8 and 24 bits per
pixel, single-image .ico files of the same depths, two-image .ico files in both orders with
the single-image files of their two images, and a block of plain bytes."""
import struct
import sys


def palette(bits):
    n = 1 << bits
    out = b""
    for i in range(n):
        v = i * 255 // (n - 1)
        out += bytes([v, 255 - v, (v * 3) % 256, 0])
    return out


def pixel_rows(width, height, bits, seed):
    """Bottom-up rows padded to 4 bytes."""
    rows = b""
    for y in range(height):
        row = bytearray()
        if bits == 24:
            for x in range(width):
                row += bytes([(x * 37 + seed) % 256, (y * 53 + seed) % 256, (x * y * 11) % 256])
        else:
            acc, used = 0, 0
            for x in range(width):
                value = (x * 7 + y * 13 + seed) % (1 << bits)
                acc = (acc << bits) | value
                used += bits
                if used == 8:
                    row.append(acc)
                    acc, used = 0, 0
            if used:
                row.append(acc << (8 - used))
        while len(row) % 4:
            row.append(0)
        rows += bytes(row)
    return rows


def mask_rows(width, height):
    rows = b""
    for y in range(height):
        row = bytearray((width + 7) // 8)
        for x in range(width):
            if (x + 2 * y) % 5 == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        while len(row) % 4:
            row.append(0)
        rows += bytes(row)
    return rows


def info_header(width, height, bits):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 0, 0, 0, 0)


def dib(width, height, bits, seed):
    table = palette(bits) if bits <= 8 else b""
    return info_header(width, height, bits) + table + pixel_rows(width, height, bits, seed)


def bmp_file(width, height, bits, seed):
    body = dib(width, height, bits, seed)
    offset = 14 + 40 + (len(palette(bits)) if bits <= 8 else 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def icon_image(size, bits, seed):
    table = palette(bits) if bits <= 8 else b""
    return (info_header(size, size * 2, bits) + table + pixel_rows(size, size, bits, seed) +
            mask_rows(size, size))


def ico_file(images):
    """images: (size, bits, seed) in file order."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, bodies = b"", b""
    for size, bits, seed in images:
        body = icon_image(size, bits, seed)
        colours = (1 << bits) if bits < 8 else 0
        entries += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(body),
                               offset + len(bodies))
        bodies += body
    return head + entries + bodies


def main():
    folder = sys.argv[1]

    def write(name, data):
        with open(f"{folder}/{name}", "wb") as f:
            f.write(data)

    for bits in (1, 4, 8, 24):
        write(f"bits{bits}.bmp", bmp_file(7, 5, bits, bits))
        write(f"icon{bits}.ico", ico_file([(32 if bits == 24 else 16, bits, bits)]))
    big16, small256 = (32, 4, 3), (16, 8, 5)
    write("choice_big_first.ico", ico_file([big16, small256]))
    write("choice_small_first.ico", ico_file([small256, big16]))
    write("choice_big.ico", ico_file([big16]))
    write("choice_small.ico", ico_file([small256]))
    write("plain.bin", bytes(range(256)) * 3)


main()
