#!/usr/bin/env python3
"""plexo-host from the command line: the examples' frame pages render at the asked size (the
PNG read back with zlib and struct), the tree text names the frames and their events, a page's
load-time calls fill its dataset, what a person does (--type, --click, --read) is logged or
fails with its status, outputs are never replaced or half-written, and a document that does not
load, or an output that is the document, fails with its reason in words."""
import http.server
import os
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET
import zlib

PROGRAM, EXAMPLES = sys.argv[1], sys.argv[2]
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(*args):
    p = subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def png_pixels(path):
    """Width, height and a pixel reader (x, y) -> (r, g, b) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert depth == 8
    n = {2: 3, 6: 4}[colour]
    raw, stride, rows, prev = zlib.decompress(idat), width * n, [], bytearray(width * n)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - n] if i >= n else 0
            b, c = prev[i], prev[i - n] if i >= n else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, lambda x, y: tuple(rows[y][x * n:x * n + 3])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def tree_lines(text):
    """The window lines of a tree text (before its first blank line)."""
    return text.split("\n\n")[0].splitlines()


def png_size(path):
    """Width and height of a PNG, after checking its chunks and inflating its pixel rows."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height, colour = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, "bad CRC in " + kind.decode()
        if kind == b"IHDR":
            width, height, _, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    channels = {2: 3, 6: 4}[colour]
    assert len(zlib.decompress(idat)) == height * (1 + width * channels), "pixel rows"
    return width, height


with tempfile.TemporaryDirectory() as out:
    png, tree = os.path.join(out, "desk.png"), os.path.join(out, "desk.txt")
    code, _, err = run(os.path.join(EXAMPLES, "desk.pxm"), "--size", "640x480", "--png", png,
                       "--tree", tree)
    check(code == 0, "desk.pxm exits 0 (" + err + ")")
    check(png_size(png) == (640, 480), "desk.png is 640x480")
    text = open(tree, encoding="utf-8").read()
    check(text.startswith('"PlexoHostWindow" "plexo-host" 0,0 640x480'), "the tree starts at the window")
    check('    "#32770" "Tasks" 0,28 161x452' in text, "the menu frame, a quarter wide")
    check('    "#32770" "Open orders" 161,28 474x452' in text, "the order frame beside it")
    for line in ["event OnCreate 'menu'", "event OnDoc 'menu' 'end'", "event OnDoc 'work' 'end'"]:
        check(line + "\n" in text, "the log holds " + line)
    check(not [n for n in os.listdir(out) if n not in ("desk.png", "desk.txt")], "no temporary files left")

    # The frame set page and the broker in the same process.
    png = os.path.join(out, "workspace.png")
    env = dict(os.environ, PLEXO_BROKER_PORT="0")
    p = subprocess.run([PROGRAM, os.path.join(EXAMPLES, "workspace.pxm"), "--png", png,
                        "--tree", tree, "--broker"], capture_output=True, text=True, env=env,
                       timeout=120)
    check(p.returncode == 0, "workspace.pxm exits 0 (" + p.stderr + ")")
    check(png_size(png) == (1024, 768), "the default size is 1024x768")
    text = open(tree, encoding="utf-8").read()
    check("broker listening on port " in text, "the broker started")
    check("frame (root): page file://" in text, "the page was run")
    check('"#32770" "FrameUnit" 0,0 200x768 ' in text, "the frame set's menu cell, 200 pixels wide")
    check('"#32770" "FrameUnit" 200,0 824x768 ' in text, "the work cell beside it, the rest")
    width, height, pixel = png_pixels(png)
    check(pixel(199, 400) == pixel(200, 400) == (160, 160, 160) and pixel(202, 400) != (160, 160, 160),
          "a divider between the frame set's cells")

    # A missing document, an unreachable one, an output that is the document.
    code, _, err = run(os.path.join(out, "missing.pxm"), "--png", png)
    check(code == 1 and "missing.pxm] No such file or directory" in err, "missing document: " + err)
    code, _, err = run("http://127.0.0.1:1/none.pxm")
    check(code == 1 and "did not load" in err, "unreachable document: " + err)
    doc = os.path.join(out, "menu.pxm")
    shutil.copy(os.path.join(EXAMPLES, "menu.pxm"), doc)
    before = open(doc, "rb").read()
    code, _, err = run(doc, "--tree", doc)
    check(code == 1 and "The output is an input" in err, "output that is the document: " + err)
    check(open(doc, "rb").read() == before, "the document is untouched")
    code, _, err = run(doc, "--size", "100")
    check(code == 2 and "bad --size 100" in err, "a wrong size is a usage error")


# The examples as a new user first sees them, at the sizes the README shows them (one it does
# not show, at the size it declares): every label and control of a page lies inside the area
# that shows it (the frame's, without scroll bars), and no two that show overlap, nor do the
# page's own ones and its frames. Each view: document, size, and the frames by their tree
# line's start with the document each shows.
PXM = "{http://www.example.com/2005/plexos1.5}"
EXAMPLE_VIEWS = [
    ("desk.pxm", "800x600", [('"#32770" "Tasks" ', "menu.pxm"),
                             ('"#32770" "Open orders" ', "orders.pxm")]),
    ("workspace.pxm", "1024x768", [('"#32770" "FrameUnit" 0,0 ', "menu.pxm"),
                                   ('"#32770" "FrameUnit" 200,0 ', "orders.pxm")]),
    ("workspace.pxm", "800x600", [('"#32770" "FrameUnit" 0,0 ', "menu.pxm"),
                                  ('"#32770" "FrameUnit" 200,0 ', "orders.pxm")]),
    ("inputs.pxm", "640x400", []),
    ("controls.pxm", "400x200", []),
    ("goods.pxm", "520x520", []),
]


def page_places(name):
    """The id and place (left, top, right, bottom) of each positioned element of a form
    document's components, without the panels a tab strip keeps hidden (all but its first)."""
    components = ET.parse(os.path.join(EXAMPLES, name)).getroot().find(PXM + "components")
    hidden = set()
    for prop in components.iter(PXM + "property"):
        if "divid=" in prop.get("Format", ""):
            hidden.update(part.split()[0] for part in prop.get("Format").split("divid=")[2:])
    places = []
    for e in components:
        box = [e.get(k) for k in ("left", "top", "width", "height")]
        if None not in box and e.get("id") not in hidden:
            left, top, width, height = map(int, box)
            places.append((e.get("id"), (left, top, left + width, top + height)))
    return places


def window_place(line):
    """The place of a window line's window in its parent, and its client size."""
    words = line.split('" ')[-1].split()
    x, y = map(int, words[0].split(","))
    w, h = map(int, words[1].split("x"))
    cw, ch = map(int, words[3].split("x"))
    return (x, y, x + w, y + h), (cw, ch)


def laid_out(what, places, area):
    """The failures of one area: a place outside it, or two places that overlap."""
    faults = []
    for name, (l, t, r, b) in places:
        if l < 0 or t < 0 or r > area[0] or b > area[1]:
            faults.append("%s: %s at %s lies outside %dx%d" % (what, name, (l, t, r, b), *area))
    for i, (a, pa) in enumerate(places):
        for b, pb in places[i + 1:]:
            if pa[0] < pb[2] and pb[0] < pa[2] and pa[1] < pb[3] and pb[1] < pa[3]:
                faults.append("%s: %s %s and %s %s overlap" % (what, a, pa, b, pb))
    return faults


