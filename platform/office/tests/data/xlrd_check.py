#!/usr/bin/python3
"""Compares the cells our workbook reader returned with what xlrd reads from the same file.

  xlrd_check.py WORKBOOK DUMP

DUMP has one line per sheet, "sheet<TAB>index<TAB>name as UTF-8 hex", and one per non-empty
cell, "cell<TAB>sheet<TAB>row<TAB>col<TAB>kind<TAB>value": kind 1 integer, 2 double (%.17g),
3 and 4 text as UTF-8 hex. Cells that xlrd reads as empty, blank or error, and empty texts,
must be absent from the dump; Booleans are kind 1 with 0 or 1. A number may differ from
xlrd's by one unit in the last place: numbers stored as hundredths are multiplied by 0.01
here and divided by 100 there. Prints every difference; exits 1 when there is one.
"""
import math
import sys

import xlrd


def expected(path):
    book = xlrd.open_workbook(path)
    names, cells = {}, {}
    for si, sh in enumerate(book.sheets()):
        names[si] = sh.name
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                cell = sh.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    cells[(si, r, c)] = ("num", float(cell.value))
                elif cell.ctype == xlrd.XL_CELL_TEXT and cell.value != "":
                    cells[(si, r, c)] = ("text", cell.value)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    cells[(si, r, c)] = ("int", int(cell.value))
    return names, cells


def actual(path):
    names, cells = {}, {}
    for line in open(path, encoding="ascii"):
        f = line.rstrip("\n").split("\t")
        if f[0] == "sheet":
            names[int(f[1])] = bytes.fromhex(f[2]).decode("utf-8")
            continue
        key = (int(f[1]), int(f[2]), int(f[3]))
        kind = int(f[4])
        if kind == 1:
            cells[key] = ("int", int(f[5]))
        elif kind == 2:
            cells[key] = ("num", float(f[5]))
        else:
            cells[key] = ("text", bytes.fromhex(f[5]).decode("utf-8"))
    return names, cells


def same(a, b):
    if a[0] != b[0]:
        return False
    if a[0] == "num":
        return a[1] == b[1] or math.isclose(a[1], b[1], rel_tol=2.3e-16, abs_tol=0)
    return a[1] == b[1]


def compare(reader, want_names, want, dump):
    """Prints every difference between the reader's cells and the dump; 1 when there is one."""
    got_names, got = actual(dump)
    bad = 0
    if want_names != got_names:
        print("sheet names: %s %r, ours %r" % (reader, want_names, got_names))
        bad += 1
    for key in sorted(set(want) | set(got)):
        a, b = want.get(key), got.get(key)
        if a is None or b is None or not same(a, b):
            print("cell %r: %s %r, ours %r" % (key, reader, a, b))
            bad += 1
    print("%d cells compared, %d differences" % (len(want), bad))
    return 1 if bad else 0


def main():
    want_names, want = expected(sys.argv[1])
    return compare("xlrd", want_names, want, sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
