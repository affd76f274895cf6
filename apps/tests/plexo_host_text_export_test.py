#!/usr/bin/env python3
"""plexo-host runs a page whose script exports its grid as text: ExportFileEx by element id
after the dataset is filled, with the Save As dialog turned off by the grid's PARAM. Python's
csv module (backslash as escape, as the comma mode writes) reads the titles and the rows."""
import csv
import os
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]
failures = []

PAGE = """<?xml version="1.0" encoding="utf-8"?>
<plexo xmlns="http://www.example.com/2005/plexos1.5" componentset="unicode" width="600"
       height="300">
  <model><ludataset id="dsRows"/></model>
  <components>
    <lugrid id="grd" left="10" top="10" width="500" height="200">
      <property DataID="dsRows" OpenSaveAsDlg="false"/>
      <format>
        <column id="code" title="Code"/>
        <column id="name" title="Name"/>
        <column id="amount" title="Amount"/>
      </format>
    </lugrid>
  </components>
  <script>
dsRows.SetDataHeader("CODE:str(10),NAME:str(40),AMOUNT:dec(12.2)");
dsRows.ImportData("A-1,Hanil Trading,1250.5");
dsRows.ImportData("A-2,Seoul Metals,98000");
dsRows.ImportData("A-3,Busan Foods,4320.75");
grd.ExportFileEx("%s", false, 0, false);
  </script>
</plexo>
"""

with tempfile.TemporaryDirectory() as out:
    target = os.path.join(out, "rows.csv")
    page = os.path.join(out, "export.pxm")
    with open(page, "w") as f:
        f.write(PAGE % target)
    p = subprocess.run([PROGRAM, page], capture_output=True, text=True, timeout=120)
    if p.returncode != 0 or "grd.ExportFileEx('%s', false, 0, false) -> 0x00000000" % target \
            not in p.stdout:
        failures.append("the page's export call runs (%s %s)" % (p.stdout, p.stderr))
    data = open(target, "rb").read() if os.path.exists(target) else b""
    # The page is a Unicode page: the UTF-16 writer, with its byte-order mark.
    if not data.startswith(b"\xff\xfe"):
        failures.append("the file opens with the UTF-16LE byte-order mark: %r" % data[:8])
    text = data.decode("utf-16") if data else ""
    rows = list(csv.reader(text.splitlines(), escapechar="\\", doublequote=False))
    want = [["Code", "Name", "Amount"], ["A-1", "Hanil Trading", "1250.5"],
            ["A-2", "Seoul Metals", "98000"], ["A-3", "Busan Foods", "4320.75"]]
    if rows != want:
        failures.append("rows read back: %r" % rows)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
