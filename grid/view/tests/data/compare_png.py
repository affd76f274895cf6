#!/usr/bin/env python3
"""Compares a PNG with a golden one through an independent decoder (pypng).

usage: compare_png.py actual.png golden.png
Passes when both have the same size and at most 1% of the pixels differ by more than 48 in
any channel. Prints the size and the share of differing pixels.
"""
import sys

import png


def rows(path):
    width, height, pixels, info = png.Reader(filename=path).asRGBA8()
    return width, height, [list(r) for r in pixels]


def main():
    aw, ah, a = rows(sys.argv[1])
    gw, gh, g = rows(sys.argv[2])
    if (aw, ah) != (gw, gh):
        print(f"size {aw}x{ah}, golden {gw}x{gh}")
        return 1
    differing = 0
    for ra, rg in zip(a, g):
        for x in range(aw):
            pa = ra[4 * x:4 * x + 3]
            pg = rg[4 * x:4 * x + 3]
            if max(abs(p - q) for p, q in zip(pa, pg)) > 48:
                differing += 1
    share = differing / (aw * ah)
    print(f"size {aw}x{ah}, differing {share:.4f}")
    return 0 if share <= 0.01 else 1


if __name__ == "__main__":
    sys.exit(main())
