#!/usr/bin/python3
"""Makes the .xlsx fixtures of the formats tests.

  make_xlsx.py OUTDIR                 the small committed fixtures
  make_xlsx.py --bench OUTFILE [ROWS] the benchmark's workbook: ROWS rows (500000) over sheets
                                      of 62500 rows, the seven columns of the .xls benchmark

book_cells.xlsx and book_import.xlsx are written by openpyxl with the content of their .xls
twins (make_workbooks.py), so the two readers can be held to the same cells. book_parts.xlsx is
put together by hand, part by part, for what openpyxl does not write: cached formula results,
inline and rich text, phonetic runs, cells and rows without references, prefixed element
names, an absolute relationship target, a chart sheet, an ISO date cell and an error cell.
"""
import datetime
import os
import sys
import zipfile

import openpyxl
from openpyxl.styles import PatternFill

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_workbooks import IMPORT_ROWS  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def make_cells(out):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    for c, v in enumerate([5, 12.34, 1.5, 3.14159265358979, -7, 1e300]):
        ws.cell(1, c + 1, v)
    ws.cell(2, 1, "abc")
    ws.cell(2, 2, "\uac00\ub098\ub2e4")  # wide
    ws.cell(2, 3, "caf\u00e9")  # narrow
    ws.cell(3, 1, True)
    ws.cell(3, 2, False)
    ws.cell(3, 3, "=1/0")  # a formula without a cached result: empty
    ws.cell(3, 4, datetime.date(2023, 3, 15)).number_format = "YYYY-MM-DD"
    for c in range(5):
        ws.cell(4, c + 1).fill = PatternFill("solid", fgColor="FFFF00")  # styled, no value
    for c in range(6):
        ws.cell(5, c + 1, c * 10)
    ws.cell(5, 7, "shared")
    ws.cell(6, 7, "shared")
    ws.cell(70000, 300, "past the old sheet size")
    ws2 = wb.create_sheet("\uc2dc\ud2b8")
    ws2.cell(1, 1, "hangul sheet")
    ws2.cell(4, 3, 42)
    wb.create_sheet("Empty")
    wb.save(os.path.join(out, "book_cells.xlsx"))


def make_import(out):
    # The rows of book_import.xls (make_workbooks.py make_import), cell for cell.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    for r, values in enumerate(IMPORT_ROWS):
        for c, v in enumerate(values):
            if v is not None and v != "":
                ws.cell(r + 1, c + 1, v)
    for r, serial in ((1, 45356.0), (2, 45357.0)):  # 5 and 6 March 2024
        cell = ws.cell(r, 4, serial)
        cell.number_format = "yyyy-mm-dd"
    ws.cell(7, 1, "after the gap")
    wb.create_sheet("2").cell(1, 1, "the sheet named 2")
    wb.create_sheet("Third").cell(1, 1, "third")
    wb.save(os.path.join(out, "book_import.xlsx"))


