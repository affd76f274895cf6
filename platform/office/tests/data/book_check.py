#!/usr/bin/python3
"""Reads workbooks (book_check.py KIND PATH [KIND PATH...]) each with a reader of its kind that this project did not write (xlrd for .xls,
openpyxl for .xlsx, odfpy for .ods) and prints what it found, one fact a line:
  sheet <index> <name>
  cell <sheet> <row> <col> num <value repr> | str <text repr>
  merge <sheet> <first row> <last row> <first col> <last col>
  fmt <sheet> <row> <col> <number format>        (.xls and .xlsx, formats other than General)
  font <sheet> <row> <col> [bold] [italic] [underline]   (.xls and .xlsx, when any is on)
  width <sheet> <col> <characters, one decimal>  (.xls and .xlsx, columns given a width)
  height <sheet> <row> <points>                  (.xls and .xlsx, rows given a height)
Text is printed with repr() so any character shows; numbers with repr() of the float."""
import datetime
import sys


def out(*parts):
    print(" ".join(str(p) for p in parts))


def xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    for si in range(book.nsheets):
        sh = book.sheet_by_index(si)
        out("sheet", si, repr(sh.name))
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    out("cell", si, r, c, "num", repr(float(cell.value)))
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    out("cell", si, r, c, "str", repr(cell.value))
                if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE, xlrd.XL_CELL_TEXT):
                    xf = book.xf_list[cell.xf_index]
                    fmt = book.format_map[xf.format_key].format_str
                    if fmt != "General":
                        out("fmt", si, r, c, repr(fmt))
                    font = book.font_list[xf.font_index]
                    flags = [n for n, on in (("bold", font.bold), ("italic", font.italic),
                                             ("underline", font.underline_type)) if on]
                    if flags:
                        out("font", si, r, c, *flags)
        for (r1, r2, c1, c2) in sorted(sh.merged_cells):
            out("merge", si, r1, r2 - 1, c1, c2 - 1)
        for c, info in sorted(sh.colinfo_map.items()):
            out("width", si, c, "%.1f" % (info.width / 256.0))
        for r, info in sorted(sh.rowinfo_map.items()):
            if info.has_default_height == 0 and info.height_mismatch:
                out("height", si, r, "%g" % (info.height / 20.0))


def xlsx(path):
    import openpyxl
    from openpyxl.utils import column_index_from_string
    book = openpyxl.load_workbook(path)
    for si, sh in enumerate(book.worksheets):
        out("sheet", si, repr(sh.title))
        for row in sh.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                r, c = cell.row - 1, cell.column - 1
                if isinstance(cell.value, datetime.datetime):
                    # A number under a date format: back to the serial day number.
                    days = (cell.value - datetime.datetime(1899, 12, 30)).total_seconds() / 86400
                    out("cell", si, r, c, "num", repr(float(days)))
                elif isinstance(cell.value, (int, float)) and not isinstance(cell.value, bool):
                    out("cell", si, r, c, "num", repr(float(cell.value)))
                else:
                    out("cell", si, r, c, "str", repr(str(cell.value)))
                if cell.number_format != "General":
                    out("fmt", si, r, c, repr(cell.number_format))
                flags = [n for n, on in (("bold", cell.font.b), ("italic", cell.font.i),
                                         ("underline", cell.font.u)) if on]
                if flags:
                    out("font", si, r, c, *flags)
        for m in sorted(sh.merged_cells.ranges, key=lambda m: (m.min_row, m.min_col)):
            out("merge", si, m.min_row - 1, m.max_row - 1, m.min_col - 1, m.max_col - 1)
        for letter, dim in sorted(sh.column_dimensions.items(),
                                  key=lambda kv: column_index_from_string(kv[0])):
            if dim.customWidth:
                for c in range(dim.min - 1, dim.max):
                    # The file holds the width with the font's padding added.
                    out("width", si, c, "%.1f" % dim.width)
        for r, dim in sorted(sh.row_dimensions.items()):
            if dim.customHeight:
                out("height", si, r - 1, "%g" % dim.height)


def ods(path):
    from odf.opendocument import load
    from odf.table import Table, TableRow, TableCell, CoveredTableCell
    from odf.namespaces import TABLENS, OFFICENS
    doc = load(path)
    for si, table in enumerate(doc.spreadsheet.getElementsByType(Table)):
        out("sheet", si, repr(table.getAttrNS(TABLENS, "name")))
        merges = []
        r = 0
        for row in table.getElementsByType(TableRow):
            rrep = int(row.getAttrNS(TABLENS, "number-rows-repeated") or 1)
            c = 0
            for cell in row.childNodes:
                if cell.qname[1] not in ("table-cell", "covered-table-cell"):
                    continue
                crep = int(cell.getAttrNS(TABLENS, "number-columns-repeated") or 1)
                if cell.qname[1] == "table-cell":
                    vt = cell.getAttrNS(OFFICENS, "value-type")
                    if vt == "float":
                        out("cell", si, r, c, "num", repr(float(cell.getAttrNS(OFFICENS, "value"))))
                    elif vt == "string":
                        paras = [p for p in cell.childNodes if p.qname[1] == "p"]
                        out("cell", si, r, c, "str", repr("\n".join(str(p) for p in paras)))
                    cs = int(cell.getAttrNS(TABLENS, "number-columns-spanned") or 1)
                    rs = int(cell.getAttrNS(TABLENS, "number-rows-spanned") or 1)
                    if cs > 1 or rs > 1:
                        merges.append((r, r + rs - 1, c, c + cs - 1))
                c += crep
            r += rrep
        for m in sorted(merges):
            out("merge", si, *m)


# One workbook, or several as "kind path" pairs, each dump opened by a line "== <n>".
pairs = list(zip(sys.argv[1::2], sys.argv[2::2]))
for n, (kind, path) in enumerate(pairs):
    if len(pairs) > 1:
        out("==", n)
    {"xls": xls, "xlsx": xlsx, "ods": ods}[kind](path)
