#!/usr/bin/env python3
"""plexo-host runs a page whose script exports its grid as text and as a workbook: ExportFileEx
by element id after the dataset is filled, with the Save As dialog turned off by the grid's
PARAM, then GridToExcel with flags 12 (saved to the path and closed). Python's csv module
(backslash as escape, as the comma mode writes) reads the titles and the rows of the text;
openpyxl reads them from the workbook."""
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
grd.ExportFileEx("%(csv)s", false, 0, false);
grd.GridToExcel("Rows", "%(xlsx)s", 12);
  </script>
</plexo>
"""

with tempfile.TemporaryDirectory() as out:
    target = os.path.join(out, "rows.csv")
    book = os.path.join(out, "rows.xlsx")
    page = os.path.join(out, "export.pxm")
    with open(page, "w") as f:
        f.write(PAGE % {"csv": target, "xlsx": book})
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

    if "grd.GridToExcel('Rows', '%s', 12) -> 0x00000000" % book not in p.stdout:
        failures.append("the page's workbook call runs (%s)" % p.stdout)
    read = subprocess.run(
        ["/usr/bin/python3", "-c",
         "import openpyxl, sys\n"
         "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
         "print(repr(ws.title))\n"
         "for row in ws.iter_rows(min_row=1, max_row=4, max_col=3, values_only=True):\n"
         "    print(repr(list(row)))\n", book],
        capture_output=True, text=True, timeout=60)
    want_book = ("'Rows'\n['Code', 'Name', 'Amount']\n['A-1', 'Hanil Trading', 1250.5]\n"
                 "['A-2', 'Seoul Metals', 98000]\n['A-3', 'Busan Foods', 4320.75]\n")
    if read.returncode != 0 or read.stdout != want_book:
        failures.append("openpyxl reads the workbook: %s %s" % (read.stdout, read.stderr))

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
