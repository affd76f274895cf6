#!/usr/bin/env python3
"""An independent writer and reader of data frames, for the frame tests.

write OUT: writes a reply of four frames (stored dataset, zlib text, empty final-less text,
zlib error table), each followed by one NUL separator byte except the last.
read IN: reads every frame of a file (bytes between frames skipped) and prints one line per
frame: type, name, position, kind, compression, payload after inflating (hex).
"""
import sys
import zlib

MARKER = b"VEeLTtRAaQUuARn"


def header(ftype, name, position, kind, compressed, unpacked, payload_len):
    h = bytearray(b" " * 128)
    h[0] = 0xFE
    h[1:16] = MARKER
    h[16:34] = b"02:002.005.000.001"
    h[34:36] = b"%02d" % ftype
    field = name.encode("ascii")[:39]
    h[36:76] = field + b"\0" * (40 - len(field))
    h[76] = ord(position)
    h[77] = ord(kind)
    if compressed:
        h[78] = ord("L")
        h[79:89] = b"%10d" % unpacked
    h[118:128] = b"%10d" % payload_len
    return bytes(h)


def frame(ftype, name, data, compressed, position="C", kind="F"):
    payload = zlib.compress(data, 9) if compressed else data
    return header(ftype, name, position, kind, compressed, len(data), len(payload)) + payload


def write(path):
    frames = [
        frame(1, "ds1", bytes(range(256)) * 3, False, "S"),
        frame(2, "Text Frame", "line one\nline two\n".encode(), True),
        frame(2, "empty", b"", False),
        frame(99, "QN_DATA",
              b"Type:STRING(10),Code:STRING(5),Msg:STRING(256)\r\nResult,\"0\",SUCC\r\n", True,
              "F"),
    ]
    with open(path, "wb") as f:
        f.write(b"\0".join(frames))


def read(path):
    data = open(path, "rb").read()
    at = 0
    while True:
        start = data.find(b"\xfe", at)
        if start < 0 or len(data) - start < 128:
            break
        h = data[start:start + 128]
        if h[1:16] != MARKER:
            sys.exit("bad marker at %d" % start)
        length = int(h[118:128].decode().strip() or "0")
        payload = data[start + 128:start + 128 + length]
        if len(payload) != length:
            sys.exit("short payload at %d" % start)
        compressed = h[78:79] == b"L"
        if compressed:
            payload = zlib.decompress(payload)
            if len(payload) != int(h[79:89].decode().strip()):
                sys.exit("unpacked length differs at %d" % start)
        name = h[36:76].split(b"\0")[0].decode("ascii")
        print("%d|%s|%s|%s|%s|%s" % (int(h[34:36]), name, chr(h[76]), chr(h[77]),
                                     "L" if compressed else "-", payload.hex()))
        at = start + 128 + length


if __name__ == "__main__":
    {"write": write, "read": read}[sys.argv[1]](sys.argv[2])
