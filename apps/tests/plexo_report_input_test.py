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
                                           "DetailDataID=months", "--total"],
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

    # Each failure says what failed and why, once, and a failure never exits 0.
    MESSAGES = [
        ("expression that does not compile", named + ["--eval", "1+"], 1,
         ['plexo-report: --eval: the expression "1+" does not compile']),
        ("expression cut short", named + ["--eval", "sum(amount"], 1,
         ['plexo-report: --eval: the expression "sum(amount" does not compile']),
        ("no such property", named + ["--set", "Bogus=1", "--total"], 1,
         ["plexo-report: cannot set Bogus to 1: the report has no property Bogus"]),
        ("a value of another type", named + ["--set", "Landscape=maybe", "--total"], 1,
         ["plexo-report: cannot set Landscape to maybe: the property Landscape does not take "
          "a value of this type"]),
        ("a read-only property", named + ["--set", "ErrorCode=3", "--total"], 1,
         ["plexo-report: cannot set ErrorCode to 3: ErrorCode is read-only (or not a property)"]),
        ("a data source no --data gives", both + ["--set", "DetailDataID=nosuch", "--total"], 1,
         ["plexo-report: [quarter.rep] DetailDataID names the data source nosuch, which no "
          "--data gives: give --data nosuch=FILE"]),
        ("two outputs", named + ["--total", "--pages"], 2,
         ["plexo-report: --pages and --total were given: a run makes one output, one of "
          "--dump, --pages, --total, --png, --pdf, --save, --rtf, --preview and --eval"]),
        ("no output", named, 2,
         ["plexo-report: give one of --dump, --pages, --total, --png, --pdf, --save, --rtf, "
          "--preview and --eval"]),
    ]
    for name, args, status, want in MESSAGES:
        r = run(["quarter.rep"] + args, report, {"LANG": "C.UTF-8"})
        err = r.stderr.decode("utf-8", "replace")
        lines = [l for l in err.splitlines() if l.startswith("plexo-report:")]
        check(f"{name}: status", r.returncode == status, f"{r.returncode} {err}")
        check(f"{name}: message", lines == want, err)
        check(f"{name}: nothing printed", r.stdout == b"", r.stdout[:80])

    # The definition alone needs no data: --dump prints it with only the names of its data
    # sources, standing in for the data sources no --data gives.
    for name, args in [("no --data", ["--set", "DetailDataID=months"]),
                       ("one --data", ["--data", "items=items.xml", "--set",
                                       "DetailDataID=months"])]:
        r = run(["quarter.rep"] + args + ["--dump"], report, {"LANG": "C.UTF-8"})
        out = r.stdout.decode()
        check(f"--dump with {name}: status", r.returncode == 0, r.stderr[-2000:])
        check(f"--dump with {name}: regions", 'region 1 O name "" range 15-17 master "" '
              'detail "months"' in out and 'region 3 R name "" range 6-9 master "" detail '
              '"items"' in out and out.startswith("item 0 "), out[-600:])

    # A message that wraps the dataset's own is in the dataset's language as a whole.
    bad = os.path.join(tmp, "bad.xml")
    with open(bad, "w") as f:
        f.write("<nothing/>")
    for env, korean_words, english_words in [({"LANG": "ko_KR.UTF-8"}, True, False),
                                             ({"LANG": "C.UTF-8"}, False, True)]:
        for data in (bad, empty):
            r = run(["quarter.rep", "--data", "months=" + data, "--total"], report, env)
            err = r.stderr.decode("utf-8", "replace")
            frame = err.split("[DSET-")[0]
            check(f"one language under {env} for {os.path.basename(data)}",
                  korean(frame) == korean_words and
                  ("could not load" in frame) == english_words, err)

finish()
