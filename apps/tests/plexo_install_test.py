#!/usr/bin/env python3
"""plexo-install from outside: the table listing, a missing cabfiles folder and an empty one."""
import os
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]
failures = []


def run(args, folder):
    env = dict(os.environ, PLEXO_CABFILES_FOLDER=folder)
    return subprocess.run([PROGRAM] + args, env=env, capture_output=True, text=True, timeout=60)


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


with tempfile.TemporaryDirectory() as tmp:
    cabfiles = os.path.join(tmp, "cabfiles")
    os.mkdir(cabfiles)
    open(os.path.join(cabfiles, "LuGridU.cab"), "w").close()

    r = run(["--list"], cabfiles)
    rows = r.stdout.splitlines()
    check("list status", r.returncode == 0, r.stderr)
    check("list rows", len(rows) == 21, r.stdout)
    grid = [row.split() for row in rows if " LuGridU.cab " in row]
    check("list grid row", len(grid) == 1 and grid[0][2:] == [
        "LuGridU.ocx", "LuGridU.inf", "{71E7ACA0-EF63-4055-9894-229B056E9C31}", "1", "-"], grid)
    check("list absent row", rows and rows[0].split()[5] == "0", rows[:1])

    r = run([], os.path.join(tmp, "missing"))
    check("missing folder status", r.returncode == 1, r.returncode)
    check("missing folder box", '"cabfiles" folder does not exist!' in r.stderr, r.stderr)
    check("missing folder report", r.stdout == "", r.stdout)

    empty = os.path.join(tmp, "empty")
    os.mkdir(empty)
    r = run([], empty)
    lines = r.stdout.splitlines()
    check("empty folder status", r.returncode == 1, r.returncode)
    check("empty folder report", len(lines) == 21 and all(
        line.endswith(" [QNI-73046] No files.") for line in lines), r.stdout)

    r = run(["1", "2"], empty)
    check("two modes", r.returncode == 2 and "usage:" in r.stderr, r.stderr)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("plexo-install: all checks passed")
