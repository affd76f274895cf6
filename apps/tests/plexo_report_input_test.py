#!/usr/bin/env python3
"""plexo-report on bad input from outside: every data file that does not load, and a folder as
the definition, end with the cause naming the file and exit 1; the messages follow the
environment's locale unless the setting system_locale says otherwise. A command line that
lacks what the report needs (a data source, the setting that names one, a page, a folder for
the output) says what is missing and exits 1."""
import os
import subprocess
import sys
import tempfile

from program_checks import check, finish

REPORT, EXAMPLES = sys.argv[1:3]


def run(args, cwd, env=None):
    base = {k: v for k, v in os.environ.items()
            if k not in ("LANG", "LC_ALL", "LC_MESSAGES", "PLEXO_SYSTEM_LOCALE")}
    return subprocess.run([REPORT] + args, cwd=cwd, env=dict(base, **(env or {})),
                          capture_output=True, timeout=300)


report = os.path.join(EXAMPLES, "report")
with open(os.path.join(report, "months.xml"), "rb") as f:
    months = f.read()

BAD_DATA = [
    ("empty", b""),
    ("cut short", months[: len(months) // 2]),
    ("random bytes", bytes((i * 131 + 7) % 256 for i in range(4096))),
    ("entity bomb", b'<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaaaaaaaa">'
     + b"".join(b'<!ENTITY %c "%s">' % (98 + i, (b"&%c;" % (97 + i)) * 10) for i in range(8))
     + b']><d>&i;</d>'),
    ("deeply nested", b"<a>" * 200000 + b"</a>" * 200000),
    ("wrong encoding", months.replace(b">", b">\xff\xfe\xc3", 3)),
    ("XML without a dataset", b"<?xml version=\"1.0\"?><nothing/>"),
]

with tempfile.TemporaryDirectory() as tmp:
    for name, data in BAD_DATA:
        path = os.path.join(tmp, name.replace(" ", "_") + ".xml")
        with open(path, "wb") as f:
            f.write(data)
        r = run(["quarter.rep", "--data", "months=" + path, "--data", "items=items.xml",
                 "--set", "DetailDataID=months", "--total"], report, {"LANG": "C.UTF-8"})
        err = r.stderr.decode("utf-8", "replace")
        check(f"data {name}: status", r.returncode == 1, f"{r.returncode} {err}")
        check(f"data {name}: names the file", err.startswith("plexo-report: [" + path + "]"),
              err)
        check(f"data {name}: nothing laid out", r.stdout == b"", r.stdout[:80])

    r = run([tmp, "--total"], report)
    err = r.stderr.decode()
    check("folder as definition", r.returncode == 1 and f"[{tmp}] a folder" in err, err)
    r = run([os.path.join(tmp, "missing.rep"), "--total"], report)
    err = r.stderr.decode()
    check("missing definition", r.returncode == 1 and "missing.rep]" in err and
          "No such file" in err, err)
    r = run(["quarter.rep", "--data", "months=" + tmp, "--total"], report)
    err = r.stderr.decode()
    check("folder as data", r.returncode == 1 and f"[{tmp}]" in err, err)

    # The same failure in the user's language: Korean for a Korean locale, else English, and
    # the setting over the environment.
    empty = os.path.join(tmp, "empty.xml")

    def message(env):
        r = run(["quarter.rep", "--data", "months=" + empty, "--total"], report, env)
        return r.stderr.decode("utf-8", "replace")

    def korean(text):
        return any("\uac00" <= c <= "\ud7a3" for c in text)

    for env, want_korean in [({"LANG": "ko_KR.UTF-8"}, True),
                             ({"LANG": "en_US.UTF-8"}, False),
                             ({}, False),
                             ({"LANG": "en_US.UTF-8", "LC_MESSAGES": "ko_KR.UTF-8"}, True),
                             ({"LANG": "ko_KR.UTF-8", "LC_ALL": "C"}, False),
                             ({"LANG": "C", "PLEXO_SYSTEM_LOCALE": "1042"}, True),
                             ({"LANG": "ko_KR.UTF-8", "PLEXO_SYSTEM_LOCALE": "1033"}, False)]:
        text = message(env)
        check(f"language under {env}", korean(text) == want_korean and
              text.startswith("plexo-report: [" + empty + "]"), text)

    # What the command line lacks, said as such (and nothing written).
    both = ["--data", "months=months.xml", "--data", "items=items.xml"]
    named = both + ["--set", "DetailDataID=months"]
    preview = os.path.join(tmp, "page9.png")
    LACKING = [
        ("--dump without data", ["--dump"], "give --set DetailDataID=ID"),
        ("--dump without DetailDataID", both + ["--dump"], "give --set DetailDataID=ID"),
        ("DetailDataID naming no --data", ["--data", "items=items.xml", "--set",
                                           "DetailDataID=months", "--dump"],
         "[REPT-50007] The dataset was not found on the page.\nDetailDataID\n"
         "plexo-report: [quarter.rep] DetailDataID names the data source months, which no "
         "--data gives: give --data months=FILE\n"),
        ("one --data left out", ["--data", "months=months.xml", "--set", "DetailDataID=months",
                                 "--total"], "reads the data source items: give --data items=FILE"),
        ("--pdf into a missing folder", named + ["--pdf", "/nonexistent/x.pdf"],
         "[/nonexistent/x.pdf] the print job cannot be written: /nonexistent: "
         "No such file or directory"),
        ("--page past the last", named + ["--preview", preview, "--page", "9"],
         "--page 9: the report has 2 pages"),
    ]
    for name, args, want in LACKING:
        r = run(["quarter.rep"] + args, report, {"LANG": "C.UTF-8"})
        err = r.stderr.decode("utf-8", "replace")
        check(f"{name}: status", r.returncode == 1, f"{r.returncode} {err}")
        check(f"{name}: message", want in err and ("REPT-" in want or "REPT-" not in err), err)
        check(f"{name}: nothing written", r.stdout == b"" and not os.path.exists(preview),
              r.stdout[:80])

finish()
