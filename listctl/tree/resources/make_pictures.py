#!/usr/bin/env python3
"""Draws the tree's own pictures as PNG files beside this script: the 13 node and folder
icons of type mode (16 x 16, transparent background), the three design-time pictures
(210 node, 211 open node, 212 leaf) and the check-box strip 230 (five 16-pixel frames on
white, the transparent colour; the first frame is never shown). Run it to regenerate them."""
import struct
import zlib

CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
LIGHT = (192, 192, 192, 255)


def rgba(r, g, b):
    return (r, g, b, 255)


def png(path, pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def canvas(w=16, h=16, colour=CLEAR):
    return [[colour] * w for _ in range(h)]


def rect(p, x0, y0, x1, y1, fill, edge=None):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            border = x in (x0, x1) or y in (y0, y1)
            p[y][x] = edge if (edge and border) else fill


def folder(body, dark, open_):
    p = canvas()
    rect(p, 1, 3, 6, 5, body, dark)  # the tab
    if not open_:
        rect(p, 1, 4, 14, 13, body, dark)
        for x in range(2, 14):
            p[5][x] = rgba(255, 255, 255)
    else:
        rect(p, 1, 4, 12, 13, body, dark)
        # the front flap, slanted open
        for y in range(7, 14):
            shift = (13 - y) // 2
            for x in range(3 + shift, 15 - (13 - y) // 3):
                p[y][x] = dark if y in (7, 13) else tuple(min(255, c + 30) for c in body[:3]) + (255,)
    return p


def page(ink):
    p = canvas()
    rect(p, 3, 1, 12, 14, WHITE, GREY)
    for y in (4, 6, 8, 10, 12):
        for x in range(5, 11):
            p[y][x] = ink
    return p


def book(cover, open_):
    p = canvas()
    if open_:
        rect(p, 1, 3, 7, 13, WHITE, cover)
        rect(p, 8, 3, 14, 13, WHITE, cover)
        for y in (5, 7, 9, 11):
            for x in list(range(3, 7)) + list(range(9, 13)):
                p[y][x] = GREY
    else:
        rect(p, 3, 1, 12, 14, cover, BLACK)
        for y in range(2, 14):
            p[y][4] = tuple(c // 2 for c in cover[:3]) + (255,)
    return p


def diamond(colour):
    p = canvas()
    for y in range(2, 15):
        half = 6 - abs(8 - y)
        for x in range(8 - half, 8 + half + 1):
            p[y][x] = BLACK if x in (8 - half, 8 + half) or half == 0 else colour
    return p


def star(colour):
    p = canvas()
    shape = ["       X       ", "       X       ", "      XXX      ", "      XXX      ",
             "XXXXXXXXXXXXXXX", " XXXXXXXXXXXXX ", "  XXXXXXXXXXX  ", "   XXXXXXXXX   ",
             "   XXXXXXXXX   ", "  XXXXX XXXXX  ", "  XXX     XXX  ", " XX         XX "]
    for y, row in enumerate(shape):
        for x, c in enumerate(row):
            if c == "X":
                p[y + 2][x] = colour
    return p


def bullet(colour):
    p = canvas()
    for y in range(16):
        for x in range(16):
            if (x - 7.5) ** 2 + (y - 7.5) ** 2 <= 16:
                p[y][x] = colour
    return p


def check_strip():
    p = canvas(80, 16, WHITE)
    for n in range(1, 5):
        x0 = n * 16
        enabled = n in (1, 2)
        checked = n in (2, 4)
        rect(p, x0 + 2, 2, x0 + 14, 14, rgba(250, 250, 250) if enabled else LIGHT,
             BLACK if enabled else GREY)
        if checked:
            ink = BLACK if enabled else GREY
            for i, (x, y) in enumerate([(5, 8), (6, 9), (7, 10), (8, 9), (9, 8), (10, 7), (11, 6)]):
                p[y][x0 + x] = ink
                p[y - 1][x0 + x] = ink
    return p


YELLOW, YELLOW_DARK = rgba(240, 200, 64), rgba(150, 110, 20)
BLUE, BLUE_DARK = rgba(110, 150, 230), rgba(30, 60, 140)
SAND, SAND_DARK = rgba(210, 190, 150), rgba(120, 100, 60)

pictures = {
    4007: page(rgba(40, 80, 200)),        # type 1 node
    4004: folder(YELLOW, YELLOW_DARK, False),
    4003: folder(YELLOW, YELLOW_DARK, True),
    4009: page(rgba(30, 140, 60)),        # type 2 node
    4005: folder(BLUE, BLUE_DARK, False),
    4006: folder(BLUE, BLUE_DARK, True),
    171: folder(SAND, SAND_DARK, False),  # folder of any other type
    172: folder(SAND, SAND_DARK, True),
    4001: book(rgba(180, 40, 40), False),  # type 4
    204: book(rgba(180, 40, 40), True),
    152: bullet(rgba(90, 90, 90)),         # node of any other type
    4002: star(rgba(230, 150, 20)),        # type 5 node
    4008: diamond(rgba(200, 40, 160)),     # type 3 node
    210: folder(YELLOW, YELLOW_DARK, True),
    211: folder(YELLOW, YELLOW_DARK, False),
    212: page(rgba(40, 80, 200)),
    230: check_strip(),
}

if __name__ == "__main__":
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    for number, pixels in pictures.items():
        png(os.path.join(here, "picture_%d.png" % number), pixels)
