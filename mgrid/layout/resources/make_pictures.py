#!/usr/bin/env python3
"""Draws the multi-row grid's own pictures (sort marks, indicator marks, editor buttons,
check boxes and radio buttons) as PNG files on pure green 0x00FF00, the key colour the grid
leaves out when it draws them. Run it to regenerate the files beside it."""
import struct
import zlib

GREEN = (0, 255, 0)
DARK = (0, 0, 0)
LIGHT = (255, 255, 255)
# The row marks of a selected row stand on the selection's blend of the indicator (the
# default a light blue): a dark blue reads there, where a light mark would vanish.
SELECTED = (0, 0, 128)
GRAY = (128, 128, 128)
FACE = (212, 208, 200)
WHITE = (255, 255, 255)


def png(path, pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    open(path, "wb").write(data)


def canvas(w, h, colour=GREEN):
    return [[colour] * w for _ in range(h)]


def triangle(up):
    p = canvas(8, 7)
    for row in range(4):
        y = 1 + row if up else 5 - row
        for x in range(3 - row, 5 + row):
            p[y][x] = DARK
    return p


def corner(form):
    p = canvas(10, 10)
    for y in range(10):
        for x in range(10):
            if x + y >= 9 and (form != 1 or x + y <= 10 or x == 9 or y == 9):
                p[y][x] = GRAY if form == 2 else DARK
    return p


def plus(colour):
    p = canvas(10, 10)
    for i in range(2, 8):
        p[4][i] = p[5][i] = colour
        p[i][4] = p[i][5] = colour
    return p


def slant(colour, hooked):
    p = canvas(10, 10)
    for i in range(1, 9):
        p[9 - i][i] = colour
        if i + 1 < 10:
            p[9 - i][i + 1] = colour
    if hooked:
        for x in range(1, 5):
            p[8][x] = colour
    return p


def button(kind):
    p = canvas(17, 17, FACE)
    for i in range(17):
        p[0][i] = p[i][0] = LIGHT
        p[16][i] = p[i][16] = GRAY
    if kind == "dots":
        for x in (5, 8, 11):
            p[10][x] = p[10][x + 1] = p[11][x] = p[11][x + 1] = DARK
    else:
        for row in range(4):
            for x in range(5 + row, 12 - row):
                p[6 + row][x] = DARK
    return p


def check_box(checked):
    p = canvas(14, 14)
    for y in range(1, 13):
        for x in range(1, 13):
            p[y][x] = WHITE
    for i in range(1, 13):
        p[1][i] = p[12][i] = p[i][1] = p[i][12] = GRAY
    if checked:
        for x, y in ((4, 7), (5, 8), (6, 9), (7, 8), (8, 7), (9, 6), (10, 5)):
            p[y][x] = p[y - 1][x] = DARK
    return p


def radio(filled):
    p = canvas(14, 14)
    for y in range(14):
        for x in range(14):
            d = (x - 6.5) ** 2 + (y - 6.5) ** 2
            if d <= 36:
                p[y][x] = GRAY if d > 25 else WHITE
            if filled and d <= 6.5:
                p[y][x] = DARK
    return p


PICTURES = {
    208: triangle(True), 211: triangle(False),
    212: corner(0), 213: corner(1), 214: corner(2),
    218: plus(DARK), 219: plus(SELECTED), 217: slant(DARK, False), 215: slant(SELECTED, False),
    220: slant(DARK, True), 221: slant(SELECTED, True),
    222: button("dots"), 225: button("down"),
    223: check_box(False), 224: check_box(True), 226: radio(False), 227: radio(True),
}

if __name__ == "__main__":
    for ident, pixels in PICTURES.items():
        png("picture_%d.png" % ident, pixels)
