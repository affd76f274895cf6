#!/usr/bin/env python3
"""plexo-report and the pictures its pagination fetches: --total and --pages wait for a picture
that a local server sends only once it has been asked for it, read it whole and then exit 0,
run after run (a run that exits while a picture is still being fetched leaves the fetch's
thread working on what the exit takes down). A relative picture is read from beside the
definition, not from the folder the run starts in, and one that cannot be read is named with
its path and its cause. --png removes the pages a longer earlier run left in its folder."""
import os
import shutil
import socket
import subprocess
import sys
import queue
import tempfile
import threading

from program_checks import check, finish

REPORT, EXAMPLES = sys.argv[1:3]
RUNS = 3
# Larger than what the sockets hold between them: a client that goes without reading it makes
# the send fail.
PICTURE = open(os.path.join(EXAMPLES, "report", "logo.bmp"), "rb").read()
PICTURE += bytes(4 * 1024 * 1024 - len(PICTURE))

listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
port = listener.getsockname()[1]
# One entry a picture asked for: True when the client read the whole answer, then closed.
served = queue.Queue()


def serve():
    while True:
        conn, _ = listener.accept()
        with conn:
            request = b""
            try:
                while b"\r\n\r\n" not in request:
                    part = conn.recv(4096)
                    if not part:
                        break
                    request += part
                if request.startswith(b"MARK "):
                    served.put(None)  # the test's own mark: every request before it is done
                    continue
                if not request.startswith(b"GET /late.bmp "):
                    served.put(False)  # a request cut short, or not the picture's
                    continue
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: image/bmp\r\n"
                             b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(PICTURE)
                             + PICTURE)
                ok = conn.recv(1) == b""
            except OSError:
                ok = False
            served.put(ok)


def answers():
    """What the server made of the requests since the last call: the server answers one
    connection at a time, so once it has seen the test's mark it is done with the run's."""
    with socket.create_connection(("127.0.0.1", port)) as mark:
        mark.sendall(b"MARK / HTTP/1.1\r\n\r\n")
        got = []
        while (entry := served.get()) is not None:
            got.append(entry)
        return got


threading.Thread(target=serve, daemon=True).start()

with tempfile.TemporaryDirectory() as tmp:
    work = os.path.join(tmp, "report")
    shutil.copytree(os.path.join(EXAMPLES, "report"), work)
    # A second picture beside the local one, from the server: the pictures are fetched one
    # download each, on threads of their own.
    with open(os.path.join(work, "quarter.rep"), encoding="utf-8") as f:
        text = f.read()
    late = f"  <I>id='http://127.0.0.1:{port}/late.bmp', left=1650, top=10, right=1800, bottom=160</I>\n"
    text = text.replace("  <L>left=0, top=170", late + "  <L>left=0, top=170", 1)
    with open(os.path.join(work, "late.rep"), "w", encoding="utf-8") as f:
        f.write(text)
    base = [REPORT, "late.rep", "--data", "months=months.xml", "--data", "items=items.xml",
            "--set", "DetailDataID=months"]
    for option, want in [("--total", "2\n"), ("--pages", None)]:
        for run in range(RUNS):
            r = subprocess.run(base + [option], cwd=work, capture_output=True, text=True,
                               timeout=300)
            name = f"{option} run {run + 1}"
            check(f"{name}: status", r.returncode == 0, f"{r.returncode} {r.stderr[-2000:]}")
            check(f"{name}: output", (r.stdout == want) if want else
                  r.stdout.startswith("1 1 ") and len(r.stdout.splitlines()) == 2, r.stdout)
            got = answers()
            check(f"{name}: the picture was read whole", got == [True], got)