for document, size, frames in EXAMPLE_VIEWS:
    code, out, err = run(os.path.join(EXAMPLES, document), "--size", size)
    check(code == 0, "%s at %s exits 0 (%s)" % (document, size, err))
    lines = tree_lines(out)
    # The page shows in the browser window inside the runtime's window (the fourth line).
    _, page_area = window_place(lines[3])
    places = page_places(document)
    for start, shown in frames:
        at = [i for i, line in enumerate(lines) if line.strip().startswith(start)]
        check(len(at) == 1, "%s at %s: one frame %s" % (document, size, start))
        if len(at) != 1:
            continue
        frame_place, _ = window_place(lines[at[0]])
        places.append(("frame " + start.strip(), frame_place))
        _, frame_area = window_place(lines[at[0] + 1])  # the frame's browser window
        for fault in laid_out("%s at %s, %s in its frame" % (document, size, shown),
                              page_places(shown), frame_area):
            check(False, fault)
    for fault in laid_out("%s at %s" % (document, size), places, page_area):
        check(False, fault)


# What a person does, as a table: arguments after the document, the exit status, and texts
# the log (standard output, with neither output file) or standard error must hold.
CONTROLS = os.path.join(EXAMPLES, "controls.pxm")
ODD = os.path.join(DATA, "read_escapes.pxm")
GRID_LIST = os.path.join(DATA, "grid_list.pxm")
REPORT_PREVIEW = os.path.join(DATA, "report_preview.pxm")
CONTROL_BYTES = os.path.join(DATA, "control_bytes.pxm")
COMMANDS = [
    (CONTROLS, ["--read", "dsCity", "CountRow"], 0,
     ['read dsCity.CountRow "3"', "object dsCity (Data.LuDataSetU.1) created",
      "dataset dsCity Status 4 CountRow 3",
      "call (root): dsCity.ImportData('SEL,Seoul\\nPUS,Busan\\nICN,Incheon') -> 0x00000000",
      '"PlexoHostWindow" "plexo-host" 0,0 1024x768'], []),
    (os.path.join(EXAMPLES, "goods.pxm"), ["--read", "grdGoods", "RowPosition"], 0,
     ['"MGridU" "" 10,34 480x300 ', "object grdGoods (LuMGridU.MGridU.1) at 10,34 480x300 created",
      "dataset dsGoods Status 4 CountRow 7", "dsGoods.ImportData('G100,Copy paper A4,25,62500",
      ") -> 0x00000000", 'read grdGoods.RowPosition "1"'], []),
    (os.path.join(EXAMPLES, "orders.pxm"), [], 0,
     ['"Button" "Reload" 400,490 80x24 ', '"Button" "Close" 490,490 80x24 ',
      '"LuGridUWindow" "" 10,40 560x440 '], []),
    (os.path.join(EXAMPLES, "orders.pxm"), ["--type", "grdOrders", "{DOWN}{DOWN}", "--read",
                                            "dsOrders", "RowPosition"], 0,
     ['read dsOrders.RowPosition "3"'], []),
    (os.path.join(EXAMPLES, "orders.pxm"), ["--type", "grdOrders", "{RIGHT}Kolon Steel{ENTER}",
                                            "--read", "dsOrders", "Text"], 0,
     ['U,\\"A-1001\\",\\"Kolon Steel\\",1250.5'], []),
    (os.path.join(EXAMPLES, "orders.pxm"), ["--click", "grdOrders", "150,50", "--read",
                                            "dsOrders", "RowPosition"], 0,
     ['read dsOrders.RowPosition "2"'], []),
    (os.path.join(EXAMPLES, "inputs.pxm"),
     ["--type", "cboCity", "So{ENTER}", "--read", "cboCity", "Index", "--read", "cboCity", "Text"],
     0, ['read cboCity.Index "1"\nread cboCity.Text "South"'], []),
    (GRID_LIST, ["--type", "grdTasks", "{RIGHT}{ENTER}{DOWN}{ENTER}", "--read", "dsTasks",
                 "Text"], 0, ['U,\\"Pack boxes\\",\\"S\\"'], []),
    (CONTROLS, ["--read", "dsCity", "CountRow", "--read", "btnOk", "value"], 0,
     ['read dsCity.CountRow "3"\nread btnOk.value "OK"'], []),
    (ODD, ["--read", "lblOdd", "innerText"], 0, ['read lblOdd.innerText "say \\"hi\\"\\t\\\\ there\\nnext"'], []),
    (ODD, ["--read", "lblOdd", "nothing"], 1, [], ["read lblOdd.nothing: no such property"]),
    # A page's data with a terminal's escapes reaches neither the log nor the value read raw.
    (CONTROL_BYTES, ["--read", "dsCity", "Text"], 0,
     ["call (root): dsCity.ImportData('\\x1B]0;title\\x07\\x1B[31mred\\xC2\\x9B2J\\\\x1B') -> ",
      'read dsCity.Text "NAME:STRING:NORMALTYPE:NORMALKEY\\r\\nI,\\"\\x1B]0;title\\x07\\x1B[31mred\\xC2\\x9B2J'],
     []),
    (CONTROLS, ["--read", "txtNone", "value", "--read", "dsCity", "CountRow"], 1, [],
     ["read txtNone.value: no element of that id"]),
    (CONTROLS, ["--click", "txtName", "200,5"], 1, [], ["click txtName 200,5: outside the element (200x24)"]),
    (CONTROLS, ["--click", "txtName", "-1,5"], 1, [], ["outside the element"]),
    # However far out: a point outside is a point outside, not a wrong command line.
    (CONTROLS, ["--click", "txtName", "9999,9999"], 1, [],
     ["click txtName 9999,9999: outside the element (200x24)"]),
    (CONTROLS, ["--click", "txtName", "8192,1"], 1, [], ["click txtName 8192,1: outside"]),
    (CONTROLS, ["--click", "txtName", "-99999999,1"], 1, [], ["-99999999,1: outside"]),
    (CONTROLS, ["--click", "nobody", "1,1"], 1, [], ["click nobody 1,1: no element of that id"]),
    (CONTROLS, ["--type", "txtName", "ab{ENTRE}"], 2, [],
     ['bad KEYS "ab{ENTRE}" at character 4: unknown key {ENTRE}']),
    (CONTROLS, ["--type", "txtName", "}"], 2, [], ["at character 1: } outside braces"]),
    (CONTROLS, ["--type", "txtName"], 2, [], ["option --type wants two values"]),
    (CONTROLS, ["--click", "txtName", "2;12"], 2, [], ["bad --click point 2;12"]),
    (CONTROLS, ["--root", EXAMPLES], 2, [], ["--root serves with --broker"]),
    (CONTROLS, ["--broker", "--root", os.path.join(EXAMPLES, "none")], 1, [], ["none] No such file"]),
]
for document, args, status, logged, errors in COMMANDS:
    what = os.path.basename(document) + " " + " ".join(args)
    code, out, err = run(document, *args)
    check(code == status, what + ": exit " + str(code) + " (" + err + ")")
    for text in logged:
        check(text in out, what + ": the log holds " + text)
    # Nothing of a page reaches the terminal as a control character (C0, DEL or C1).
    raw = [c for c in out + err if (ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) < 0xA0]
    check(not raw, what + ": control characters on the terminal: " + repr(raw[:8]))
    for text in errors:
        check(text in err, what + ": standard error holds " + text + " (" + err + ")")

