#!/usr/bin/env python3
"""Independent reader of the application server's reply formats.

Fetches a URL with http.client (which undoes chunked framing itself) and prints one line
per unit found in the reply body:

  status <code> [<header>=<value> ...]        the HTTP status and the x- headers
  frame <type> <position> <compression> <unpacked> <stored> <sha256 of the payload>
  block <code> <letter> <body length> <message region>
  line <text>                                   a line of a text reply

Frames are read by the 128-byte header table (0xFE, marker, type at 34, position at 76,
compression at 78, unpacked length at 79, payload length at 118); compressed payloads are
inflated with zlib. Envelope blocks are read by their own table (0xFF, L, 0xFF, 'E', d, 0xFF,
code, message, 0xFF, count, 0xFF, letter, h, 0xFF, body). Exit status 1 on a malformed body.
"""
import hashlib
import http.client
import sys
import urllib.parse
import zlib

MARKER = b"VEeLTtRAaQUuARn"


def num(field):
    return int(field.decode("ascii").strip() or "0")


def frames(body):
    out, at = [], 0
    while at < len(body):
        start = body.find(b"\xfe", at)
        if start < 0:
            break
        head = body[start:start + 128]
        if len(head) < 128 or head[1:16] != MARKER:
            raise ValueError("bad frame header at %d" % start)
        stored = num(head[118:128])
        payload = body[start + 128:start + 128 + stored]
        if len(payload) != stored:
            raise ValueError("short payload")
        compression = chr(head[78])
        unpacked = num(head[79:89]) if compression == "L" else stored
        data = zlib.decompress(payload) if compression == "L" else payload
        if len(data) != unpacked:
            raise ValueError("unpacked length differs")
        out.append("frame %02d %s %s %d %d %s" % (
            num(head[34:36]), chr(head[76]), compression if compression != " " else "-",
            unpacked, stored, hashlib.sha256(data).hexdigest()))
        at = start + 128 + stored
    return out


def blocks(body):
    out, at = [], 0
    while at < len(body):
        b = body[at:]
        if b[0] != 0xFF or b[11] != 0xFF or b[12:13] != b"E" or b[23] != 0xFF:
            raise ValueError("bad block at %d" % at)
        length, d = num(b[1:11]), num(b[13:23])
        code = num(b[24:34])
        message = b[34:24 + d].decode("latin-1")
        if b[d + 24] != 0xFF or b[d + 35] != 0xFF or b[d + 47] != 0xFF:
            raise ValueError("bad part at %d" % at)
        h = num(b[d + 37:d + 47])
        if d + 48 + h != length + 11 or len(b) < length + 11:
            raise ValueError("block length does not add up at %d" % at)
        out.append("block %d %s %d %s" % (code, chr(b[d + 36]), h, message))
        at += length + 11
    return out


def main():
    url = urllib.parse.urlsplit(sys.argv[1])
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=10)
    conn.request("GET", url.path + ("?" + url.query if url.query else ""))
    reply = conn.getresponse()
    body = reply.read()
    xs = sorted("%s=%s" % (k, v) for k, v in reply.getheaders() if k.lower().startswith("x-"))
    print(" ".join(["status", str(reply.status)] + xs))
    try:
        if body.find(b"\xfe" + MARKER) >= 0:
            lines = frames(body)
        elif body[:1] == b"\xff":
            lines = blocks(body)
        else:
            lines = ["line " + l for l in body.decode("latin-1").split("\n")]
    except (ValueError, IndexError, zlib.error) as e:
        print("error", e)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
