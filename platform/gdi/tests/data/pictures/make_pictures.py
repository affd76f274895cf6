#!/usr/bin/env python3
"""Writes the picture fixtures with writers independent of the drawing layer: BMP, ICO and
GIF bytes assembled here, PNG by pypng, JPEG by cjpeg (libjpeg-turbo-progs). Run from this
folder with Debian's python3."""
import struct
import subprocess

import png

# 4 x 3 pixels (r, g, b, a), top row first.
PIXELS = [
    [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255)],
    [(0, 0, 0, 255), (10, 20, 30, 255), (200, 100, 50, 255), (0, 0, 128, 255)],
    [(255, 255, 0, 255), (0, 255, 255, 255), (255, 0, 255, 128), (128, 128, 128, 0)],
]
W, H = 4, 3


def bmp24():
    rows = b""
    for row in reversed(PIXELS):  # bottom-up
        rows += b"".join(bytes((b, g, r)) for r, g, b, _ in row)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return head + info + rows


def bmp8_top_down():
    palette = []
    for row in PIXELS:
        for p in row:
            if p[:3] not in palette:
                palette.append(p[:3])
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    rows = b"".join(bytes(palette.index(p[:3]) for p in row) for row in PIXELS)  # 4-byte rows
    info = struct.pack("<IiiHHIIiiII", 40, W, -H, 1, 8, 0, len(rows), 0, 0, len(palette), 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    return head + info + table + rows


def ico():
    def dib(size, colour, hole):
        rows = b""
        for y in reversed(range(size)):
            row = b"".join(bytes(colour) for _ in range(size))
            rows += row + b"\0" * ((4 - len(row) % 4) % 4)
        mask = b""
        for y in reversed(range(size)):
            bits = 0
            for x in range(size):
                if (x, y) == hole:
                    bits |= 0x80 >> x
            mask += bytes((bits,)) + b"\0\0\0"
        info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 24, 0, 0, 0, 0, 0, 0)
        return info + rows + mask
    small = dib(2, (0, 0, 255), (1, 0))   # red (BGR), hole top-right
    large = dib(4, (255, 0, 0), (0, 0))   # blue, hole top-left
    entries = b""
    offset = 6 + 16 * 2
    for size, data in ((2, small), (4, large)):
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 24, len(data), offset)
        offset += len(data)
    return struct.pack("<HHH", 0, 1, 2) + entries + small + large


def gif():
    colours = []
    for row in PIXELS:
        for r, g, b, a in row:
            if (r, g, b) not in colours:
                colours.append((r, g, b))
    transparent = colours.index((128, 128, 128))
    table = b"".join(bytes(c) for c in colours) + b"\0" * 3 * (16 - len(colours))
    indices = [colours.index(p[:3]) for row in PIXELS for p in row]
    # LZW with 4-bit minimum code size: every index as a literal 5-bit code; 12 literals
    # never grow the table past 31, so the code size stays 5.
    codes = [16] + indices + [17]
    bits, nbits, data = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 5
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    out = b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF3, 0, 0) + table
    out += b"\x21\xF9\x04\x01\x00\x00" + bytes((transparent,)) + b"\x00"
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0) + b"\x04"
    out += bytes((len(data),)) + bytes(data) + b"\x00" + b"\x3B"
    return out


def write_png():
    with open("tiny.png", "wb") as f:
        png.Writer(W, H, alpha=True, greyscale=False).write(
            f, [[c for p in row for c in p] for row in PIXELS])


def write_jpeg():
    # 16 x 16: quadrants red, green / blue, white.
    quad = {(0, 0): (255, 0, 0), (1, 0): (0, 255, 0), (0, 1): (0, 0, 255), (1, 1): (255, 255, 255)}
    ppm = b"P6 16 16 255\n" + b"".join(
        bytes(quad[(x // 8, y // 8)]) for y in range(16) for x in range(16))
    jpeg = subprocess.run(["cjpeg", "-quality", "95"], input=ppm, capture_output=True,
                          check=True).stdout
    with open("quadrants.jpg", "wb") as f:
        f.write(jpeg)


for name, data in (("tiny24.bmp", bmp24()), ("tiny8_top_down.bmp", bmp8_top_down()),
                   ("two_sizes.ico", ico()), ("tiny.gif", gif())):
    with open(name, "wb") as f:
        f.write(data)
write_png()
write_jpeg()
