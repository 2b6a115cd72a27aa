"""Draws the sound and MIDI icon strip of one size as a 4-bit .bmp file.

The strip holds four square frames of the given side, frame k starting at x = k * (side - 1), so
neighbours share one column. Frame 0 is the idle speaker, frame 1 the pressed (playing) one with
its sound waves, frames 2 and 3 the waves growing.
Usage: make_icon_strip.py side out.bmp
"""
import struct
import sys

# The 16 colours of the standard VGA palette (blue, green, red, 0).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_GREY, LIGHT_GREY, WHITE, BLUE = 0, 8, 7, 15, 9


def draw_frame(side, frame):
    """One frame as rows of palette indexes, top row first."""
    s = side / 18.0
    face = LIGHT_GREY if frame == 0 else DARK_GREY
    px = [[face] * side for _ in range(side)]

    def put(x, y, c):
        if 0 <= x < side and 0 <= y < side:
            px[y][x] = c

    # A raised button: light top-left edge, dark bottom-right edge (swapped when pressed).
    light, dark = (WHITE, BLACK) if frame == 0 else (BLACK, WHITE)
    for i in range(side):
        put(i, 0, light)
        put(0, i, light)
        put(i, side - 1, dark)
        put(side - 1, i, dark)
    shift = 0 if frame == 0 else 1
    # The speaker: a box and a cone opening to the right.
    cy = side // 2 + shift
    box_left, box_right = int(3 * s) + shift, int(6 * s) + shift
    box_half = max(1, int(2 * s))
    for y in range(cy - box_half, cy + box_half):
        for x in range(box_left, box_right):
            put(x, y, BLACK)
    cone_right = int(10 * s) + shift
    for x in range(box_right, cone_right):
        half = box_half + (x - box_right + 1)
        for y in range(cy - half, cy + half):
            put(x, y, BLACK)
    # Sound waves: none when idle, one to three arcs while playing.
    waves = 0 if frame == 0 else frame
    for w in range(waves):
        r = int((3 + 2.5 * w) * s)
        x0 = cone_right - int(1 * s)
        for dy in range(-r, r + 1):
            dx = int((r * r - dy * dy) ** 0.5)
            put(x0 + dx, cy + dy, BLUE)
    return px


def main(side, target):
    frames = [draw_frame(side, k) for k in range(4)]
    width = 4 * (side - 1) + 1
    strip = [[0] * width for _ in range(side)]
    # Later frames overwrite the shared column of the one before.
    for k, f in enumerate(frames):
        for y in range(side):
            for x in range(side):
                strip[y][k * (side - 1) + x] = f[y][x]
    row_bytes = ((4 * width + 31) // 32) * 4
    rows = bytearray()
    for row in reversed(strip):  # bottom-up
        packed = bytearray(row_bytes)
        for x, c in enumerate(row):
            packed[x // 2] |= c << (0 if x % 2 else 4)
        rows += packed
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, width, side, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    offset = 14 + len(info) + len(colours)
    head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    with open(target, "wb") as out:
        out.write(head + info + colours + bytes(rows))


if __name__ == "__main__":
    main(int(sys.argv[1]), sys.argv[2])
