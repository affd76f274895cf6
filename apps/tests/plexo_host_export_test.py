#!/usr/bin/env python3
"""plexo-host runs a page whose script exports its grid: SetNexcelTitle and GridToNexcel by
element id after the dataset is filled. The HTML table file opens with the UTF-16LE
byte-order mark, and Python's html.parser finds the title, the column titles and the rows."""
import os
import subprocess
import sys
import tempfile
from html.parser import HTMLParser

PROGRAM = sys.argv[1]
failures = []

PAGE = """<?xml version="1.0" encoding="utf-8"?>
<plexo xmlns="http://www.example.com/2005/plexos1.5" componentset="unicode" width="600"
       height="300">
  <model><ludataset id="dsRows"/></model>
  <components>
    <lugrid id="grd" left="10" top="10" width="500" height="200">
      <property DataID="dsRows"/>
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
dsRows.ImportData("A-2,Seoul &lt;Metals&gt;,98000");
dsRows.ImportData("A-3,Busan Foods,4320.75");
grd.SetNexcelTitle(1, "value:Sales total;font-bold;skiprow:1;");
grd.GridToNexcel("%s", 8);
  </script>
</plexo>
"""


class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.row, self.cell = [], None, None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.row = []
        elif tag == "td":
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None:
            self.row.append(self.cell.replace("\u00a0", " "))
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


with tempfile.TemporaryDirectory() as out:
    target = os.path.join(out, "rows.html")
    page = os.path.join(out, "export.pxm")
    with open(page, "w") as f:
        f.write(PAGE % target)
    p = subprocess.run([PROGRAM, page], capture_output=True, text=True, timeout=120)
    if p.returncode != 0 or "grd.GridToNexcel('%s', 8) -> 0x00000000" % target not in p.stdout:
        failures.append("the page's export call runs (%s %s)" % (p.stdout, p.stderr))
    data = open(target, "rb").read() if os.path.exists(target) else b""
    if not data.startswith(b"\xff\xfe"):
        failures.append("the file opens with the UTF-16LE byte-order mark")
    reader = Cells()
    reader.feed(data[2:].decode("utf-16-le"))
    reader.close()
    want = [["Sales total"], [""], ["Code", "Name", "Amount"],
            ["A-1", "Hanil Trading", "1,250.50"], ["A-2", "Seoul <Metals>", "98,000.00"],
            ["A-3", "Busan Foods", "4,320.75"]]
    if reader.rows != want:
        failures.append("rows read back: %r" % reader.rows)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
