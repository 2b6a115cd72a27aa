#!/usr/bin/env python3
"""Makes the pictures the player and compressor tests decode, with Pillow's decoding of each.

Every picture NAME gets NAME.rgba: u32 width, u32 height, then width x height RGBA pixels top
down, as Pillow reads the file. An animated GIF gets one such file per frame (NAME.N.rgba).
Files Pillow does not write (4-bit, top-down and run-length BMPs) are written here by hand and
still read back by Pillow.

Usage: picture_reference.py OUTPUT-FOLDER
"""
import os
import struct
import sys

from PIL import Image

W, H = 37, 23


def base():
    img = Image.new("RGB", (W, H))
    px = img.load()
    for y in range(H):
        for x in range(W):
            px[x, y] = ((x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256)
    return img


def bmp(bits, palette, rows, top_down=False, rle8=None):
    """A BMP file with a 40-byte header; rows are lists of palette indices or RGB tuples."""
    height = len(rows)
    width = len(rows[0])
    row_bytes = (bits * width + 31) // 32 * 4
    body = b""
    order = rows if top_down else rows[::-1]
    for row in order:
        if bits == 4:
            data = bytes((row[i] << 4) | (row[i + 1] if i + 1 < width else 0)
                         for i in range(0, width, 2))
        elif bits == 8:
            data = bytes(row)
        else:
            data = b"".join(bytes((b, g, r)) for r, g, b in row)
        body += data + b"\0" * (row_bytes - len(data))
    compression = 0
    if rle8 is not None:
        body = rle8
        compression = 1
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    head = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits,
                       compression, len(body), 2835, 2835, len(palette), 0)
    offset = 14 + len(head) + len(colours)
    return b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + head + colours + body


def rle8_body(rows):
    out = b""
    for row in rows[::-1]:
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and row[x + run] == row[x] and run < 255:
                run += 1
            out += bytes((run, row[x]))
            x += run
        out += b"\0\0"
    return out + b"\0\1"


def write_reference(path, img):
    rgba = img.convert("RGBA")
    with open(path, "wb") as f:
        f.write(struct.pack("<II", rgba.width, rgba.height) + rgba.tobytes())


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    img = base()
    files = {}
    img.convert("1", dither=Image.Dither.NONE).save(os.path.join(out, "bmp1.bmp"))
    img.quantize(256).save(os.path.join(out, "bmp8.bmp"))
    img.save(os.path.join(out, "bmp24.bmp"))
    img.convert("RGBA").save(os.path.join(out, "bmp32.bmp"))
    q16 = img.quantize(16)
    pal16 = q16.getpalette()[:48]
    palette16 = [tuple(pal16[i:i + 3]) for i in range(0, 48, 3)]
    rows16 = [[q16.getpixel((x, y)) for x in range(W)] for y in range(H)]
    files["bmp4.bmp"] = bmp(4, palette16, rows16)
    rgb_rows = [[img.getpixel((x, y)) for x in range(W)] for y in range(H)]
    files["bmp24_topdown.bmp"] = bmp(24, [], rgb_rows, top_down=True)
    q = img.quantize(64)
    pal = q.getpalette()[:192]
    palette64 = [tuple(pal[i:i + 3]) for i in range(0, 192, 3)]
    rows64 = [[q.getpixel((x, y)) for x in range(W)] for y in range(H)]
    files["bmp8_rle.bmp"] = bmp(8, palette64, rows64, rle8=rle8_body(rows64))
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    # A packed DIB is the 24-bit file without its 14-byte file header.
    with open(os.path.join(out, "bmp24.bmp"), "rb") as f:
        dib = f.read()[14:]
    with open(os.path.join(out, "packed.dib"), "wb") as f:
        f.write(dib)
    big = img.resize((W * 4, H * 4))
    big.save(os.path.join(out, "baseline.jpg"), quality=90)
    big.save(os.path.join(out, "progressive.jpg"), quality=90, progressive=True)
    t = img.quantize(31)
    t.putpalette(t.getpalette()[:93] + [255, 0, 255] + [0] * (768 - 96))
    for y in range(5, 15):
        for x in range(8, 20 + y):
            t.putpixel((x, y), 31)
    t.save(os.path.join(out, "transparent.gif"), transparency=31, optimize=False)
    frames = [Image.new("P", (W, H), c) for c in (1, 2, 3)]
    for i, f in enumerate(frames):
        f.putpalette([0, 0, 0, 200, 30, 30, 30, 200, 30, 30, 30, 200] + [0] * 756)
        f.paste(i + 1, (0, 0, W, H))
    frames[0].save(os.path.join(out, "anim.gif"), save_all=True, append_images=frames[1:],
                   duration=[100, 200, 300], loop=0, disposal=1, optimize=False)
    for name in ["bmp1.bmp", "bmp4.bmp", "bmp8.bmp", "bmp24.bmp", "bmp32.bmp",
                 "bmp24_topdown.bmp", "bmp8_rle.bmp", "baseline.jpg", "progressive.jpg",
                 "transparent.gif"]:
        write_reference(os.path.join(out, name + ".rgba"), Image.open(os.path.join(out, name)))
    write_reference(os.path.join(out, "packed.dib.rgba"),
                    Image.open(os.path.join(out, "bmp24.bmp")))
    anim = Image.open(os.path.join(out, "anim.gif"))
    for i in range(anim.n_frames):
        anim.seek(i)
        write_reference(os.path.join(out, "anim.gif.%d.rgba" % i), anim)


if __name__ == "__main__":
    main()
