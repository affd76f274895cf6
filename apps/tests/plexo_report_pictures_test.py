#!/usr/bin/env python3
"""plexo-report and the pictures its pagination fetches: --total and --pages wait for a picture
that a local server sends only once it has been asked for it, read it whole and then exit 0,
run after run (a run that exits while a picture is still being fetched leaves the fetch's
thread working on what the exit takes down)."""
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

finish()
