#!/usr/bin/env python3
"""plexo-host runs a page whose script exports its grid with GridToOffice to an .xls, an .xlsx
and an .ods file (bit 4: saved, not opened). Readers no one here wrote (xlrd, openpyxl, odfpy,
through platform/office's book_check.py) find the title, the column titles and the three rows
with the amounts as numbers; LibreOffice converts each file to CSV when it is installed."""
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAM = sys.argv[1]
CHECKER = sys.argv[2]
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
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
grd.SetExcelTitle(1, "value:Sales total;font-bold;");
grd.GridToOffice("Rows", "%(xls)s", 4, 0);
grd.GridToOffice("Rows", "%(xlsx)s", 4, 0);
grd.GridToOffice("Rows", "%(ods)s", 4, 0);
  </script>
</plexo>
"""

WANT = """sheet 0 'Rows'
cell 0 0 0 str 'Sales total'
cell 0 1 0 str 'Code'
cell 0 1 1 str 'Name'
cell 0 1 2 str 'Amount'
cell 0 2 0 str 'A-1'
cell 0 2 1 str 'Hanil Trading'
cell 0 2 2 num 1250.5
cell 0 3 0 str 'A-2'
cell 0 3 1 str 'Seoul <Metals>'
cell 0 3 2 num 98000.0
cell 0 4 0 str 'A-3'
cell 0 4 1 str 'Busan Foods'
cell 0 4 2 num 4320.75
"""

with tempfile.TemporaryDirectory() as out:
    targets = {kind: os.path.join(out, "rows." + kind) for kind in ("xls", "xlsx", "ods")}
    page = os.path.join(out, "office.pxm")
    with open(page, "w") as f:
        f.write(PAGE % targets)
    p = subprocess.run([PROGRAM, page], capture_output=True, text=True, timeout=300)
    if p.returncode != 0:
        failures.append("the page runs (%s %s)" % (p.stdout, p.stderr))
    for kind, target in targets.items():
        if "grd.GridToOffice('Rows', '%s', 4, 0)" % target not in p.stdout:
            failures.append("the page's %s export call runs (%s)" % (kind, p.stdout))
        if not os.path.exists(target):
            failures.append("%s written" % target)
            continue
        dump = subprocess.run([PYTHON, CHECKER, kind, target], capture_output=True,
                              text=True).stdout
        got = "".join(l + "\n" for l in dump.splitlines() if l.split(" ")[0] in ("sheet", "cell"))
        if got != WANT:
            failures.append("%s read back:\n%s" % (kind, dump))
        office = shutil.which("soffice") or shutil.which("libreoffice")
        if office:
            c = subprocess.run([office, "--headless", "--convert-to", "csv", "--outdir",
                                os.path.join(out, kind), target], capture_output=True, timeout=300)
            csv_path = os.path.join(out, kind, "rows.csv")
            if c.returncode != 0 or "98000" not in open(csv_path, errors="replace").read():
                failures.append("LibreOffice converts %s" % target)

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
