#!/usr/bin/env python3
"""plexo-host runs a page whose load-time script exports its multi-row grid with GridToExcel
(option 3: saved, then the application quits) to an .xlsx and an .xls file. Readers no one here
wrote (openpyxl and xlrd, through platform/office's book_check.py) find the sheet, the header
and the records' texts, the amounts as numbers with their format, the row heights, and the
merged cells: the code cell over both lines of its record, one code over the two records that
share it (SUPPRESS), and the header's code cell."""
import os
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]
CHECKER = sys.argv[2]
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
failures = []

PAGE = """<?xml version="1.0" encoding="utf-8"?>
<plexo xmlns="http://www.example.com/2005/plexos1.5" componentset="unicode" width="520"
       height="360">
  <model><ludataset id="dsGoods"/></model>
  <components>
    <lumgrid id="grdGoods" left="10" top="10" width="480" height="300">
      <property DataID="dsGoods"
                ColumnInfo="&lt;COLUMNINFO&gt;
  &lt;COLUMN id='code' refcolid='CODE'&gt;
    &lt;HEADER left='0' top='0' right='90' bottom='44' text='Code'/&gt;
    &lt;VIEW left='0' top='0' right='90' bottom='44'/&gt;
    &lt;SUPPRESS&gt;&lt;REFCOLID&gt;CODE&lt;/REFCOLID&gt;&lt;/SUPPRESS&gt;
  &lt;/COLUMN&gt;
  &lt;COLUMN id='name' refcolid='NAME'&gt;
    &lt;HEADER left='90' top='0' right='330' bottom='22' text='Name'/&gt;
    &lt;VIEW left='90' top='0' right='330' bottom='22'/&gt;
  &lt;/COLUMN&gt;
  &lt;COLUMN id='qty' refcolid='QTY'&gt;
    &lt;HEADER left='90' top='22' right='180' bottom='44' text='Qty'/&gt;
    &lt;VIEW left='90' top='22' right='180' bottom='44' align='rightcenter'/&gt;
  &lt;/COLUMN&gt;
  &lt;COLUMN id='amount' refcolid='AMOUNT'&gt;
    &lt;HEADER left='180' top='22' right='330' bottom='44' text='Amount'/&gt;
    &lt;VIEW left='180' top='22' right='330' bottom='44' align='rightcenter'/&gt;
  &lt;/COLUMN&gt;
&lt;/COLUMNINFO&gt;"/>
    </lumgrid>
  </components>
  <script>
dsGoods.SetDataHeader("CODE:STRING(6),NAME:STRING(40),QTY:INT,AMOUNT:INT");
dsGoods.ImportData("G100,Copy paper A4,25,62500\\nG100,Copy paper A3,4,18000\\nG102,Ballpoint pen,120,36000");
grdGoods.GridToExcel("Goods", "%(xlsx)s", 3);
grdGoods.GridToExcel("Goods", "%(xls)s", 3);
  </script>
</plexo>
"""

WANT = """sheet 0 'Goods'
cell 0 0 0 str 'Code'
cell 0 0 1 str 'Name'
cell 0 1 1 str 'Qty'
cell 0 1 2 str 'Amount'
cell 0 2 0 str 'G100'
cell 0 2 1 str 'Copy paper A4'
cell 0 3 1 num 25.0
cell 0 3 2 num 62500.0
cell 0 4 1 str 'Copy paper A3'
cell 0 5 1 num 4.0
cell 0 5 2 num 18000.0
cell 0 6 0 str 'G102'
cell 0 6 1 str 'Ballpoint pen'
cell 0 7 1 num 120.0
cell 0 7 2 num 36000.0
fmt 0 0 0 '@'
fmt 0 0 1 '@'
fmt 0 1 1 '@'
fmt 0 1 2 '@'
fmt 0 2 0 '@'
fmt 0 2 1 '@'
fmt 0 3 1 '#,##0_ '
fmt 0 3 2 '#,##0_ '
fmt 0 4 1 '@'
fmt 0 5 1 '#,##0_ '
fmt 0 5 2 '#,##0_ '
fmt 0 6 0 '@'
fmt 0 6 1 '@'
fmt 0 7 1 '#,##0_ '
fmt 0 7 2 '#,##0_ '
height 0 0 17
height 0 1 17
height 0 2 17
height 0 3 17
height 0 4 17
height 0 5 17
height 0 6 17
height 0 7 17
merge 0 0 0 1 2
merge 0 0 1 0 0
merge 0 2 2 1 2
merge 0 2 5 0 0
merge 0 4 4 1 2
merge 0 6 6 1 2
merge 0 6 7 0 0
"""

with tempfile.TemporaryDirectory() as out:
    targets = {kind: os.path.join(out, "goods." + kind) for kind in ("xlsx", "xls")}
    page = os.path.join(out, "goods_excel.pxm")
    with open(page, "w") as f:
        f.write(PAGE % targets)
    p = subprocess.run([PROGRAM, page], capture_output=True, text=True, timeout=300)
    if p.returncode != 0:
        failures.append("the page runs (%s %s)" % (p.stdout, p.stderr))
    for kind, target in targets.items():
        call = "grdGoods.GridToExcel('Goods', '%s', 3) -> 0x00000000" % target
        if call not in p.stdout:
            failures.append("the page's %s export call succeeds (%s)" % (kind, p.stdout))
        if not os.path.exists(target):
            failures.append("%s written" % target)
            continue
        dump = subprocess.run([PYTHON, CHECKER, kind, target], capture_output=True, text=True)
        # The readers list merges in orders of their own.
        lines = [l for l in dump.stdout.splitlines() if l.split(" ")[0] in ("sheet", "cell")]
        lines += [l for l in dump.stdout.splitlines() if l.split(" ")[0] in ("fmt", "height")]
        lines += sorted(l for l in dump.stdout.splitlines() if l.startswith("merge "))
        got = "".join(l + "\n" for l in lines)
        if got != WANT:
            failures.append("%s read back:\n%s%s" % (kind, dump.stdout, dump.stderr))

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