with tempfile.TemporaryDirectory() as out:
    # The inputs example's menu bar and radio group at their places; an arrow key on the
    # group chooses its first item, and the third item's mark is grey.
    png, tree = os.path.join(out, "inputs.png"), os.path.join(out, "inputs.txt")
    code, _, err = run(os.path.join(EXAMPLES, "inputs.pxm"), "--size", "420x190", "--png", png,
                       "--tree", tree, "--type", "rdoSex", "{RIGHT}", "--read", "rdoSex",
                       "CodeValue")
    check(code == 0, "inputs.pxm exits 0 (" + err + ")")
    log = open(tree, encoding="utf-8").read()
    for text in ['read rdoSex.CodeValue "M"', "object mnuMain (Menu.LuMenuU.1) at 10,108 390x24 created",
                 "object rdoSex (Radio.LuRadioU.1) at 100,140 300x28 created"]:
        check(text in log, "inputs.pxm: the log holds " + text)
    width, height, pixel = png_pixels(png)
    check(pixel(112, 154) == (0, 0, 0), "the chosen item's dot: " + str(pixel(112, 154)))
    check(pixel(212, 154) == (255, 255, 255), "an empty mark: " + str(pixel(212, 154)))
    check(pixel(312, 154) not in ((0, 0, 0), (255, 255, 255)), "the disabled item's grey mark")
    for name, left, right in (("File", 20, 48), ("Help", 56, 84)):
        check(any(sum(pixel(x, y)) < 300 for x in range(left, right) for y in range(112, 128)),
              "the menu bar shows its entry " + name)

