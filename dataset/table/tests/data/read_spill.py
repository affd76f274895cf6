#!/usr/bin/env python3
"""Independent reader of spill files, written from the format's table alone.

Usage: read_spill.py SPILL_FILE
Prints the header check, the trailer, one line per column entry, one line per value-cache
block (column, element size, count, elements as hex) and one line per record (hex).
"""
import struct
import sys

data = open(sys.argv[1], "rb").read()
print("header", data[:13] == b"_\\_DATAFRAME\\")
mark, rows, cols, size, blocks, reserved, first = struct.unpack("<IIIIIIQ", data[-32:])
print("trailer mark %08X rows %d columns %d size %d blocks %d first %d" %
      (mark, rows, cols, size, blocks, first))
table = len(data) - 32 - cols * 288
for i in range(cols):
    entry = data[table + i * 288: table + (i + 1) * 288]
    ident = entry[:256].decode("utf-16-le").split("\0", 1)[0]
    words = struct.unpack("<8i", entry[256:])
    print("column", ident, *words)
at = 13 + first
for b in range(blocks):
    col, esize, count = struct.unpack("<III", data[at:at + 12])
    at += 28
    print("block", col, esize, count, data[at:at + esize * count].hex())
    at += esize * count
print("blocks end at table", at == table)
for n in range(rows):
    print("record", n, data[13 + n * size: 13 + (n + 1) * size].hex())
