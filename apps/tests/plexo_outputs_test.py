#!/usr/bin/env python3
"""The programs' outputs from outside: no output replaces a file the run reads (a table over the
programs and each kind of input, by its own name and through a link), a stopping signal leaves
no temporary file beside the output, and a page cut short on standard output is told."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from program_checks import check, finish, run

CONVERT, HOST, REPORT, EXAMPLES = sys.argv[1:5]


def snapshot(folder):
    """Every file of the folder with its bytes, links as their targets."""
    files = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            files[name] = "-> " + os.readlink(path)
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


with tempfile.TemporaryDirectory() as tmp:
    work = os.path.join(tmp, "examples")
    shutil.copytree(EXAMPLES, work)
    report = os.path.join(work, "report")
    os.symlink("quarter.rep", os.path.join(report, "link.rep"))
    os.symlink("orders.pxm", os.path.join(work, "orders-link.pxm"))
    table = os.path.join(work, "table.ktm")
    shutil.copy(os.path.join(os.path.dirname(EXAMPLES), "runtime", "convert", "resources",
                             "builtin_table.ktm"), table)

    report_run = [REPORT, "quarter.rep", "--data", "months=months.xml", "--data",
                  "items=items.xml", "--set", "DetailDataID=months"]
    # (program, what the output names, arguments, folder it runs in)
    cases = [
        ("report", "definition (--pdf)", report_run + ["--pdf", "quarter.rep"], report),
        ("report", "definition by a link (--pdf)", report_run + ["--pdf", "link.rep"], report),
        ("report", "data file (--pdf)", report_run + ["--pdf", "months.xml"], report),
        ("report", "data file (--rtf)", report_run + ["--rtf", "items.xml"], report),
        ("report", "definition (--preview)", report_run + ["--preview", "quarter.rep"], report),
        ("report", "picture (--pdf)", report_run + ["--pdf", "logo.bmp"], report),
        ("report", "picture (--rtf)", report_run + ["--rtf", "logo.bmp"], report),
        ("host", "the document (--tree)", [HOST, "desk.pxm", "--tree", "desk.pxm"], work),
        ("host", "a frame's document (--tree)", [HOST, "desk.pxm", "--tree", "orders.pxm"], work),
        ("host", "a frame's document by a link (--png)",
         [HOST, "desk.pxm", "--png", "orders-link.pxm"], work),
        ("host", "a frame's document (--png)", [HOST, "desk.pxm", "--png", "menu.pxm"], work),
        ("convert", "the document", [CONVERT, "-o", "orders.pxm", "orders.pxm"], work),
        ("convert", "the document by a link", [CONVERT, "-o", "orders-link.pxm", "orders.pxm"],
         work),
        ("convert", "the mapping table", [CONVERT, "--map", "table.ktm", "-o", "table.ktm",
                                          "orders.pxm"], work),
    ]
    for program, what, args, cwd in cases:
        name = f"{program}: output over {what}"
        before = snapshot(cwd)
        r = run(args, cwd)
        check(name + " status", r.returncode == 1, f"{r.returncode} {r.stderr}")
        check(name + " cause", "The output is an input" in r.stderr, r.stderr)
        check(name + " starts with the program", r.stderr.startswith("plexo-"), r.stderr)
        after = snapshot(cwd)
        check(name + " files kept", before == after,
              sorted(set(before.items()) ^ set(after.items()), key=str)[:4])

    # The same runs onto a new file succeed, so the refusals above are the inputs' doing.
    r = run(report_run + ["--pdf", os.path.join(tmp, "quarter.pdf")], report)
    check("report to a new file", r.returncode == 0 and os.path.getsize(
        os.path.join(tmp, "quarter.pdf")) > 0, r.stderr)
    r = run([HOST, "desk.pxm", "--tree", os.path.join(tmp, "desk.txt")], work)
    check("host to a new file", r.returncode == 0, r.stderr)

    # A stopping signal while the output is being written leaves nothing beside it. The
    # document comes through a pipe that stays open, so the run waits inside the conversion.
    for sig in (signal.SIGINT, signal.SIGTERM):
        folder = os.path.join(tmp, f"signal-{sig.name}")
        os.mkdir(folder)
        fifo = os.path.join(folder, "slow.pxm")
        os.mkfifo(fifo)
        out = os.path.join(folder, "out.html")
        with open(out, "w") as f:
            f.write("old page")
        child = subprocess.Popen([CONVERT, "-o", out, fifo], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        writer = open(fifo, "wb")  # returns once the program opened the pipe
        writer.write(b'<?xml version="1.0" encoding="utf-8"?>\n<Plexos><Form id="f">')
        writer.flush()
        # Waits for the temporary output to appear (the bound only guards against a hang).
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and len(os.listdir(folder)) < 3:
            time.sleep(0.05)
        check(f"{sig.name}: temporary output made", len(os.listdir(folder)) == 3,
              os.listdir(folder))
        child.send_signal(sig)
        child.wait(timeout=60)
        writer.close()
        check(f"{sig.name}: stopped by it", child.returncode == -sig, child.returncode)
        check(f"{sig.name}: nothing left beside the output",
              sorted(os.listdir(folder)) == ["out.html", "slow.pxm"], os.listdir(folder))
        with open(out) as f:
            check(f"{sig.name}: output kept", f.read() == "old page")
        child.stderr.close()

    # A document that breaks after its page has begun: standard output cannot be taken back.
    broken = os.path.join(tmp, "broken.pxm")
    with open(os.path.join(EXAMPLES, "orders.pxm"), "rb") as f:
        text = f.read()
    with open(broken, "wb") as f:
        f.write(text[: len(text) * 3 // 4] + b"<</>")
    r = run([CONVERT, broken], tmp)
    check("broken to standard output status", r.returncode == 1, r.returncode)
    check("broken to standard output told",
          "the page written to standard output is incomplete" in r.stderr, r.stderr)
    r = run([CONVERT, "-o", os.path.join(tmp, "broken.html"), broken], tmp)
    check("broken to a file", r.returncode == 1 and "incomplete" not in r.stderr and
          not os.path.exists(os.path.join(tmp, "broken.html")), r.stderr)
    check("broken to a file leaves nothing", not [n for n in os.listdir(tmp)
                                                   if n.startswith(".broken.html")])

finish()