with tempfile.TemporaryDirectory() as out:
    # A control that cannot be created: a grey box at its place naming it, told on standard
    # error and in the tree; the page's labels show on the page's colour.
    png, tree = os.path.join(out, "orders.png"), os.path.join(out, "orders.txt")
    code, _, err = run(os.path.join(DATA, "unknown_control.html"), "--size", "800x560", "--png",
                       png, "--tree", tree)
    check(code == 0, "unknown_control.html exits 0")
    check("the control of objNone (CLSID:0BADC0DE-1111-2222-3333-444444444444) cannot be created"
          in err, "the failure on standard error: " + err)
    text = open(tree, encoding="utf-8").read()
    check("object objNone (CLSID:0BADC0DE-1111-2222-3333-444444444444) at 10,40 760x440 not created"
          in text, "the tree lists the control not created at its place")
    width, height, pixel = png_pixels(png)
    check(pixel(400, 300) == (192, 192, 192), "the control's place is grey: " + str(pixel(400, 300)))
    check(pixel(10, 40) == (128, 128, 128), "the grey box has its frame")
    check(pixel(5, 300) == (255, 255, 255), "beside the box the page's white")
    ink = [pixel(x, y) for x in range(10, 90) for y in range(8, 24)]
    check(min(ink) < (100, 100, 100), "the title label's text is drawn at its place")
    check(all(pixel(x, y) == (255, 255, 255) for x in range(10, 400) for y in (2, 34)),
          "nothing above or below the title")

    # The multi-row grid over the goods the page loads: header cells filled #dce6f0, records on
    # two lines, those with more than ten pieces filled #ffd8d8 by their '@' bgcolor.
    png = os.path.join(out, "goods.png")
    code, _, err = run(os.path.join(EXAMPLES, "goods.pxm"), "--size", "600x400", "--png", png)
    check(code == 0, "goods.pxm exits 0 (" + err + ")")
    width, height, pixel = png_pixels(png)
    check(pixel(35, 40) == (220, 230, 240), "the grid's header cell is #dce6f0: " + str(pixel(35, 40)))
    check(pixel(35, 172) == (255, 216, 216), "G102 (120 pieces) is #ffd8d8: " + str(pixel(35, 172)))
    check(pixel(35, 194) == (255, 216, 216), "and its second line too: " + str(pixel(35, 194)))
    check(pixel(35, 128) == (255, 255, 255), "G101 (4 pieces) stays white: " + str(pixel(35, 128)))

    # Below it the goods' groups as a level tree, collapsed at load: three top-level records,
    # then nothing where the first group's children would show.
    code, _, err = run(os.path.join(EXAMPLES, "goods.pxm"), "--size", "540x540", "--png", png)
    check(code == 0, "goods.pxm at 540x540 exits 0 (" + err + ")")
    width, height, pixel = png_pixels(png)
    dark = lambda box: any(max(pixel(x, y)) < 100 for x in range(box[0], box[2])
                           for y in range(box[1], box[3]))
    check(dark((50, 370, 120, 386)) and dark((50, 414, 120, 430)), "the three groups show")
    check(not dark((50, 436, 200, 452)), "no child record below the collapsed groups")

    # A grid's drop-down list open under the status cell: the second item highlighted, the
    # list's white below the grid's last row, the grid's own rows beside it.
    png = os.path.join(out, "grid_list.png")
    code, _, err = run(GRID_LIST, "--size", "500x300", "--png", png, "--type", "grdTasks",
                       "{RIGHT}{ENTER}{DOWN}")
    check(code == 0, "grid_list.pxm with the list open exits 0 (" + err + ")")
    width, height, pixel = png_pixels(png)
    blue = lambda p: p[2] > 150 and p[0] < 100
    check(blue(pixel(280, 92)), "the list's second entry is highlighted: " + str(pixel(280, 92)))
    check(not blue(pixel(280, 66)) and not blue(pixel(280, 118)), "the others are not")
    check(pixel(280, 110) == (255, 255, 255) or max(pixel(280, 110)) < 100,
          "the third entry is on the list's white")
    check(min(pixel(x, y) for x in range(30, 120) for y in range(34, 50)) < (100, 100, 100),
          "the grid's first row shows its text")
    os.remove(png)

    # A grid's header check box: empty at first, ticked by a click on it (the grid at 10,10,
    # its box beside the title "Done").
    def ticks(clicks):
        png = os.path.join(out, "grid_head_check.png")
        code, _, err = run(os.path.join(DATA, "grid_head_check.pxm"), "--size", "500x300",
                           "--png", png, *clicks)
        check(code == 0, "grid_head_check.pxm exits 0 (" + err + ")")
        _, _, pixel = png_pixels(png)
        os.remove(png)
        return sum(1 for x in range(29, 43) for y in range(13, 27) if max(pixel(x, y)) < 80)
    plain, clicked = ticks([]), ticks(["--click", "grdItems", "30,10"])
    check(clicked > plain + 4, "a click ticks the header check box (%d, %d dark pixels)"
          % (plain, clicked))

    # A report's preview that the page opens as it loads: the modal dialog is in the picture
    # over the page (its caption, the report's title and rows), listed after the window tree,
    # and closed with Escape, after which the page's calls go on.
    png, tree = os.path.join(out, "preview.png"), os.path.join(out, "preview.txt")
    code, _, err = run(REPORT_PREVIEW, "--size", "800x600", "--png", png, "--tree", tree)
    check(code == 0, "report_preview.pxm exits 0 (" + err + ")")
    text = open(tree, encoding="utf-8").read()
    for line in ['\n"#32770" "Preview" ', '  "QuarnPreviewPageView" "QuarnPreviewCtrl" ',
                 'modal dialog "Preview": shown, closed with Escape\n'
                 'call (root): rptSales.Preview() -> 0x00000000\n']:
        check(line in text, "the preview tree holds " + line)
    width, height, pixel = png_pixels(png)
    dark = lambda box: any(max(pixel(x, y)) < 100 for x in range(box[0], box[2])
                           for y in range(box[1], box[3]))
    # The preview opens maximized: the page's picture is plexo-host's screen, so the dialog
    # covers it whole, its caption along the top, its tool bar under it, and the paper at 100 %
    # filling the page view from its left edge (a page wider than the view), down to the bottom.
    caption = pixel(400, 8)
    check(caption[2] > 150 and caption[0] < caption[2], "the dialog's caption: " + str(caption))
    check(pixel(795, 30) == (240, 240, 240), "its tool bar on the dialog's face: " + str(pixel(795, 30)))
    for x, y in ((10, 60), (300, 300), (700, 300), (10, 570)):
        check(pixel(x, y) == (255, 255, 255), "the paper at %d,%d: %s" % (x, y, pixel(x, y)))
    check(dark((280, 85, 370, 100)), "the report's title on the previewed paper")
    check(dark((170, 125, 420, 190)), "the report's rows on the previewed paper")
    check(not dark((10, 200, 770, 570)), "nothing below the rows")
    os.remove(png)
    os.remove(tree)

    # A document in a folder whose name would end or change a URL (a blank, a "#") opens from
    # its path: the path becomes the page's URL escaped.
    odd = os.path.join(out, "my page #1")
    os.mkdir(odd)
    shutil.copy(CONTROLS, odd)
    png = os.path.join(out, "odd.png")
    code, _, err = run(os.path.join(odd, os.path.basename(CONTROLS)), "--size", "400x200",
                       "--png", png)
    check(code == 0 and os.path.exists(png), "a document in a folder named 'my page #1' opens (" +
          err + ")")
    shutil.rmtree(odd)
    if os.path.exists(png):
        os.remove(png)

    # The page's own text field and button: keys typed through the key path reach the field,
    # a click places its caret, and both show at their places with their texts.
    png, tree = os.path.join(out, "controls.png"), os.path.join(out, "controls.txt")
    code, _, err = run(CONTROLS, "--size", "400x200", "--png", png, "--tree", tree, "--type",
                       "txtName", "Seoul", "--click", "txtName", "2,12", "--type", "txtName",
                       "X{END}!", "--read", "txtName", "value", "--read", "dsCity", "CountRow")
    check(code == 0, "controls.pxm with typing exits 0 (" + err + ")")
    text = open(tree, encoding="utf-8").read()
    for line in ['read txtName.value "XSeoul!"', 'read dsCity.CountRow "3"',
                 '"Edit" "XSeoul!" 20,20 200x24 ', '"Button" "OK" 240,20 80x24 ',
                 'type txtName "Seoul"\nclick txtName 2,12\ntype txtName "X{END}!"\n']:
        check(line in text, "the controls tree holds " + line)
    width, height, pixel = png_pixels(png)
    dark = lambda box: any(max(pixel(x, y)) < 100 for x in range(box[0], box[2])
                           for y in range(box[1], box[3]))
    check(dark((22, 22, 218, 42)), "text inside the field")
    check(dark((242, 22, 318, 42)), "text inside the button")
    check(all(pixel(x, y) == (255, 255, 255) for x in range(221, 239) for y in range(20, 44)),
          "nothing between the field and the button")
    os.remove(png)
    os.remove(tree)

    # The masked edits of the input example: typed keys reach them through the key path; the
    # date refuses February 29 of 2023, the amount keeps two decimals and groups its digits,
    # and both show at their places.
    png, tree = os.path.join(out, "inputs.png"), os.path.join(out, "inputs.txt")
    code, _, err = run(os.path.join(EXAMPLES, "inputs.pxm"), "--size", "560x200", "--png", png,
                       "--tree", tree, "--type", "edtDate", "20230229", "--read", "edtDate",
                       "Text", "--type", "edtAmt", "1234567.891", "--read", "edtAmt", "Text")
    check(code == 0, "inputs.pxm with typing exits 0 (" + err + ")")
    text = open(tree, encoding="utf-8").read()
    for line in ['read edtDate.Text "2023022"', 'read edtAmt.Text "1234567.89"',
                 '"Edit" "2023-02-2_" 0,0 ', '"Edit" "1,234,567.89" 0,0 ',
                 "object edtDate (MaskEdit.LuMaskEditU.1) at 410,10 120x22 created"]:
        check(line in text, "the inputs tree holds " + line)
    width, height, pixel = png_pixels(png)
    dark = lambda box: any(max(pixel(x, y)) < 100 for x in range(box[0], box[2])
                           for y in range(box[1], box[3]))
    check(dark((412, 12, 528, 30)), "the date inside its field")
    check(dark((412, 44, 528, 62)), "the amount inside its field")
    os.remove(png)
    os.remove(tree)

    # The tab strip, the text area and the file input of the input example: Right selects the
    # second tab, typed lines reach the text area, a click on the file input opens the file
    # dialog (cancelled headless); all three show at their places.
    png, tree = os.path.join(out, "inputs.png"), os.path.join(out, "inputs.txt")
    code, _, err = run(os.path.join(EXAMPLES, "inputs.pxm"), "--size", "640x400", "--png", png,
                       "--tree", tree, "--type", "tabMain", "{RIGHT}", "--read", "tabMain",
                       "ActiveIndex", "--type", "txtNote", "abc{ENTER}def", "--read", "txtNote",
                       "Text", "--click", "fileAttach", "20,10", "--read", "fileAttach",
                       "SelectState")
    check(code == 0, "inputs.pxm with the tab strip exits 0 (" + err + ")")
    text = open(tree, encoding="utf-8").read()
    for line in ['read tabMain.ActiveIndex "2"', 'read txtNote.Text "abc\\r\\ndef"',
                 'read fileAttach.SelectState "0"', '"Button" "inputfile" 0,0 100x26 ',
                 "object tabMain (Tab.LuTabU.1) at 10,184 300x26 created"]:
        check(line in text, "the inputs tree holds " + line)
    width, height, pixel = png_pixels(png)
    dark = lambda box: any(max(pixel(x, y)) < 100 for x in range(box[0], box[2])
                           for y in range(box[1], box[3]))
    check(dark((12, 186, 120, 206)), "the tab titles")
    check(dark((334, 244, 400, 272)), "the typed lines inside the text area")
    check(dark((20, 280, 100, 298)), "the file input's caption")
    os.remove(png)
    os.remove(tree)

    # The text area's arrow keys: Left steps over a line break whole, so what is typed there
    # ends the first line; Down keeps the column as far as the next line allows, End stays in
    # the line, Ctrl+Home goes to the text's start. The picture shows the two lines, no third.
    png = os.path.join(out, "note.png")
    code, out_text, err = run(os.path.join(EXAMPLES, "inputs.pxm"), "--size", "640x400",
                              "--type", "txtNote", "a{ENTER}b{LEFT}{LEFT}X", "--read", "txtNote",
                              "Text", "--png", png, "--type", "txtNote",
                              "{DOWN}{END}Y{CTRL+HOME}Z", "--read", "txtNote", "Text")
    check(code == 0, "inputs.pxm with the text area's keys exits 0 (" + err + ")")
    reads = [line for line in out_text.splitlines() if line.startswith("read ")]
    check(reads == ['read txtNote.Text "aX\\r\\nb"',
                   'read txtNote.Text "ZaX\\r\\nbY"'],
          "the text area's keys keep its line breaks whole: " + out_text)
    width, height, pixel = png_pixels(png)
    inked = [y for y in range(243, 354)
             if any(max(pixel(x, y)) < 100 for x in range(333, 598))]
    bands = [y for y in inked if y - 1 not in inked]
    check(len(bands) == 2, "the text area shows two lines of text, not %d" % len(bands))
    os.remove(png)

    # The input example as a person sees it: the page's colour, which the converted page sets in
    # its BODY's style, behind the radio group and beside the tab strip's tabs, as around them;
    # after So and Enter in the City combo box, "South" shows chosen: selected, on the highlight.
    png = os.path.join(out, "inputs.png")
    code, _, err = run(os.path.join(EXAMPLES, "inputs.pxm"), "--size", "640x400", "--png", png,
                       "--type", "cboCity", "So{ENTER}", "--read", "cboCity", "Text")
    check(code == 0, "inputs.pxm with the City choice exits 0 (" + err + ")")
    width, height, pixel = png_pixels(png)
    page = (244, 244, 244)
    for what, x, y in (("the page", 5, 380), ("beside the radio items", 250, 145),
                       ("below the radio items", 160, 165), ("right of the tabs", 250, 195)):
        check(pixel(x, y) == page, "the page's colour %s: %s" % (what, pixel(x, y)))
    highlight = sum(1 for x in range(102, 160) for y in range(44, 62) if pixel(x, y) == (0, 120, 215))
    check(highlight > 100, "South selected in the City field (%d highlight pixels)" % highlight)
    os.remove(png)

    # The page body: its colour, a label's border and background, an image at its place.
    png = os.path.join(out, "body.png")
    code, _, err = run(os.path.join(DATA, "page_body.pxm"), "--size", "200x60", "--png", png)
    width, height, pixel = png_pixels(png)
    for (x, y), colour, what in [((5, 5), (224, 240, 255), "the body's bgcolor"),
                                 ((10, 10), (0, 0, 255), "the label's border"),
                                 ((11, 39), (0, 0, 255), "the border is 2 pixels wide"),
                                 ((12, 12), (255, 255, 0), "the label's background"),
                                 ((150, 10), (255, 0, 0), "the image's corner"),
                                 ((189, 29), (255, 0, 0), "the image stretched to its place"),
                                 ((191, 31), (224, 240, 255), "the body beyond the image")]:
        check(pixel(x, y) == colour, what + " at %d,%d: %s" % (x, y, pixel(x, y)))
    os.remove(png)

    # Outputs: a device is written in place, a FIFO gets the bytes and stays one, a user's
    # NAME.tmp is left alone, and concurrent runs onto one output each succeed with a whole file.
    for option in ("--png", "--tree"):
        code, _, err = run(CONTROLS, "--size", "100x50", option, "/dev/null")
        check(code == 0 and stat.S_ISCHR(os.stat("/dev/null").st_mode),
              option + " /dev/null: it stays a device (" + err + ")")
    fifo = os.path.join(out, "tree.fifo")
    os.mkfifo(fifo)
    got = []
    reader = threading.Thread(target=lambda: got.append(open(fifo, "rb").read()))
    reader.start()
    code, _, err = run(CONTROLS, "--size", "100x50", "--tree", fifo)
    reader.join(60)
    check(code == 0 and got and b"dataset dsCity Status 4 CountRow 3" in got[0], "the tree reaches the FIFO")
    check(stat.S_ISFIFO(os.stat(fifo).st_mode), "the FIFO stays a FIFO")
    shared = os.path.join(out, "shared.png")
    with open(shared + ".tmp", "w") as f:
        f.write("the user's own file")
    runs = [subprocess.Popen([PROGRAM, CONTROLS, "--size", "64x32", "--png", shared],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for _ in range(12)]
    codes = [p.wait(120) for p in runs]
    check(codes == [0] * 12, "12 concurrent runs onto one PNG all succeed: " + str(codes))
    check(png_size(shared) == (64, 32), "the shared PNG is one whole file")
    check(open(shared + ".tmp").read() == "the user's own file", "NAME.tmp is left alone")
    check(sorted(os.listdir(out)) == sorted(["orders.png", "orders.txt", "goods.png", "tree.fifo",
                                             "shared.png", "shared.png.tmp"]),
          "no temporary file left: " +
          str(os.listdir(out)))

# The menu tree of the input page: its nodes over its background picture, two Down keys
# selecting the second row.
with tempfile.TemporaryDirectory() as out:
    png, tree = os.path.join(out, "inputs.png"), os.path.join(out, "inputs.txt")
    code, _, err = run(os.path.join(EXAMPLES, "inputs.pxm"), "--size", "640x400", "--png", png,
                       "--tree", tree, "--type", "treeMenu", "{DOWN}{DOWN}", "--read",
                       "treeMenu", "Index")
    check(code == 0, "inputs.pxm exits 0 (" + err + ")")
    text = open(tree, encoding="utf-8").read()
    check('"LuTreeUWindow" "" 410,132 200x104' in text and '"SysTreeView32"' in text,
          "the tree view inside the tree's window")
    check('read treeMenu.Index "2"' in text, "two Down keys select row 2")
    # A second --type goes on where the first left the focus, inside the tree's window.
    code, out_text, err = run(os.path.join(EXAMPLES, "inputs.pxm"), "--size", "640x400",
                              "--type", "treeMenu", "{DOWN}", "--type", "treeMenu", "{DOWN}",
                              "--read", "treeMenu", "Index")
    check(code == 0 and 'read treeMenu.Index "2"' in out_text,
          "one Down key a --type selects row 2 too (" + err + ")")
    _, _, pixel = png_pixels(png)
    check(pixel(600, 214) in ((236, 243, 250), (214, 228, 242)), "the background tile under the nodes")

# A page reached through the broker by an http: URL shows as its file path does; a file the
# broker refuses, and https, fail with their causes in words.
port = free_port()
env = dict(os.environ, PLEXO_BROKER_PORT=str(port))
desk = os.path.realpath(os.path.join(EXAMPLES, "desk.pxm"))
by_path = subprocess.run([PROGRAM, desk, "--size", "640x480"], capture_output=True, text=True,
                         timeout=120)
by_url = subprocess.run([PROGRAM, "http://127.0.0.1:%d/file://%s" % (port, desk), "--size", "640x480",
                         "--broker", "--root", os.path.dirname(desk)], capture_output=True,
                        text=True, env=env, timeout=120)
check(by_url.returncode == 0, "desk.pxm through the broker exits 0 (" + by_url.stderr + ")")
check(tree_lines(by_url.stdout) == tree_lines(by_path.stdout) and len(tree_lines(by_path.stdout)) > 4,
      "through the broker the same windows as from the file:\n" + by_url.stdout)
missing = subprocess.run([PROGRAM, "http://127.0.0.1:%d/file://%s/none.pxm" % (port, os.path.dirname(desk)),
                          "--broker", "--root", os.path.dirname(desk)], capture_output=True, text=True,
                         env=env, timeout=120)
check(missing.returncode == 1 and "the broker refused the file: HTTP 404 Not Found: no such file: file://"
      in missing.stderr, "a missing file through the broker: " + missing.stderr)
outside = subprocess.run([PROGRAM, "http://127.0.0.1:%d/file:///etc/hostname" % port, "--broker",
                          "--root", os.path.dirname(desk)], capture_output=True, text=True, env=env,
                         timeout=120)
check(outside.returncode == 1 and "HTTP 403 Forbidden: a file outside the broker's folder" in
      outside.stderr, "a file outside the folder: " + outside.stderr)
code, _, err = run("https://127.0.0.1:1/a.pxm")
check(code == 1 and "https is not supported" in err and "0x" not in err, "https: " + err)
code, _, err = run("http://127.0.0.1:1/none.pxm")
check(code == 1 and "Cannot connect to 127.0.0.1:1" in err and "0x" not in err, "no server: " + err)

# A grid bound to a dataset served over HTTP: with three rows its body differs from the same
# page with none, and the header titles are drawn either way.
GRID_PAGE = """<?xml version="1.0" encoding="utf-8"?>
<plexo xmlns="http://www.example.com/2005/plexos1.5" componentset="unicode" width="400" height="240">
  <model><ludataset id="dsRows"><property DataID="http://127.0.0.1:%d/%s"/></ludataset></model>
  <components>
    <lugrid id="grdRows" left="10" top="10" width="300" height="150">
      <property DataID="dsRows"/>
      <format><column id="ID" title="Code"/><column id="NAME" title="Name" width="120"/></format>
    </lugrid>
  </components>
</plexo>
"""


class RowsHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        rows = ["a,Kim", "b,Lee", "c,Park"] if self.path.startswith("/three") else []
        body = ("@!allow.domains\nID:str(4),NAME:str(9)\n" + "".join(r + "\n" for r in rows) +
                "\nSUCC,,,,\n").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


data_server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), RowsHandler)
threading.Thread(target=data_server.serve_forever, daemon=True).start()
with tempfile.TemporaryDirectory() as out:
    pictures = {}
    for name in ("three", "none"):
        page = os.path.join(out, name + ".pxm")
        with open(page, "w") as f:
            f.write(GRID_PAGE % (data_server.server_address[1], name))
        port = free_port()
        png = os.path.join(out, name + ".png")
        p = subprocess.run([PROGRAM, "http://127.0.0.1:%d/file://%s" % (port, page), "--size",
                            "400x240", "--png", png, "--broker", "--root", out],
                           capture_output=True, text=True, timeout=120,
                           env=dict(os.environ, PLEXO_BROKER_PORT=str(port)))
        check(p.returncode == 0, "grid page %s exits 0 (%s)" % (name, p.stderr))
        pictures[name] = png_pixels(png)
    (_, _, three), (_, _, none) = pictures["three"], pictures["none"]
    body = [(x, y) for x in range(14, 300) for y in range(34, 100)]
    check(any(three(x, y) != none(x, y) for x, y in body), "three rows change the grid's body")
    check(sum(1 for x, y in body if three(x, y)[0] < 100) > 50, "the rows' texts are drawn")
    header = [(x, y) for x in range(30, 300) for y in range(14, 30)]
    for name, pixel in (("three", three), ("none", none)):
        check(sum(1 for x, y in header if pixel(x, y)[0] < 100) > 20,
              "the header titles are drawn (%s)" % name)
