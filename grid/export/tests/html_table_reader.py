#!/usr/bin/env python3
"""Reads an HTML table file the way a spreadsheet application's HTML import would see it,
with Python's own html.parser: checks the UTF-16LE byte-order mark, then prints every table
as its rows, one line per row, cells separated by " | ". A cell prints its text (non-breaking
spaces as "_", line breaks as "/"), then {cN} for a colspan and {rN} for a rowspan.
Usage: html_table_reader.py FILE"""
import sys
from html.parser import HTMLParser


class Tables(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.lines = []
        self.row = None
        self.cell = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self.lines.append("TABLE")
        elif tag == "tr":
            self.row = []
        elif tag == "td":
            self.cell = {"text": "", "c": a.get("colspan"), "r": a.get("rowspan")}
        elif tag == "br" and self.cell is not None:
            self.cell["text"] += "/"

    def handle_endtag(self, tag):
        if tag == "td" and self.cell is not None and self.row is not None:
            c = self.cell
            text = c["text"].replace("\u00a0", "_")
            if c["c"]:
                text += "{c%s}" % c["c"]
            if c["r"]:
                text += "{r%s}" % c["r"]
            self.row.append(text)
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.lines.append(" | ".join(self.row))
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell["text"] += data


def main():
    data = open(sys.argv[1], "rb").read()
    if not data.startswith(b"\xff\xfe"):
        print("no UTF-16LE byte-order mark")
        return 1
    parser = Tables()
    parser.feed(data[2:].decode("utf-16-le"))
    parser.close()
    print("\n".join(parser.lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