def write_package(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            z.writestr(name, text)


def make_parts(out):
    content_types = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/worksheets/data2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/chartsheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
        '</Types>')
    root_rels = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<Relationships xmlns="%s">'
        '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
        '</Relationships>' % (PKG, REL))
    workbook = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<x:workbook xmlns:x="%s" xmlns:r="%s"><x:sheets>'
        '<x:sheet name="Parts" sheetId="1" r:id="rId1"/>'
        '<x:sheet name="Chart" sheetId="2" r:id="rId5"/>'
        '<x:sheet name="\u00c9t\u00e9" sheetId="3" r:id="rId2"/>'
        '</x:sheets></x:workbook>' % (MAIN, REL))
    workbook_rels = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<Relationships xmlns="%s">'
        '<Relationship Id="rId1" Type="%s/worksheet" Target="/xl/worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="%s/worksheet" Target="worksheets/data2.xml"/>'
        '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
        '<Relationship Id="rId4" Type="%s/styles" Target="styles.xml"/>'
        '<Relationship Id="rId5" Type="%s/chartsheet" Target="chartsheets/sheet1.xml"/>'
        '</Relationships>' % (PKG, REL, REL, REL, REL, REL))
    styles = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<styleSheet xmlns="%s">'
        '<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy/mm/dd"/></numFmts>'
        '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
        '<fills count="2"><fill><patternFill patternType="none"/></fill>'
        '<fill><patternFill patternType="gray125"/></fill></fills>'
        '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
        '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
        '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
        '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
        '<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
        '</cellXfs></styleSheet>' % MAIN)
    strings = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<sst xmlns="%s" count="4" uniqueCount="4">'
        '<si><t>plain</t></si>'
        '<si><r><t>rich </t></r><r><rPr><b/></rPr><t xml:space="preserve">bold </t></r>'
        '<r><t>\ud55c\uae00</t></r></si>'
        '<si><t>\u6f22\u5b57</t><rPh sb="0" eb="2"><t>\u304b\u3093\u3058</t></rPh></si>'
        '<si><t></t></si>'
        '</sst>' % MAIN)
    sheet1 = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<worksheet xmlns="%s"><dimension ref="A1:XFD1048576"/><sheetData>'
        '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
        '<c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>3</v></c></row>'
        '<row r="2"><c r="A2"><f>1+2</f><v>3</v></c><c r="B2" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>'
        '<c r="C2" t="b"><f>1=1</f><v>1</v></c><c r="D2" t="e"><f>1/0</f><v>#DIV/0!</v></c>'
        '<c r="E2" t="b"><v>0</v></c></row>'
        '<row r="3"><c r="A3" t="inlineStr"><is><t>inline</t></is></c>'
        '<c r="B3" t="inlineStr"><is><r><t>in</t></r><r><rPr><i/></rPr><t>line \u00e9</t></r></is></c>'
        '<c r="C3" t="inlineStr"><is><t>\u4e2d\u6587</t></is></c>'
        '<c r="D3" t="inlineStr"><is><t></t></is></c></row>'
        '<row><c><v>1.5</v></c><c><v>-2.25E+3</v></c><c s="1"><v>45356.5</v></c>'
        '<c r="F4" s="2"><v>45357</v></c><c><v>7</v></c><c r="H4" t="d"><v>2024-03-05T06:00:00</v></c></row>'
        '<row r="6"><c r="B6" s="1"><v>59</v></c><c r="C6" s="1"><v>61</v></c>'
        '<c r="D6"><v>  12  </v></c><c r="E6"/></row>'
        '</sheetData></worksheet>' % MAIN)
    sheet2 = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<worksheet xmlns="%s"><sheetData>'
        '<row r="2"><c r="C2" t="s"><v>0</v></c></row>'
        '</sheetData></worksheet>' % MAIN)
    chart = ('<?xml version="1.0" encoding="UTF-8"?><chartsheet xmlns="%s" xmlns:r="%s">'
             '<sheetPr/><sheetViews><sheetView workbookViewId="0"/></sheetViews></chartsheet>'
             % (MAIN, REL))
    write_package(os.path.join(out, "book_parts.xlsx"), [
        ("[Content_Types].xml", content_types),
        ("_rels/.rels", root_rels),
        ("xl/workbook.xml", workbook),
        ("xl/_rels/workbook.xml.rels", workbook_rels),
        ("xl/styles.xml", styles),
        ("xl/sharedStrings.xml", strings),
        ("xl/worksheets/sheet1.xml", sheet1),
        ("xl/worksheets/data2.xml", sheet2),
        ("xl/chartsheets/sheet1.xml", chart),
        ("xl/chartsheets/_rels/sheet1.xml.rels",
         '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s"/>' % PKG),
    ])


def make_bench(path, rows):
    # The same columns and values as make_workbooks.py make_bench.
    wb = openpyxl.Workbook(write_only=True)
    per_sheet = 62500
    for first in range(0, rows, per_sheet):
        ws = wb.create_sheet("S%d" % (first // per_sheet))
        for i in range(first, min(rows, first + per_sheet)):
            day = openpyxl.cell.WriteOnlyCell(ws, value=45000 + i % 365)
            day.number_format = "yyyy-mm-dd"
            ws.append(["C%07d" % i, "Customer name %d" % (i % 977), i % 1000,
                       12.25 + i % 100 + i / 1e6, day, i % 2 == 0,
                       "A memo of moderate length for the row %d" % (i % 50)])
    tmp = path + ".tmp"
    wb.save(tmp)
    os.replace(tmp, path)


if __name__ == "__main__":
    if sys.argv[1] == "--bench":
        make_bench(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 500000)
    else:
        make_cells(sys.argv[1])
        make_import(sys.argv[1])
        make_parts(sys.argv[1])
