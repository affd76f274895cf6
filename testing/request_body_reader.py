#!/usr/bin/env python3
"""An independent reader of transaction request bodies, written from the byte layout alone.

Usage: request_body_reader.py LAYOUT FILE   (LAYOUT 0: counted length blocks, 1: fixed)

Prints one line per part, "part NAME standard=1|0 null=1|0|- length=N hex=HEX", where
standard tells the ";name=" form from the ":name=" one and null is "-" in the counted layout
(which does not tell null from empty). A "dataset" part's value, and a "compressdataset"
part's value after zlib.decompress, is read as the E envelope of buffer images and described
on the next line: "envelope code=C message=M images=KIND:LENGTH:NAME,...". The last line is
"closed". Any deviation from the layout exits with status 1 and the reason on standard error.
"""
import sys
import zlib

BOUNDARY = b"lantern27&pebbles&orchids&walrus&maple&19990715"
DELIMITER = b"--" + BOUNDARY + b"\r\n"
CLOSING = b"--" + BOUNDARY + b"--\r\n"
STANDARD = b'Content-Disposition: form-data;name="'
LEGACY = b'Content-Disposition: form-data:name="'


class Bad(Exception):
    pass


def expect(data, pos, text):
    if data[pos:pos + len(text)] != text:
        raise Bad("expected %r at %d, found %r" % (text, pos, data[pos:pos + len(text)]))
    return pos + len(text)


def digits(text, width=None):
    if not text.isdigit() or (width is not None and len(text) != width):
        raise Bad("bad number %r" % text)
    return int(text)


def read_envelope(block):
    """The E envelope: E, L(10), FF, code(10), message(L-10), FF, N(10), N images."""
    if len(block) < 33 or block[0:1] != b"E":
        raise Bad("envelope too short or without E")
    size = digits(block[1:11].decode("ascii"), 10)
    if block[11] != 0xFF or size < 10:
        raise Bad("bad envelope head")
    code = digits(block[12:22].decode("ascii"), 10)
    message = block[22:12 + size]
    pos = 12 + size
    if block[pos] != 0xFF:
        raise Bad("no 0xFF after the envelope message")
    count = digits(block[pos + 1:pos + 11].decode("ascii"), 10)
    pos += 11
    images = []
    for _ in range(count):
        if block[pos] != 0xFF or block[pos + 12] != 0xFF:
            raise Bad("bad image prefix at %d" % pos)
        kind = chr(block[pos + 1])
        rest = digits(block[pos + 2:pos + 12].decode("ascii").replace(" ", "0"), 10)
        body = block[pos + 13:pos + 13 + rest]
        if len(body) != rest:
            raise Bad("image shorter than its length")
        # The image body begins with the dataset's 40-byte NUL-terminated name.
        name = body[:40].split(b"\0", 1)[0].decode("latin-1")
        images.append({"kind": kind, "length": 13 + rest, "name": name})
        pos += 13 + rest
    if pos != len(block):
        raise Bad("%d bytes after the envelope's images" % (len(block) - pos))
    return {"code": code, "message": message.decode("latin-1"), "images": images}


def read_body(data, layout):
    parts = []
    pos = 0
    while True:
        if data[pos:] == CLOSING:
            return {"parts": parts, "closed": True}
        pos = expect(data, pos, DELIMITER)
        if data[pos:pos + len(STANDARD)] == STANDARD:
            standard = True
        elif data[pos:pos + len(LEGACY)] == LEGACY:
            standard = False
        else:
            raise Bad("no disposition at %d" % pos)
        pos += len(STANDARD)
        end = data.index(b'"', pos)
        name = data[pos:end].decode("latin-1")
        pos = expect(data, end, b'"\r\n\r\n')
        pos = expect(data, pos, b"\xff")
        end = data.index(b"\xff", pos)
        text = data[pos:end].decode("ascii")
        pos = end + 1
        if layout == 1:
            count = digits(text, 10)
            is_null = count == 0
            length = 0 if is_null else count - 1
        else:
            if text != "0" and text.startswith("0"):
                raise Bad("leading zero in %r" % text)
            length = digits(text)
            is_null = None  # the counted layout does not tell null from empty
        value = data[pos:pos + length]
        if len(value) != length:
            raise Bad("value shorter than its length")
        pos = expect(data, pos + length, b"\r\n")
        part = {"name": name, "standard": standard, "null": is_null, "length": length,
                "hex": value.hex()}
        if name == "dataset":
            part["envelope"] = read_envelope(value)
        elif name == "compressdataset":
            part["envelope"] = read_envelope(zlib.decompress(value))
        parts.append(part)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("0", "1"):
        sys.stderr.write(__doc__)
        return 2
    data = open(sys.argv[2], "rb").read()
    try:
        result = read_body(data, int(sys.argv[1]))
    except (Bad, ValueError, IndexError, zlib.error) as e:
        sys.stderr.write("request_body_reader: %s\n" % e)
        return 1
    for part in result["parts"]:
        null = "-" if part["null"] is None else str(int(part["null"]))
        print("part %s standard=%d null=%s length=%d hex=%s" % (
            part["name"], part["standard"], null, part["length"], part["hex"]))
        if "envelope" in part:
            e = part["envelope"]
            images = ",".join("%s:%d:%s" % (i["kind"], i["length"], i["name"])
                              for i in e["images"])
            print("envelope code=%d message=%s images=%s" % (e["code"], e["message"], images))
    print("closed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