data_server.shutdown()

# A picture that arrives late: the tree's background picture is asked for as the page loads,
# and the server sends it only once it has been asked and a moment has passed. The picture
# taken shows the tree tiled with it, and a value read answers after it too. A picture that
# never comes is waited for within the bound of the setting download_wait_ms: the page is then
# taken without it, standard error names the download and the bound, and the program ends
# cleanly.
TREE_PAGE = """<?xml version="1.0" encoding="utf-8"?>
<plexo xmlns="http://www.example.com/2005/plexos1.5" componentset="unicode" width="300" height="160">
  <components>
    <lutree id="treePic" left="10" top="10" width="200" height="100">
      <property BackImage="http://127.0.0.1:%d/%s"/>
    </lutree>
  </components>
</plexo>
"""
NOTE_PAGE = """<?xml version="1.0" encoding="utf-8"?>
<plexo xmlns="http://www.example.com/2005/plexos1.5" componentset="unicode" width="300" height="160">
  <components>
    <lutextarea id="txtNote" left="10" top="10" width="200" height="100">
      <property Src="http://127.0.0.1:%d/note.txt" SyncLoad="false"/>
    </lutextarea>
  </components>
  <script>
txtNote.Reset();
  </script>
</plexo>
"""
RED_PNG = open(os.path.join(DATA, "red_square.png"), "rb").read()
picture_asked, never_answered = threading.Event(), threading.Event()


class PictureHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        picture_asked.set()
        if self.path == "/never.png":
            never_answered.wait(300)  # until the test ends: the client stops it first
            return
        time.sleep(1.5)  # the hold: the page has asked and goes on without it meanwhile
        body, kind = (b"@!allow.domains\na late note", "text/plain") \
            if self.path == "/note.txt" else (RED_PNG, "image/png")
        try:
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # a download the page dropped for a later one

    def log_message(self, *args):
        pass


picture_server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PictureHandler)
threading.Thread(target=picture_server.serve_forever, daemon=True).start()
with tempfile.TemporaryDirectory() as out:
    port = picture_server.server_address[1]
    inside = [(x, y) for x in range(30, 190, 20) for y in range(30, 100, 20)]
    page, png = os.path.join(out, "late.pxm"), os.path.join(out, "late.png")
    with open(page, "w") as f:
        f.write(TREE_PAGE % (port, "late.png"))
    code, _, err = run(page, "--size", "300x160", "--png", png)
    check(code == 0 and "plexo-host:" not in err, "the late picture's page exits 0 quietly (" + err + ")")
    check(picture_asked.is_set(), "the tree asked for its picture")
    _, _, pixel = png_pixels(png)
    check(all(pixel(x, y) == (255, 0, 0) for x, y in inside),
          "the tree is tiled with the late picture: " + str(sorted({pixel(x, y) for x, y in inside})))
    # A text area's text from the same server, late too, over the broker (the text must come
    # from the page's own scheme): the value read is the text that arrived.
    note = os.path.join(out, "note.pxm")
    with open(note, "w") as f:
        f.write(NOTE_PAGE % port)
    broker_port = free_port()
    p = subprocess.run([PROGRAM, "http://127.0.0.1:%d/file://%s" % (broker_port, note), "--broker",
                        "--root", out, "--read", "txtNote", "Text"], capture_output=True,
                       text=True, timeout=120, env=dict(os.environ, PLEXO_BROKER_PORT=str(broker_port)))
    check(p.returncode == 0 and 'read txtNote.Text "a late note"' in p.stdout,
          "the value is read after the late text arrived (%s)" % p.stderr)

    with open(page, "w") as f:
        f.write(TREE_PAGE % (port, "never.png"))
    p = subprocess.run([PROGRAM, page, "--size", "300x160", "--png", png], capture_output=True,
                       text=True, timeout=120, env=dict(os.environ, PLEXO_DOWNLOAD_WAIT_MS="500"))
    late = "plexo-host: [http://127.0.0.1:%d/never.png] still downloading after 500 ms " \
           "(setting download_wait_ms)" % port
    check(p.returncode == 0, "a picture that never comes: exit 0 (%s)" % p.stderr)
    check(late + ": the page is shown without it\n" in p.stderr, "the bound is named: " + p.stderr)
    check("Sanitizer" not in p.stderr and "runtime error" not in p.stderr, "a clean exit: " + p.stderr)
    _, _, pixel = png_pixels(png)
    check(all(pixel(x, y) == (255, 255, 255) for x, y in inside), "the tree without its picture")
