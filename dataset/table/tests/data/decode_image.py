#!/usr/bin/env python3
"""Independent reader of dataset buffer images, written from the format's tables alone.

Usage: decode_image.py IMAGE_FILE TEXT_ENCODING
Prints the prefix kind, the header counts, one line per column record and one line per row
(status word, then id=value for each row column). Text is decoded with TEXT_ENCODING, or as
UTF-16LE after the mark FF FE; encoded values (types 241-253) are shown as enc:<stored text>.
"""
import struct
import sys

HEADER = struct.Struct(">40s4x12xiiiiii")  # name, reserved, working words, V, used, R, N, C, K
RECORD = struct.Struct(">40s4xiiiii")       # id, value pointer, value length, type, kind, size, decimals
INDEX = struct.Struct(">II")


def cstr(raw):
    return raw.split(b"\0", 1)[0]


def text(raw, encoding):
    if raw[:2] == b"\xff\xfe":
        return raw[2:].decode("utf-16-le").split("\0", 1)[0]
    return cstr(raw).decode(encoding)


def value(kind_type, raw, encoding):
    if not raw:
        return "null"
    if kind_type > 0xF0:
        return "enc:" + cstr(raw).decode("ascii")
    if kind_type == 2:
        return str(struct.unpack(">i", raw)[0])
    if kind_type == 13:
        return str(struct.unpack(">q", raw)[0])
    if kind_type == 4:
        return cstr(raw).decode("ascii")
    if kind_type in (9, 11):
        return "bin:" + raw.hex()
    return "'" + text(raw, encoding) + "'"


def main():
    data = open(sys.argv[1], "rb").read()
    encoding = sys.argv[2]
    if data[0] != 0xFF or data[12] != 0xFF or chr(data[1]) not in "GSFXB":
        raise SystemExit("bad prefix")
    length = int(data[2:12].decode("ascii"))
    body = data[13:]
    if len(body) != length:
        raise SystemExit("length field does not match")
    name, v, used, r, n, c, k = HEADER.unpack_from(body, 0)
    if length != 80 + 64 * c + 8 * r + v + k:
        raise SystemExit("sizes do not add up")
    print("kind %s name %s columns %d rows %d consts %d" % (chr(data[1]), cstr(name).decode(encoding), c, n, k))
    columns = []
    for i in range(c):
        cid, vlen, ctype, kind, size, dec = RECORD.unpack_from(body, 80 + 64 * i)
        columns.append((cstr(cid).decode(encoding), ctype, kind))
        print("column %s type %d kind %d size %d decimals %d" % (cstr(cid).decode(encoding), ctype, kind, size, dec))
    row_columns = [col for col in columns if col[2] != 15]
    p = len(row_columns)
    index_at = 80 + 64 * c
    values_at = index_at + 8 * r
    for i in range(n):
        offset, row_length = INDEX.unpack_from(body, index_at + 8 * i)
        row = body[values_at + offset: values_at + offset + row_length]
        status = struct.unpack_from(">i", row, 0)[0]
        offsets = list(struct.unpack_from(">%dI" % p, row, 4)) + [row_length - 4 - 4 * p]
        part = row[4 + 4 * p:]
        items = []
        for j, (cid, ctype, _) in enumerate(row_columns):
            items.append("%s=%s" % (cid, value(ctype, part[offsets[j]:offsets[j + 1]], encoding)))
        print("row %d %s" % (status, " ".join(items)))


if __name__ == "__main__":
    main()