# A relative picture is read from beside the definition, wherever the run starts: here from the
# folder above it, which holds no picture. The folder's name needs escaping as a URL.
with tempfile.TemporaryDirectory() as tmp:
    folder = os.path.join(tmp, "my report #1")
    shutil.copytree(os.path.join(EXAMPLES, "report"), folder)
    logo = os.path.join(folder, "logo.bmp")
    base = [REPORT, "my report #1/quarter.rep", "--data", "months=my report #1/months.xml",
            "--data", "items=my report #1/items.xml", "--set", "DetailDataID=months"]
    outputs = {"--pdf": "out.pdf", "--png": "pages", "--rtf": "out.rtf", "--preview": "out.png"}
    for option, out in outputs.items():
        r = subprocess.run(base + [option, os.path.join(tmp, out)], cwd=tmp, capture_output=True,
                           text=True, timeout=300)
        check(f"beside the definition {option}: status", r.returncode == 0, r.stderr[-2000:])
        check(f"beside the definition {option}: written", os.path.exists(os.path.join(tmp, out)),
              os.listdir(tmp))
    # The picture is in the RTF document's first page: a stretched DIB (META_STRETCHDIB
    # 0x0F43 with SRCCOPY 0x00CC0020).
    rtf = ""
    if os.path.exists(os.path.join(tmp, "out.rtf")):
        with open(os.path.join(tmp, "out.rtf"), encoding="latin-1") as f:
            rtf = f.read().replace("\r", "").replace("\n", "")
    check("the picture is drawn", "430f2000cc00" in rtf, "no stretched DIB in the RTF")

    # A picture that cannot be read is named with its path and its cause, for every output.
    for state, cause in [("missing", f"cannot open {logo}: No such file or directory"),
                         ("empty", "it is empty")]:
        if os.path.exists(logo):
            os.remove(logo)
        if state == "empty":
            open(logo, "wb").close()
        for option, out in outputs.items():
            target = os.path.join(tmp, state + "-" + out)
            r = subprocess.run(base + [option, target], cwd=tmp, capture_output=True, text=True,
                               timeout=300)
            name = f"{state} picture {option}"
            lines = [l for l in r.stderr.splitlines() if l.startswith("plexo-report:")]
            named = "./logo.bmp" + ("" if state == "missing" else f" ({logo})")
            want = (f"plexo-report: [my report #1/quarter.rep] the picture {named} cannot be "
                    f"read: {cause}")
            check(f"{name}: status", r.returncode == 1, r.returncode)
            check(f"{name}: message", lines == [want], r.stderr[-2000:])
            check(f"{name}: no bare detail", "REPORT::FILEDOWN" not in r.stderr and
                  "image is empty" not in r.stderr, r.stderr[-2000:])

# --png into a folder of a longer earlier run: its pages past this run's go, said on standard
# error; files of other names stay.
with tempfile.TemporaryDirectory() as tmp:
    pages = os.path.join(tmp, "pages")
    os.mkdir(pages)
    kept = ["page-03.png", "page-0.png", "page-2.png.bak", "notes.txt", "page-x.png"]
    for name in ["page-1.png", "page-2.png", "page-3.png", "page-4.png", "page-5.png",
                 "page-9.png", "page-10.png"] + kept:
        with open(os.path.join(pages, name), "w") as f:
            f.write("earlier")
    os.mkdir(os.path.join(pages, "page-7.png"))  # not a file: left alone
    kept.append("page-7.png")
    report = os.path.join(EXAMPLES, "report")
    r = subprocess.run([REPORT, "quarter.rep", "--data", "months=months.xml", "--data",
                        "items=items.xml", "--set", "DetailDataID=months", "--png", pages],
                       cwd=report, capture_output=True, text=True, timeout=300)
    check("stale pages: status", r.returncode == 0, r.stderr[-2000:])
    check("stale pages: what is left", sorted(os.listdir(pages)) ==
          sorted(["page-1.png", "page-2.png"] + kept), sorted(os.listdir(pages)))
    for name in ["page-1.png", "page-2.png"]:
        with open(os.path.join(pages, name), "rb") as f:
            check(f"stale pages: {name} is this run's", f.read(8) == b"\x89PNG\r\n\x1a\n", name)
    check("stale pages: said", f"plexo-report: [{pages}] removed page-3.png to page-5.png, "
          "page-9.png, page-10.png, left from an earlier run of more pages than this one's 2"
          in r.stderr, r.stderr[-2000:])

finish()
