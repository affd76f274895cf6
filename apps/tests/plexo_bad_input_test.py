#!/usr/bin/env python3
"""plexo-convert and plexo-host on bad input from outside: each failure names its own cause and
the file (the form document limit with its size and setting, the inflate ratio limit with its
ratio and setting, a file that is not compressed, a
mapping table, a temporary folder others may enter), shows no internal URL, and --read values
reach standard output beside a picture."""
import os
import random
import shutil
import socket
import struct
import sys
import tempfile
import threading
import zlib

from program_checks import check, finish, run

CONVERT, HOST, EXAMPLES = sys.argv[1:4]

LIMIT = "the form document limit of 1000 bytes (setting form_max_bytes)"

with tempfile.TemporaryDirectory() as tmp:
    orders = os.path.join(tmp, "orders.pxm")
    shutil.copy(os.path.join(EXAMPLES, "orders.pxm"), orders)
    with open(orders, "rb") as f:
        text = f.read()

    # The form document limit, told as itself in both programs and under both names.
    cases = [
        ("convert", [CONVERT, "-o", "out.html", "orders.pxm"], {"PLEXO_FORM_MAX_BYTES": "1000"}),
        ("convert, older name", [CONVERT, "-o", "out.html", "orders.pxm"],
         {"PLEXO_CONVERT_MAX_BYTES": "1000"}),
        ("host", [HOST, "orders.pxm", "--png", "out.png"], {"PLEXO_FORM_MAX_BYTES": "1000"}),
    ]
    for name, args, env in cases:
        r = run(args, tmp, env)
        check(f"limit {name}", r.returncode == 1 and LIMIT in r.stderr and
              "syntax" not in r.stderr and "out of memory" not in r.stderr, r.stderr)
    check("limit leaves no output", not [n for n in os.listdir(tmp) if n.startswith(("out", ".out"))],
          os.listdir(tmp))

    # A small compressed document that inflates far beyond its size (raw deflate made by zlib
    # at its strongest level): refused by the ratio limit, told with its ratio and setting.
    packer = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    bomb = packer.compress(b"<plexo><components>" + b" " * (16 << 20)) + packer.flush()
    with open(os.path.join(tmp, "bomb.pxd"), "wb") as f:
        f.write(bomb)
    ratio = "the inflate ratio limit of 250 times the compressed size (setting form_max_inflate_ratio)"
    for name, args in [("convert", [CONVERT, "-o", "out.html", "bomb.pxd"]),
                       ("host", [HOST, "bomb.pxd", "--png", "out.png"])]:
        r = run(args, tmp)
        check(f"ratio {name}", r.returncode == 1 and ratio in r.stderr, r.stderr)

    # The same run behind a megabyte kept as stored blocks (inflating one byte per byte read),
    # which earns it no room: refused by the ratio limit all the same.
    letters = bytes(random.Random(7).choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(1 << 20))
    start = b"<plexo><components><!--" + letters + b"-->"
    stored = b"".join(b"\x00" + struct.pack("<HH", len(piece), len(piece) ^ 0xFFFF) + piece
                      for piece in (start[i:i + 65535] for i in range(0, len(start), 65535)))
    packer = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    run_packed = packer.compress(b" " * (64 << 20) + b"</components></plexo>") + packer.flush()
    with open(os.path.join(tmp, "plain_start.pxd"), "wb") as f:
        f.write(stored + run_packed)
    check("plain start is one raw-deflate stream",
          zlib.decompressobj(-15).decompress(stored + run_packed, 64) == start[:64])
    for name, args in [("convert", [CONVERT, "-o", "out.html", "plain_start.pxd"]),
                       ("host", [HOST, "plain_start.pxd", "--png", "out.png"])]:
        r = run(args, tmp)
        check(f"ratio after a plain start {name}", r.returncode == 1 and ratio in r.stderr,
              r.stderr)

    # --uncompress of what is not compressed, and a mapping table that is not one.
    random_pxd = os.path.join(tmp, "random.pxd")
    with open(random_pxd, "wb") as f:
        f.write(bytes((i * 167 + 13) % 256 for i in range(3000)))
    for name, source in [("an XML document", "orders.pxm"), ("random bytes", "random.pxd")]:
        r = run([CONVERT, "--uncompress", source, "back.pxm"], tmp)
        check(f"uncompress {name}", r.returncode == 1 and r.stderr.startswith(
            f"plexo-convert: [{source}] not a compressed form document"), r.stderr)
    r = run([CONVERT, "--map", "orders.pxm", "orders.pxm"], tmp)
    check("map names the table", r.returncode == 1 and
          r.stderr.startswith("plexo-convert: [orders.pxm] "), r.stderr)

    # XML that is no form document converts as the table maps it, and a root the table does
    # not map is said on standard error, naming the root and the table; a form document's
    # root, or another root the table maps, is not.
    table = os.path.join(os.path.dirname(EXAMPLES), "runtime", "convert", "resources",
                         "builtin_table.ktm")
    shutil.copy(os.path.join(EXAMPLES, "report", "months.xml"), os.path.join(tmp, "months.xml"))
    for name, body in [("picture.svg", '<svg xmlns="http://www.w3.org/2000/svg"><rect/></svg>'),
                       ("prefixed.xml", '<p:sheet xmlns:p="urn:x"><p:row/></p:sheet>'),
                       ("model.xml", "<model><field/></model>")]:
        with open(os.path.join(tmp, name), "w") as f:
            f.write(body)
    ROOTS = [
        ("orders.pxm", [], None),
        ("model.xml", [], None),
        ("months.xml", [], "<Dataset> is not one the built-in mapping table maps"),
        ("picture.svg", [], "<svg> is not one the built-in mapping table maps"),
        ("prefixed.xml", [], "<p:sheet> is not one the built-in mapping table maps"),
        ("picture.svg", ["--map", table], f"<svg> is not one the mapping table {table} maps"),
    ]
    for document, args, notice in ROOTS:
        r = run([CONVERT] + args + ["-o", "root.html", document], tmp)
        lines = [l for l in r.stderr.splitlines() if l.startswith("plexo-convert:")]
        want = [] if notice is None else [f"plexo-convert: [{document}] the root element "
                                          f"{notice} (a form document's root is <plexo>): it "
                                          "is written out as it stands"]
        what = f"root of {document} {' '.join(args)}"
        check(f"{what}: status", r.returncode == 0, r.stderr)
        check(f"{what}: notice", lines == want, r.stderr)
        check(f"{what}: written", os.path.exists(os.path.join(tmp, "root.html")), os.listdir(tmp))
        if os.path.exists(os.path.join(tmp, "root.html")):
            os.remove(os.path.join(tmp, "root.html"))

    # A broken document: the parser's message without the runtime's thread marker.
    broken = os.path.join(tmp, "broken.pxm")
    with open(broken, "wb") as f:
        f.write(text[: len(text) * 2 // 3] + b"<</>")
    r = run([HOST, "broken.pxm", "--png", "out.png"], tmp)
    check("broken document", r.returncode == 1 and "not well-formed" in r.stderr and
          "_CurrentThreadID" not in r.stderr and "broken.pxm" in r.stderr, r.stderr)

    # An http: document needs the private temporary folder: a shared one is refused by name.
    r = run([HOST, "http://127.0.0.1:9/file://" + orders, "--png", "out.png"], tmp,
            {"PLEXO_TEMP_FOLDER": "/tmp"})
    check("shared temporary folder", r.returncode == 1 and
          r.stderr.startswith("plexo-host: [/tmp] the temporary folder cannot be used") and
          "PLEXO_TEMP_FOLDER" in r.stderr, r.stderr)

    # An origin's redirect, a broken chunk and an announced length over the limit are each
    # told as what they are, not as "not found" or "out of memory".
    answers = {
        "/redirect.pxm": b"HTTP/1.1 302 Found\r\nLocation: http://elsewhere.invalid/x.pxm\r\n"
                         b"Content-Length: 0\r\n\r\n",
        "/chunk.pxm": b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: "
                      b"chunked\r\n\r\n10\r\n<?xml version=\"1\r\nzz\r\n",
        "/huge.pxm": b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                     b"99999999999999999\r\n\r\n<?xml ",
        "/picture": b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 8\r\n\r\n"
                    b"\x89PNG\r\n\x1a\n",
    }
    origin = socket.socket()
    origin.bind(("127.0.0.1", 0))
    origin.listen(16)

    def serve():
        while True:
            try:
                conn, _ = origin.accept()
            except OSError:
                return
            with conn:
                request = conn.recv(65536).decode("latin-1")
                path = request.split(" ")[1].split("?")[0] if " " in request else ""
                conn.sendall(answers.get(path, b"HTTP/1.1 404 Not Found\r\n\r\n"))

    threading.Thread(target=serve, daemon=True).start()
    base = "http://127.0.0.1:%d" % origin.getsockname()[1]
    for path, want in [("/redirect.pxm", "HTTP 302 Found: a redirect to "
                        "http://elsewhere.invalid/x.pxm, which the page host does not follow"),
                       ("/chunk.pxm", "the download failed: "),
                       ("/huge.pxm", "the document is larger than the form document limit of "),
                       ("/picture", "/picture] a PNG image (image/png), not a form document")]:
        r = run([HOST, base + path, "--png", "out.png"], tmp)
        check(f"origin {path}", r.returncode == 1 and want in r.stderr and
              "not found" not in r.stderr and "out of memory" not in r.stderr, r.stderr)
    origin.close()

    # A document that is neither a form document nor an HTML page is refused as what it is,
    # by itself (no parser's lines), and nothing is drawn; an HTML page, also one without a
    # name's type, still shows.
    with open(os.path.join(tmp, "notes.md"), "w") as f:
        f.write("# Notes\n\nPlain words, *no* markup.\n")
    with open(os.path.join(tmp, "data"), "wb") as f:
        f.write(bytes(range(256)))
    with open(os.path.join(tmp, "page"), "w") as f:
        f.write("\n  <HTML><body><p>A page without a type</p></body></HTML>\n")
    shutil.copy(os.path.join(EXAMPLES, "tree_back.png"), os.path.join(tmp, "picture.png"))
    shutil.copy(os.path.join(EXAMPLES, "report", "months.xml"), os.path.join(tmp, "months.xml"))
    for document, what in [("notes.md", "plain text (text/plain)"),
                           ("months.xml", "an XML document (text/xml)"),
                           ("picture.png", "a PNG image (image/png)"),
                           ("data", "binary data (application/octet-stream)")]:
        r = run([HOST, document, "--png", "out.png"], tmp)
        # The program's own words only (a leak checker's summary may follow them).
        said = r.stderr.split("-----\nSuppressions used:")[0].rstrip("-\n")
        check(f"other document {document}", r.returncode == 1 and r.stdout == "" and
              said == f"plexo-host: [{document}] {what}, not a form document (.pxm, .pxd) "
              "or an HTML page that the page host shows", r.stderr)
        check(f"other document {document} draws nothing", not os.path.exists(
            os.path.join(tmp, "out.png")), os.listdir(tmp))
    r = run([HOST, "page", "--tree", "page.txt"], tmp)
    check("untyped page shows", r.returncode == 0 and "no runtime control on the page" in
          open(os.path.join(tmp, "page.txt")).read(), r.stderr)

    # https is refused before anything is asked of the server.
    quiet = socket.socket()
    quiet.bind(("127.0.0.1", 0))
    quiet.listen(4)
    quiet.setblocking(False)
    r = run([HOST, "https://127.0.0.1:%d/a.pxm" % quiet.getsockname()[1], "--png", "out.png"],
            tmp)
    try:
        quiet.accept()
        asked = True
    except BlockingIOError:
        asked = False
    quiet.close()
    check("https refused at once", r.returncode == 1 and "https is not supported" in r.stderr
          and not asked, (asked, r.stderr))

    # Values read reach standard output when only the picture is asked for.
    r = run([HOST, os.path.join(EXAMPLES, "controls.pxm"), "--size", "400x200", "--png",
             "controls.png", "--type", "txtName", "Seoul", "--read", "txtName", "value",
             "--read", "dsCity", "CountRow"], tmp)
    lines = r.stdout.splitlines()
    check("read beside a picture", r.returncode == 0 and len(lines) == 2 and
          lines[0] == 'read txtName.value "Seoul"' and lines[1].startswith("read dsCity.CountRow "),
          r.stdout + r.stderr)

finish()
