#!/usr/bin/python3
"""Compares the cells our workbook reader returned for an .xlsx file with what openpyxl reads
from it (cached formula results, as data_only gives them).

  openpyxl_check.py WORKBOOK DUMP

DUMP is the format of xlrd_check.py. Dates that openpyxl turns into date-times are compared
as the workbook's serial day numbers; error cells and empty texts must be absent from the
dump, as they are for .xls files.
"""
import datetime
import os
import sys
import warnings

import openpyxl
from openpyxl.utils.datetime import to_excel

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xlrd_check import compare  # noqa: E402


def expected(path):
    warnings.simplefilter("ignore")
    book = openpyxl.load_workbook(path, read_only=True, data_only=True)
    names, cells = {}, {}
    for si, sh in enumerate(book.worksheets):
        names[si] = sh.title
        for row in sh.iter_rows():
            for cell in row:
                v = cell.value
                if v is None or cell.data_type == "e" or getattr(cell, "row", None) is None:
                    continue
                key = (si, cell.row - 1, cell.column - 1)
                if isinstance(v, bool):
                    cells[key] = ("int", int(v))
                elif isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                    cells[key] = ("num", float(to_excel(v)))
                elif isinstance(v, (int, float)):
                    cells[key] = ("num", float(v))
                elif v != "":
                    cells[key] = ("text", v)
    return names, cells


def main():
    want_names, want = expected(sys.argv[1])
    return compare("openpyxl", want_names, want, sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
