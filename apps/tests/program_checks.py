"""The checks the programs' tests share: a program run in a folder with settings added to the
environment, failures gathered by name, and the exit status they make."""
import os
import subprocess
import sys

failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def run(args, cwd, env=None):
    return subprocess.run(args, cwd=cwd, env=dict(os.environ, **(env or {})),
                          capture_output=True, text=True, timeout=300)


def finish():
    for failure in failures:
        print("FAIL", failure)
    sys.exit(1 if failures else 0)