never_answered.set()
picture_server.shutdown()

# A grid given display PARAMs: the area below its rows takes EmptyAreaColor, the same page
# without that PARAM leaves it the window colour, and every PARAM is taken.
DISPLAY_PAGE = """<?xml version="1.0" encoding="utf-8"?>
<plexo xmlns="http://www.example.com/2005/plexos1.5" componentset="unicode" width="400" height="240">
  <model><ludataset id="dsRows"/></model>
  <components>
    <lugrid id="grdRows" left="10" top="10" width="300" height="150">
      <property DataID="dsRows"/>%s
      <property IndicatorBkColor="#00FF00"/>
      <property FocusRect="false"/>
      <property HeadLeftTopLine="false"/>
      <property SortView="left"/>
      <property SelectionColor="&lt;S&gt;Type='CurRow' BgColor='#0000ff'&lt;/S&gt;"/>
      <property ToolTip="use=true,createtime=500"/>
      <format><column id="ID" title="Code"/><column id="NAME" title="Name" width="120"/></format>
    </lugrid>
  </components>
  <script>dsRows.SetDataHeader("ID:str(4),NAME:str(9)");
dsRows.ImportData("a,Kim");
dsRows.ImportData("b,Lee");
  </script>
</plexo>
"""
with tempfile.TemporaryDirectory() as out:
    shown = {}
    for name, param in (("red", '\n      <property EmptyAreaColor="#FF0000"/>'), ("plain", "")):
        page = os.path.join(out, name + ".pxm")
        with open(page, "w") as f:
            f.write(DISPLAY_PAGE % param)
        png = os.path.join(out, name + ".png")
        code, _, err = run(page, "--size", "400x240", "--png", png)
        check(code == 0, "display page %s exits 0 (%s)" % (name, err))
        check("refused its PARAMs" not in err, "the grid takes every PARAM: " + err)
        shown[name] = png_pixels(png)[2]
    below = [(x, y) for x in (60, 150, 250) for y in (110, 140)]
    check(all(shown["red"](x, y) == (255, 0, 0) for x, y in below),
          "the area below the rows is red: " + str([shown["red"](x, y) for x, y in below]))
    check(all(shown["plain"](x, y) == (255, 255, 255) for x, y in below),
          "without the PARAM it is the window colour")

