#!/usr/bin/env python3
"""The README's examples as a new user follows them from the repository root: every output they
name is a file of its own under /tmp (none written twice, none inside the clone); the report
examples run as written and leave the clone as it was; and the one line the README gives a
common web server (nginx) for form documents makes it serve them under the types the broker
converts, while a server without it gets its document passed on unconverted."""
import os
import re
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from program_checks import check, finish

HOST, REPORT, ROOT = sys.argv[1:4]
READMES = [os.path.join(ROOT, "README.md"), os.path.join(ROOT, "examples", "report", "README.txt")]
# Options whose value is a file or folder the program writes.
OUTPUT_OPTIONS = {"--png", "--tree", "-o", "--pdf", "--rtf", "--preview"}


def commands(path):
    """The program commands of a README's indented blocks, continuation lines joined."""
    text = open(path, encoding="utf-8").read()
    found, current = [], ""
    for line in text.splitlines():
        if not line.startswith("  ") or not line.strip():
            current = ""
            continue
        current += line.strip()
        if current.endswith("\\"):
            current = current[:-1] + " "
            continue
        if re.search(r"(^|[\s/])plexo-(broker|convert|host|report|install)\s", current):
            found.append(current)
        current = ""
    return found


def outputs(command):
    words = shlex.split(command.replace("$PWD", ROOT))
    out = [words[i + 1] for i, w in enumerate(words[:-1]) if w in OUTPUT_OPTIONS]
    if "--compress" in words or "--uncompress" in words:
        out.append(words[-1])
    return out


def listing(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder)
                  for d, _, files in os.walk(folder) for f in files)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


every = [(os.path.basename(path), c) for path in READMES for c in commands(path)]
check("commands found", len(every) >= 8, every)
seen = {}
for readme, command in every:
    for out in outputs(command):
        check(f"{readme}: {out} is under /tmp", out.startswith("/tmp/"), command)
        check(f"{readme}: {out} written once", out not in seen,
              f"{command}\nand before: {seen.get(out)}")
        seen[out] = command

# The report examples, as written from the repository root (the programs from this build, and
# /tmp a folder of this test's), leave the clone as it was.
before = listing(os.path.join(ROOT, "examples"))
with tempfile.TemporaryDirectory() as tmp:
    reports = [c for _, c in every if "plexo-report" in c]
    check("report examples found", len(reports) == 2, reports)
    for command in reports:
        words = shlex.split(command)
        check(f"{command}: runs from the root", words[0] == "build-run/bin/plexo-report", words[0])
        if words[0] != "build-run/bin/plexo-report":
            continue
        # The outputs the README puts under /tmp go to this test's folder; nothing else moves
        # (the build itself may lie under /tmp).
        words = [REPORT] + [tmp + w[4:] if w.startswith("/tmp/") else w for w in words[1:]]
        r = subprocess.run(words, cwd=ROOT, capture_output=True, text=True, timeout=300)
        check(f"{command}: status", r.returncode == 0, r.stderr[-2000:])
        for out in outputs(" ".join(shlex.quote(w) for w in words)):
            check(f"{command}: {out} written", os.path.exists(out), os.listdir(tmp))
    quarter = os.path.join(tmp, "quarter")
    check("quarter pages", os.path.isdir(quarter) and sorted(os.listdir(quarter)) ==
          ["page-1.png", "page-2.png"], os.listdir(tmp))
check("the clone's examples are as they were", listing(os.path.join(ROOT, "examples")) == before,
      set(listing(os.path.join(ROOT, "examples"))) ^ set(before))

# The README's nginx line, in a server of the examples: the form documents go out under the
# types the broker converts, the other files keep theirs, and the page shows through the broker.
# Without the line the same document is passed on as it came, and the page host says what it is.
readme = open(READMES[0], encoding="utf-8").read()
lines = re.findall(r"^ +(types \{.*\})$", readme, re.M)
check("the README gives one nginx line", len(lines) == 1, lines)
nginx = shutil.which("nginx") or "/usr/sbin/nginx"
check("nginx is installed", os.path.exists(nginx), nginx)
if len(lines) == 1 and os.path.exists(nginx):
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)  # nginx's workers may run as another user
        site = os.path.join(tmp, "site")
        os.mkdir(site)
        for name in ("desk.pxm", "tree_back.png"):
            shutil.copy(os.path.join(ROOT, "examples", name), site)
        with open(os.path.join(site, "desk.pxd"), "wb") as f:
            f.write(b"\x01\x02")
        for d in (tmp, site):
            os.chmod(d, 0o755)
        for name in os.listdir(site):
            os.chmod(os.path.join(site, name), 0o644)

        def serve(types_line):
            port = free_port()
            conf = os.path.join(tmp, "nginx.conf")
            with open(conf, "w") as f:
                f.write(f"""daemon off;
pid {tmp}/nginx.pid;
error_log {tmp}/error.log;
events {{}}
http {{
  include /etc/nginx/mime.types;
  {types_line}
  access_log off;
  client_body_temp_path {tmp}/body; proxy_temp_path {tmp}/proxy;
  fastcgi_temp_path {tmp}/fastcgi; uwsgi_temp_path {tmp}/uwsgi; scgi_temp_path {tmp}/scgi;
  server {{ listen 127.0.0.1:{port}; root {site}; }}
}}
""")
            process = subprocess.Popen([nginx, "-c", conf, "-p", tmp],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(200):
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    if process.poll() is not None:
                        break
                    time.sleep(0.05)
            return process, port

        def content_type(port, name):
            r = subprocess.run(["curl", "-sI", f"http://127.0.0.1:{port}/{name}"],
                               capture_output=True, text=True, timeout=60)
            for line in r.stdout.splitlines():
                if line.lower().startswith("content-type:"):
                    return line.split(":", 1)[1].strip()
            return None

        def show(port):
            broker = free_port()
            return subprocess.run(
                [HOST, f"http://127.0.0.1:{broker}/http://127.0.0.1:{port}/desk.pxm", "--broker",
                 "--size", "640x480"], capture_output=True, text=True, timeout=300,
                env=dict(os.environ, PLEXO_BROKER_PORT=str(broker)))

        for types_line, kind in [(lines[0], "with the line"), ("", "without it")]:
            process, port = serve(types_line)
            try:
                got = {n: content_type(port, n) for n in ("desk.pxm", "desk.pxd", "tree_back.png")}
                r = show(port)
            finally:
                process.send_signal(signal.SIGQUIT)
                process.wait(timeout=60)
            if kind == "with the line":
                check(f"types {kind}", got == {"desk.pxm": "application/x-plexos-xml",
                                               "desk.pxd": "application/x-plexos-deflate",
                                               "tree_back.png": "image/png"}, got)
                check(f"page {kind}: shown", r.returncode == 0 and "desk.pxm" in r.stdout,
                      r.stderr[-2000:])
            else:
                check(f"types {kind}", got["desk.pxm"] not in ("application/x-plexos-xml", None),
                      got)
                check(f"page {kind}: passed on unconverted", r.returncode == 1 and
                      "not a form document" in r.stderr, r.stderr[-2000:])

finish()
