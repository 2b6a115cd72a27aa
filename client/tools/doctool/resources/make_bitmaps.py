"""Draws the document tool's bitmaps: the ten text-style buttons (24 x 17, 16 colours, 308 bytes
as resources) and the footer mark (32 x 27), written as 4-bit BMP files.

Usage: make_bitmaps.py OUTPUT_DIRECTORY
"""
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

# The standard 16 colours; drawings use black (0), white (15) and greys (7, 8) and navy (4).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, SILVER, GREY, WHITE = 0, 4, 7, 8, 15


def write_bmp(path, image):
    width, height = image.size
    row = (width * 4 + 31) // 32 * 4
    pixels = bytearray()
    for y in reversed(range(height)):
        line = bytearray(row)
        for x in range(width):
            value = image.getpixel((x, y)) & 0xF
            line[x // 2] |= value << (4 if x % 2 == 0 else 0)
        pixels += line
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 2835, 2835, 16, 16)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as out:
        out.write(header + info + palette + pixels)


def button(draw_glyph):
    image = Image.new("P", (24, 17), SILVER)
    draw = ImageDraw.Draw(image)
    draw.rectangle([0, 0, 23, 16], outline=GREY)
    draw.line([0, 0, 22, 0], fill=WHITE)
    draw.line([0, 0, 0, 15], fill=WHITE)
    draw_glyph(draw)
    return image


def text(label, underline=False):
    font = ImageFont.load_default()

    def draw_glyph(draw):
        left, top, right, bottom = draw.textbbox((0, 0), label, font=font)
        x = (24 - (right - left)) // 2 - left
        y = (17 - (bottom - top)) // 2 - top
        draw.text((x, y), label, fill=BLACK, font=font)
        if underline:
            draw.line([x, y + bottom - top + 1, x + right - left + 1, y + bottom - top + 1],
                      fill=BLACK)

    return draw_glyph


def lines(kind):
    def draw_glyph(draw):
        for i, width in enumerate([14, 10, 14, 8, 14]):
            if kind == "full":
                width = 14
            if kind == "left":
                x = 5
            elif kind == "right":
                x = 19 - width
            else:
                x = 12 - width // 2
            draw.line([x, 3 + i * 2 + i // 2, x + width - 1, 3 + i * 2 + i // 2], fill=BLACK)

    return draw_glyph


def arrow(up):
    def draw_glyph(draw):
        text("A")(draw)
        tip = 3 if up else 13
        base = 7 if up else 9
        draw.polygon([(19, tip), (16, base), (22, base)], fill=NAVY)

    return draw_glyph


BUTTONS = {
    "font": text("F"),
    "fontup": arrow(True),
    "fontdn": arrow(False),
    "bold": text("B"),
    "italic": text("I"),
    "underline": text("U", underline=True),
    "center": lines("center"),
    "left": lines("left"),
    "right": lines("right"),
    "full": lines("full"),
}


def footer_mark():
    image = Image.new("P", (32, 27), WHITE)
    draw = ImageDraw.Draw(image)
    draw.rectangle([1, 1, 30, 25], outline=NAVY, width=2)
    draw.polygon([(6, 20), (16, 5), (26, 20)], outline=NAVY, fill=NAVY)
    draw.rectangle([10, 15, 22, 20], fill=WHITE)
    return image


def main(directory):
    os.makedirs(directory, exist_ok=True)
    for name, glyph in BUTTONS.items():
        write_bmp(os.path.join(directory, f"{name}.bmp"), button(glyph))
    write_bmp(os.path.join(directory, "footer.bmp"), footer_mark())


if __name__ == "__main__":
    main(sys.argv[1])