# A page's load-time GridToHtml writes the multi-row grid as one UTF-16 HTML file: Python's
# own HTML parser reads back the goods, each code cell over both lines of its record.
with tempfile.TemporaryDirectory() as out:
    import html.parser

    class Cells(html.parser.HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.cells, self.open = [], None

        def handle_starttag(self, tag, attrs):
            if tag == "td":
                self.open = [dict(attrs).get("rowspan", "1"), ""]
                self.cells.append(self.open)

        def handle_endtag(self, tag):
            if tag == "td":
                self.open = None

        def handle_data(self, data):
            if self.open is not None:
                self.open[1] += data.strip(" \r\n").replace("\xa0", " ")

    target = os.path.join(out, "goods.html")
    with open(os.path.join(EXAMPLES, "goods.pxm"), encoding="utf-8") as f:
        page = f.read().replace("  </script>", 'grdGoods.GridToHtml("%s", 1);\n  </script>' % target)
    with open(os.path.join(out, "goods_export.pxm"), "w", encoding="utf-8") as f:
        f.write(page)
    code, _, err = run(os.path.join(out, "goods_export.pxm"))
    check(code == 0, "goods_export.pxm exits 0 (" + err + ")")
    raw = open(target, "rb").read() if os.path.exists(target) else b""
    check(raw[:2] == b"\xff\xfe", "the HTML file starts with the UTF-16LE byte-order mark")
    cells = Cells()
    cells.feed(raw[2:].decode("utf-16-le", "replace"))
    texts = [text for _, text in cells.cells]
    for want in ("Code", "Name", "G100", "Copy paper A4", "62,500", "G106", "Scissors", "12"):
        check(want in texts, "the exported file holds " + want)
    codes = [span for span, text in cells.cells if text.startswith("G1")]
    check(codes == ["2"] * 7, "each code cell spans both lines of its record: " + str(codes))

# A multi-row grid whose load-time FitArrange() fits its columns to their texts: the header's
# column borders move (the wide code column narrows, the narrow name column widens); the
# same page without the call keeps the layout's widths.
with tempfile.TemporaryDirectory() as out:
    fitted = os.path.join(DATA, "mgrid_fit.pxm")
    plain = os.path.join(out, "mgrid_plain.pxm")
    with open(fitted, encoding="utf-8") as f:
        page = f.read()
    check("grdFit.FitArrange();\n" in page, "the fitted page calls FitArrange")
    with open(plain, "w", encoding="utf-8") as f:
        f.write(page.replace("grdFit.FitArrange();\n", ""))
    edges = {}
    for name, doc in (("fit", fitted), ("plain", plain)):
        png = os.path.join(out, name + ".png")
        code, _, err = run(doc, "--size", "420x200", "--png", png)
        check(code == 0, name + " page exits 0 (" + err + ")")
        width, height, pixel = png_pixels(png)
        fill = (220, 230, 240)  # the header cells' bgcolor, above their texts at y 13
        edges[name] = [x for x in range(30, 400) if pixel(x, 13) != fill and pixel(x - 1, 13) == fill]
    # Page x 10, the 16-pixel indicator, then 150, 60 and 80 pixels wide.
    check(edges["plain"] == [177, 237, 317], "the layout's widths without the call: " + str(edges["plain"]))
    fit = edges["fit"]
    check(len(fit) == 3 and fit[0] < 60 and fit[1] - fit[0] > 140 and fit[2] - fit[1] < 60,
          "FitArrange narrows the codes and widens the names: " + str(fit))

with tempfile.TemporaryDirectory() as out:
    png, tree = os.path.join(out, "see.png"), os.path.join(out, "see.txt")
    dark_in = lambda pixel, box: any(max(pixel(x, y)) < 100 for x in range(box[0], box[2])
                                     for y in range(box[1], box[3]))
    blue = lambda p: p[2] > 150 and p[0] < 100

    # A combo's list is a window of the desktop: open, it shows over the page below the combo
    # (its third entry, the one chosen, highlighted over the City combo's place).
    code, _, err = run(os.path.join(EXAMPLES, "inputs.pxm"), "--size", "640x400", "--png", png,
                       "--click", "cboArea", "190,10")
    check(code == 0, "inputs.pxm with the area list open exits 0 (" + err + ")")
    width, height, pixel = png_pixels(png)
    check(blue(pixel(150, 75)), "the open list's chosen entry shows: " + str(pixel(150, 75)))
    check(dark_in(pixel, (104, 36, 130, 48)), "the list's first entry shows its text")

    # The menu bar's popup stays open in its own loop: in the picture under File, and closed
    # with Escape once nothing is left to do.
    code, _, err = run(os.path.join(EXAMPLES, "inputs.pxm"), "--size", "640x400", "--png", png,
                       "--tree", tree, "--type", "mnuMain", "{DOWN}")
    check(code == 0, "inputs.pxm with the menu open exits 0 (" + err + ")")
    text = open(tree, encoding="utf-8").read()
    check("menu: shown, closed with Escape" in text, "the open menu is told in the log")
    width, height, pixel = png_pixels(png)
    check(dark_in(pixel, (30, 136, 70, 148)), "the popup's first entry shows over the page")
    check(dark_in(pixel, (30, 154, 70, 166)), "and its second entry below it")

    # A pick in the open menu is logged with its item, and the steps are logged in the order
    # the command line gives them, also those that run inside the menu's loop; the menu opened
    # again is pictured.
    code, _, err = run(os.path.join(EXAMPLES, "inputs.pxm"), "--size", "640x400", "--png", png,
                       "--tree", tree, "--type", "mnuMain", "{DOWN}", "--click", "mnuMain",
                       "30,51", "--type", "mnuMain", "{DOWN}{DOWN}")
    check(code == 0, "inputs.pxm with a pick in the menu exits 0 (" + err + ")")
    steps = [line for line in open(tree, encoding="utf-8").read().splitlines()
             if line.startswith(("type ", "click ", "menu:"))]
    check(steps == ['type mnuMain "{DOWN}"', "click mnuMain 30,51",
                    'menu: picked "Save" (mnuMain row 3)', 'type mnuMain "{DOWN}{DOWN}"',
                    "menu: shown, closed with Escape"], "the menu's steps in order: %s" % steps)
    width, height, pixel = png_pixels(png)
    check(dark_in(pixel, (30, 154, 70, 166)), "the menu opened again shows its second entry")

    # Scroll bars: the multi-row grid's vertical bar shows its arrows; four presses on its
    # down arrow bring the last record (G106) in, and the half-cut G105 line moves up.
    code, _, err = run(os.path.join(EXAMPLES, "goods.pxm"), "--size", "520x520", "--png", png)
    check(code == 0, "goods.pxm exits 0 (" + err + ")")
    width, height, pixel = png_pixels(png)
    check(dark_in(pixel, (472, 40, 486, 48)), "the grid's up arrow is drawn")
    check(dark_in(pixel, (250, 304, 340, 318)), "before scrolling G105's name is cut at the bottom")
    args = ["--click", "grdGoods", "470,290"] * 4
    code, _, err = run(os.path.join(EXAMPLES, "goods.pxm"), "--size", "520x520", "--png", png,
                       *args)
    check(code == 0, "goods.pxm with clicks on the arrow exits 0 (" + err + ")")
    width, height, pixel = png_pixels(png)
    check(not dark_in(pixel, (250, 304, 340, 318)), "scrolled: nothing below the last record")
    check(pixel(35, 278) == (255, 216, 216), "G106 (12 pieces) is the last line: " + str(pixel(35, 278)))

    # Keys follow the focus: the first key typed into a multi-row grid's cell opens its editor,
    # which takes the rest of the text.
    code, _, err = run(os.path.join(DATA, "mgrid_edit.pxm"), "--size", "400x200", "--png", png,
                       "--click", "grdItems", "100,33", "--type", "grdItems",
                       "Paper A3 wide{ENTER}")
    check(code == 0, "mgrid_edit.pxm exits 0 (" + err + ")")
    width, height, pixel = png_pixels(png)
    check(dark_in(pixel, (90, 38, 140, 52)), "the whole text is in the cell, not its first letter")

    # Tab and Shift+Tab walk the page's fields in page order, over the button between them.
    code, _, err = run(os.path.join(DATA, "tab_fields.pxm"), "--tree", tree, "--type", "txtFirst",
                       "AB{TAB}{TAB}12", "--type", "txtLast", "{SHIFT+TAB}{SHIFT+TAB}Z",
                       "--read", "txtFirst", "value", "--read", "txtLast", "value")
    check(code == 0, "tab_fields.pxm exits 0 (" + err + ")")
    text = open(tree, encoding="utf-8").read()
    for line in ['read txtFirst.value "ABZ"', 'read txtLast.value "12"']:
        check(line in text, "tab_fields: the log holds " + line)

    # The root frame's document completes once, and its OnDoc "end" is logged once, on every
    # run: also when the host's page holds the runtime control before many other controls, so
    # that the frame's download has long ended when the host's page completes.
    runtime = "1C18220D-EC23-48C8-B35E-857ADE9D1465"
    mask_edit = "D7779973-9954-464E-9708-DA774CA50E13"
    page = os.path.join(out, "crowded.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write('<html><body><object id="Runtime" classid="clsid:%s" width="400" height="300">'
                '<param name="src" value="file://%s"></object>\n'
                % (runtime, os.path.abspath(os.path.join(EXAMPLES, "controls.pxm"))))
        for i in range(1500):
            f.write('<object id="m%d" classid="clsid:%s" width="60" height="20"></object>\n'
                    % (i, mask_edit))
        f.write("</body></html>\n")
    for attempt in range(2):
        code, _, err = run(page, "--tree", tree)
        check(code == 0, "crowded.html exits 0 (" + err + ")")
        events = [line for line in open(tree, encoding="utf-8").read().splitlines()
                  if line.startswith("event OnDoc")]
        check(events == ["event OnDoc 'No name' 'end'"],
              "run %d: the root frame's OnDoc 'end' once: %s" % (attempt + 1, events))


sys.exit(1 if failures else 0)
