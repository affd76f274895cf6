#!/usr/bin/env python3
"""plexo-host from the command line: the examples' frame pages render at the asked size (the
PNG read back with zlib and struct), the tree text names the frames and their events, and a
document that does not load, or an output that is the document, fails with its reason."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

PROGRAM, EXAMPLES = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(*args):
    p = subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def png_size(path):
    """Width and height of a PNG, after checking its chunks and inflating its pixel rows."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height, colour = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, "bad CRC in " + kind.decode()
        if kind == b"IHDR":
            width, height, _, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = {2: 3, 6: 4}[colour]
    assert len(zlib.decompress(idat)) == height * (1 + width * channels), "pixel rows"
    return width, height


with tempfile.TemporaryDirectory() as out:
    png, tree = os.path.join(out, "desk.png"), os.path.join(out, "desk.txt")
    code, _, err = run(os.path.join(EXAMPLES, "desk.pxm"), "--size", "640x480", "--png", png,
                       "--tree", tree)
    check(code == 0, "desk.pxm exits 0 (" + err + ")")
    check(png_size(png) == (640, 480), "desk.png is 640x480")
    text = open(tree, encoding="utf-8").read()
    check(text.startswith('"PlexoHostWindow" "plexo-host" 0,0 640x480'), "the tree starts at the window")
    check('    "#32770" "Tasks" 0,0 161x481' in text, "the menu frame, a quarter wide")
    check('    "#32770" "Open orders" 161,0 481x481' in text, "the order frame beside it")
    for line in ["event OnCreate 'menu'", "event OnDoc 'menu' 'end'", "event OnDoc 'work' 'end'"]:
        check(line + "\n" in text, "the log holds " + line)
    check(not [n for n in os.listdir(out) if n not in ("desk.png", "desk.txt")], "no temporary files left")

    # The frame set page and the broker in the same process.
    png = os.path.join(out, "workspace.png")
    env = dict(os.environ, PLEXO_BROKER_PORT="0")
    p = subprocess.run([PROGRAM, os.path.join(EXAMPLES, "workspace.pxm"), "--png", png,
                        "--tree", tree, "--broker"], capture_output=True, text=True, env=env,
                       timeout=120)
    check(p.returncode == 0, "workspace.pxm exits 0 (" + p.stderr + ")")
    check(png_size(png) == (1024, 768), "the default size is 1024x768")
    text = open(tree, encoding="utf-8").read()
    check("broker listening on port " in text, "the broker started")
    check("frame (root): page file://" in text, "the page was run")

    # A missing document, an unreachable one, an output that is the document.
    code, _, err = run(os.path.join(out, "missing.pxm"), "--png", png)
    check(code == 1 and "missing.pxm] No such file or directory" in err, "missing document: " + err)
    code, _, err = run("http://127.0.0.1:1/none.pxm")
    check(code == 1 and "did not load" in err, "unreachable document: " + err)
    doc = os.path.join(out, "menu.pxm")
    shutil.copy(os.path.join(EXAMPLES, "menu.pxm"), doc)
    before = open(doc, "rb").read()
    code, _, err = run(doc, "--tree", doc)
    check(code == 1 and "The output is an input" in err, "output that is the document: " + err)
    check(open(doc, "rb").read() == before, "the document is untouched")
    code, _, err = run(doc, "--size", "100")
    check(code == 2 and "bad --size 100" in err, "a wrong size is a usage error")

sys.exit(1 if failures else 0)
