# Reads an exported HTML file (UTF-16 with its byte-order mark) with Python's own HTML
# parser and prints its table: one line per table row, each cell as rowspan,colspan:text.
import html.parser
import sys


class Table(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = [a.get("rowspan", "1"), a.get("colspan", "1"), ""]
            self.rows[-1].append(self.cell)
        elif tag == "br" and self.cell is not None:
            self.cell[2] += "/"

    def handle_endtag(self, tag):
        if tag == "td":
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[2] += data.strip(" \r\n\t").replace("\xa0", "_")


raw = open(sys.argv[1], "rb").read()
if raw[:2] != b"\xff\xfe":
    sys.exit("no UTF-16LE byte-order mark")
t = Table()
t.feed(raw[2:].decode("utf-16-le"))
for row in t.rows:
    print(" | ".join("%s,%s:%s" % tuple(c) for c in row))
