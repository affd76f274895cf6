#!/usr/bin/env python3
"""plexo-report from the command line: a definition over dataset XML files dumped as its item,
band and region lines, expressions evaluated at a row with their types, the page starts of a
layout, pages drawn as pictures (compared with a golden one through an independent PNG reader),
the report printed as a PDF job (read back by pdfinfo and poppler's rasteriser), the pages
saved as BMP and JPEG files (read back by struct and djpeg), the RTF document (its pictures
rendered by wmf2svg), and report
errors on standard error with exit status 1."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import png

PROGRAM = sys.argv[1]
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def run(*args, cwd=None):
    p = subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=120, cwd=cwd)
    return p.returncode, p.stdout, p.stderr


def definition(text):
    f = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8")
    f.write(text)
    f.close()
    return f.name


sales = "detail=" + os.path.join(DATA, "sales.xml")
small = definition(
    "<B>id=title, left=0, top=0, right=1900, bottom=120 <T>left=100, top=20, right=1800, "
    "bottom=100, id='Monthly sales', size=14</T></B>\n"
    "<B>id=default, right=1900, bottom=60 <C>left=100, right=900, bottom=60, id=item</C></B>\n")
code, out, err = run(small, "--data", sales, "--set", "DetailDataID=detail", "--dump")
check(code == 0, "dump exits 0: " + err)
check(out.splitlines() == [
    'item 0 kind 1 type 1 rect 0,0,1900,-120 id ""',
    'item 1 kind 0 type 12 rect 100,-20,1800,-100 id "Monthly sales"',
    'item 2 kind 1 type 5 rect 0,0,1900,-60 id "default"',
    'item 3 kind 0 type 11 rect 100,0,900,-60 id "item"',
    'band 0 title items 0-2 size 1900x-120 id ""',
    'band 1 default items 2-4 size 1900x-60 id "default"',
], "dump lines: " + out)

def report_error(err, path, code):
    # A report error names the program and the definition, then the report's own message.
    return err.startswith("plexo-report: [%s] [REPT-%d] " % (path, code))


bad = definition("<B>id=title</B><Tx>")
code, out, err = run(bad, "--data", sales, "--set", "DetailDataID=detail", "--dump")
check(code == 1 and report_error(err, bad, 50034) and "<Tx>" in err and out == "",
      "an unknown tag: " + err)
code, out, err = run(small, "--dump")
check(code == 1 and err.startswith("plexo-report: [%s] the report names no data source: give "
                                   "--set DetailDataID=ID\n" % small) and "REPT-" not in err,
      "no dataset: " + err)

for expr, row, shown in [("2 + 3 * 4", None, "14 I4"), ("amount * 2", "2", "8 R8"),
                         ("item & '!'", "3", "pad! BSTR"), ("nothing", None, "EMPTY"),
                         ("(2 + 3) * 4", None, "20 I4"), ("sum(qty)", "1", "6 I4")]:
    args = ["--data", sales, "--set", "DetailDataID=detail", "--eval", expr]
    if row:
        args += ["--row", row]
    code, out, err = run(*args)
    check(code == 0 and out.strip() == shown, "eval %s: %r %s" % (expr, out, err))
# An expression that does not compile is an error that names it (the report shows "Error").
code, out, err = run("--data", sales, "--set", "DetailDataID=detail", "--eval", "sum(amount")
check(code == 1 and out == "" and err.startswith(
    'plexo-report: --eval: the expression "sum(amount" does not compile\n'),
      "eval sum(amount: %r %s" % (out, err))

rows = definition("<B>id=header, bottom=100</B><B>id=default, right=2000, bottom=100</B>")
code, out, err = run(rows, "--data", sales, "--set", "DetailDataID=detail", "--set", "RecCount=2",
                     "--pages")
check(code == 0 and out.splitlines() == ["1 1 0 0", "2 3 4 0"], "pages: %r %s" % (out, err))
code, out, err = run(rows, "--data", sales, "--set", "DetailDataID=detail", "--set", "RecCount=2",
                     "--total")
check(code == 0 and out == "2\n", "total: %r %s" % (out, err))
tall = definition("<B>id=default, bottom=3000</B>")
code, out, err = run(tall, "--data", sales, "--set", "DetailDataID=detail", "--pages")
check(code == 1 and report_error(err, tall, 50057), "a band taller than any page: " + err)

code, out, err = run("--dump")
check(code == 2 and "usage:" in err, "a wrong command line")


def pixels(path):
    width, height, rows, _ = png.Reader(filename=path).asRGBA8()
    return width, height, [bytes(r) for r in rows]


def differing_share(actual, golden):
    """The share of pixels that differ by more than 48 in a colour channel."""
    aw, ah, a = pixels(actual)
    gw, gh, g = pixels(golden)
    if (aw, ah) != (gw, gh):
        return 1.0
    differing = 0
    for ra, rg in zip(a, g):
        if ra == rg:
            continue
        for x in range(0, 4 * aw, 4):
            if max(abs(ra[x + c] - rg[x + c]) for c in range(3)) > 48:
                differing += 1
    return differing / (aw * ah)


# A report with two regions side by side (one with a cross-tab over three months), a picture
# (a file beside it, fetched before the pages are drawn), a footer with page markers and a
# text background, drawn at 96 dpi: an A4 portrait page is 794 x 1123
# pixels. The first page matches its golden picture when at most 1% of its pixels differ by
# more than 48 in a channel (font rasterising may differ slightly between machines).
EXAMPLES = os.path.join(os.path.dirname(DATA), "..", "..", "..", "examples", "report")
pictures = tempfile.mkdtemp()
code, out, err = run(os.path.join(EXAMPLES, "quarter.rep"),
                     "--data", "months=" + os.path.join(EXAMPLES, "months.xml"),
                     "--data", "items=" + os.path.join(EXAMPLES, "items.xml"),
                     "--set", "DetailDataID=months", "--set", "Landscape=false",
                     "--set", "Background=Type=T, Src=DRAFT, FontSize=60, Color=#E8E8E8",
                     "--png", os.path.join(pictures, "pages"), cwd=EXAMPLES)
names = sorted(os.listdir(os.path.join(pictures, "pages"))) if code == 0 else []
check(code == 0 and names == ["page-1.png", "page-2.png"], "pictures: %r %s" % (names, err))
if names:
    first = os.path.join(pictures, "pages", "page-1.png")
    check(pixels(first)[:2] == (794, 1123), "an A4 page at 96 dpi")
    share = differing_share(first, os.path.join(DATA, "quarter_page1.png"))
    check(share <= 0.01, "page 1 against its golden: %.4f of the pixels differ" % share)
# A picture folder that is a file is refused with its reason.
not_folder = definition("x")
code, out, err = run(os.path.join(EXAMPLES, "quarter.rep"),
                     "--data", "months=" + os.path.join(EXAMPLES, "months.xml"),
                     "--data", "items=" + os.path.join(EXAMPLES, "items.xml"),
                     "--set", "DetailDataID=months", "--png", not_folder)
check(code == 1 and "is not a folder" in err, "a file as the picture folder: " + err)


def block_share(actual, golden, n=4):
    """The share of n x n blocks whose mean grey differs by more than 32: a comparison that
    forgives the edges of glyphs rasterised at another resolution."""
    def blocks(path):
        width, height, rows, _ = png.Reader(filename=path).asRGBA8()
        rows = [bytes(r) for r in rows]
        span = 4 * n  # bytes of n RGBA pixels; their alpha is 255 in both pictures
        out = []
        for by in range(0, height - n + 1, n):
            sums = [0] * (width // n)
            for r in rows[by:by + n]:
                for bx in range(width // n):
                    sums[bx] += sum(r[bx * span:(bx + 1) * span]) - 255 * n
            out.append([v / (3 * n * n) for v in sums])
        return out
    a, g = blocks(actual), blocks(golden)
    if len(a) != len(g) or len(a[0]) != len(g[0]):
        return 1.0
    differing = sum(1 for ra, rg in zip(a, g) for x, y in zip(ra, rg) if abs(x - y) > 32)
    return differing / (len(a) * len(a[0]))


# The same report printed with NumberOfCopy 2 on the default printer (a 96 dpi one, to keep
# the test short): a PDF of 2 x 2 pages in collated order (1, 2, 1, 2). Its first page,
# rasterised by poppler at 96 dpi, matches the --png picture (glyphs drawn at another
# resolution differ at their edges, so the comparison is by 4 x 4 blocks, at most 2%
# differing; the second page differs by far more).
printed = os.path.join(pictures, "job.pdf")
job = subprocess.run([PROGRAM, os.path.join(EXAMPLES, "quarter.rep"),
                      "--data", "months=" + os.path.join(EXAMPLES, "months.xml"),
                      "--data", "items=" + os.path.join(EXAMPLES, "items.xml"),
                      "--set", "DetailDataID=months", "--set", "Landscape=false",
                      "--set", "NumberOfCopy=2",
                      "--set", "Background=Type=T, Src=DRAFT, FontSize=60, Color=#E8E8E8",
                      "--pdf", printed], capture_output=True, text=True, timeout=120,
                     env=dict(os.environ, PLEXO_PRINTERS="PDF:96:9:0"), cwd=EXAMPLES)
check(job.returncode == 0, "--pdf exits 0: " + job.stderr)
info = subprocess.run(["pdfinfo", printed], capture_output=True, text=True).stdout
check("Pages:           4" in info and "(A4)" in info, "four A4 pages: " + info)
subprocess.run(["pdftoppm", "-r", "96", "-png", printed, os.path.join(pictures, "p")], check=True)
pages = [open(os.path.join(pictures, "p-%d.png" % i), "rb").read() for i in range(1, 5)]
check(pages[0] == pages[2] and pages[1] == pages[3] and pages[0] != pages[1],
      "copies in collated order")
# The pages hold their text as text: pdftotext reads each page's footer, in collated order.
text = subprocess.run(["pdftotext", "-layout", printed, "-"], capture_output=True,
                      text=True).stdout.split("\f")
footers = [next((f for f in ("Page 1 of 2", "Page 2 of 2") if f in page), "") for page in text[:4]]
check(footers == ["Page 1 of 2", "Page 2 of 2"] * 2, "page texts in collated order: %r" % footers)
share = block_share(os.path.join(pictures, "p-1.png"), os.path.join(DATA, "quarter_page1.png"))
check(share <= 0.02, "printed page 1 against the picture: %.4f of the blocks differ" % share)
share = block_share(os.path.join(pictures, "p-2.png"), os.path.join(DATA, "quarter_page1.png"))
check(share > 0.02, "printed page 2 is another page: %.4f" % share)
shutil.rmtree(pictures)
os.unlink(not_folder)

def bmp_pixels(path):
    """The BMP read with struct: its header fields and every fifth row as RGBA, top row
    first (the others empty)."""
    data = open(path, "rb").read()
    magic, size, _, _, off = struct.unpack_from("<2sIHHI", data, 0)
    hsize, width, height, planes, bits, compression, image = struct.unpack_from(
        "<IiiHHII", data, 14)
    stride = ((width * bits + 31) // 32) * 4
    table = [struct.unpack_from("<BBBB", data, 54 + 4 * i) for i in range((off - 54) // 4)]
    out_rows = []
    for y in range(height):
        if y % 5:
            out_rows.append(b"")  # only every fifth row is compared
            continue
        row = data[off + (height - 1 - y) * stride:off + (height - y) * stride]
        out = bytearray()
        for x in range(width):
            if bits == 24:
                b, g, r = row[3 * x:3 * x + 3]
            elif bits == 16:
                v = row[2 * x] | row[2 * x + 1] << 8
                r, g, b = ((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3
            else:
                i = row[x] if bits == 8 else (row[x // 8] >> (7 - x % 8)) & 1
                b, g, r, _ = table[i]
            out += bytes((r, g, b, 255))
        out_rows.append(bytes(out))
    return (magic, size, off, hsize, width, height, planes, bits, compression, image,
            len(data)), out_rows


def share_of(page_rows, golden_rows, width, limit):
    """The share of pixels (of every fifth row) that differ by more than limit."""
    differing = 0
    sampled = list(zip(page_rows, golden_rows))[::5]
    for ra, rg in sampled:
        for x in range(0, 4 * width, 4):
            if max(abs(ra[x + c] - rg[x + c]) for c in range(3)) > limit:
                differing += 1
    return differing / (width * len(sampled))


# --save: the same report saved as picture files, read back by struct (BMP) and djpeg
# (JPEG). Each BMP has the sizes and offsets of its depth; at 24 bits its pixels are the
# --png page's; at 8, 16 and 1 bits they are close to them (the fixed palette, 5 bits a
# channel, black and white).
saved = tempfile.mkdtemp()
golden_w, golden_h, golden_rows, _ = png.Reader(
    filename=os.path.join(DATA, "quarter_page1.png")).asRGBA8()
golden_rows = [bytes(r) for r in golden_rows]


def save(env):
    return run(os.path.join(EXAMPLES, "quarter.rep"),
               "--data", "months=" + os.path.join(EXAMPLES, "months.xml"),
               "--data", "items=" + os.path.join(EXAMPLES, "items.xml"),
               "--set", "DetailDataID=months", "--set", "Landscape=false",
               "--set", "Background=Type=T, Src=DRAFT, FontSize=60, Color=#E8E8E8",
               "--save", env, cwd=EXAMPLES)


for bits, off, limit, most in [(24, 54, 48, 0.01), (16, 54, 48, 0.01), (8, 1078, 96, 0.05),
                               (1, 62, 128, 0.05)]:
    folder = os.path.join(saved, "b%d" % bits)
    os.mkdir(folder)  # a name from script goes only into a folder that exists
    code, out, err = save("filename=%s/rep.bmp;filetype=bmp;bpp=%d" % (folder, bits))
    files = out.split()
    check(code == 0 and [os.path.basename(f) for f in files] == ["rep_1.bmp", "rep_2.bmp"],
          "--save %d bits: %r %s" % (bits, out, err))
    if code != 0:
        continue
    header, page_rows = bmp_pixels(files[0])
    stride = ((794 * bits + 31) // 32) * 4
    check(header == (b"BM", 14 + 40 + (off - 54) + stride * 1123, off, 40, 794, 1123, 1, bits,
                     0, stride * 1123, off + stride * 1123), "BMP header %d: %r" % (bits, header))
    share = share_of(page_rows, golden_rows, 794, limit)
    check(share <= most, "BMP %d bits against the picture: %.4f differ" % (bits, share))

# JPEG: two pages stacked in one file at the predefined size, decoded by djpeg.
code, out, err = save("filename=%s/all.jpg;quality=150;ppf=0;sizetype=predefine" % saved)
check(code == 0 and out.split() == [os.path.join(saved, "all.jpg")], "--save jpeg: " + err)
decoded = subprocess.run(["djpeg", "-pnm", os.path.join(saved, "all.jpg")], capture_output=True)
check(decoded.returncode == 0 and decoded.stdout.split(b"\n")[1] == b"672 1900",
      "djpeg reads 672 x 1900: %r" % decoded.stdout[:20])
# The quality asked for is the quality written: djpeg's listing of the quantisation tables
# is the standard luminance and chrominance tables scaled for it (80 unless given).
STANDARD_TABLES = [
    [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
     14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
     18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99],
    [17, 18, 24, 47] + [99] * 4 + [18, 21, 26, 66] + [99] * 4 + [24, 26, 56] + [99] * 5 +
    [47, 66] + [99] * 38]


def scaled_tables(quality):
    scale = 5000 // quality if quality < 50 else 200 - 2 * quality
    return [[min(max((q * scale + 50) // 100, 1), 255) for q in table]
            for table in STANDARD_TABLES]


def djpeg_tables(path):
    listing = subprocess.run(["djpeg", "-verbose", "-verbose", "-outfile", os.devnull, path],
                             capture_output=True, text=True).stderr.splitlines()
    tables = {}
    for i, line in enumerate(listing):
        found = re.match(r"\s*Define Quantization Table (\d+)", line)
        if found:
            tables[int(found.group(1))] = [int(v) for row in listing[i + 1:i + 9]
                                           for v in row.split()]
    return [tables.get(0), tables.get(1)]


for quality, env in [(80, ""), (35, ";quality=35")]:
    name = os.path.join(saved, "q%d.jpg" % quality)
    code, out, err = save("filename=%s;ppf=0%s" % (name, env))
    check(code == 0 and djpeg_tables(name) == scaled_tables(quality),
          "JPEG quality %d: %s %r" % (quality, err, djpeg_tables(name) if code == 0 else None))
# A name script gives for a folder that does not exist saves nothing and says so.
code, out, err = save("filename=%s/none/rep.jpg" % saved)
check(code == 1 and "nothing was saved: the folder " in err and not os.path.exists(
    os.path.join(saved, "none")), "a missing folder: " + err)


# --rtf: the report as an RTF document of one picture a page; each picture's hexadecimal
# metafile, decoded and rendered by libwmf's wmf2svg, shows the page's texts.
code, out, err = run(os.path.join(EXAMPLES, "quarter.rep"),
                                "--data", "months=" + os.path.join(EXAMPLES, "months.xml"),
                                "--data", "items=" + os.path.join(EXAMPLES, "items.xml"),
                                "--set", "DetailDataID=months", "--set", "Landscape=false",
                                "--rtf", os.path.join(saved, "report.rtf"), cwd=EXAMPLES)
check(code == 0, "--rtf: " + err)
document = open(os.path.join(saved, "report.rtf"), "rb").read() if code == 0 else b""
check(document.startswith(b"{\\rtf1\\ansi\\ansicpg949") and document.endswith(b"\\par\r\n\r\n}"),
      "the RTF framing")
pictures_hex = re.findall(rb"\\pichgoal16154\r\n(.*?)\r\n\}\\par\r\n", document, re.S)
check(len(pictures_hex) == 2, "two pictures: %d" % len(pictures_hex))
for number, (hex_text, texts) in enumerate(zip(pictures_hex, [["Quarterly report", "Page 1 of 2",
                                                              "Sales by month (1/1)"],
                                                             ["Items sold (2/2)", "Page 2 of 2"]])):
    wmf = os.path.join(saved, "page%d.wmf" % number)
    open(wmf, "wb").write(bytes.fromhex(hex_text.replace(b"\r\n", b"").decode()))
    svg = os.path.join(saved, "page%d.svg" % number)
    rendered = subprocess.run(["wmf2svg", "-o", svg, wmf], capture_output=True, text=True)
    shown = open(svg, encoding="utf-8", errors="replace").read() if rendered.returncode == 0 else ""
    for text in texts:
        check(">" + text + "<" in shown, "wmf2svg page %d shows %r: %s" % (number + 1, text,
                                                                       rendered.stderr))
# --preview: the preview dialog's picture at page 2 and 50%: the dialog's window with its
# toolbar and the page, written once the dialog is idle.
preview_png = os.path.join(saved, "preview.png")
code, out, err = run(os.path.join(EXAMPLES, "quarter.rep"),
                     "--data", "months=" + os.path.join(EXAMPLES, "months.xml"),
                     "--data", "items=" + os.path.join(EXAMPLES, "items.xml"),
                     "--set", "DetailDataID=months", "--set", "Landscape=false",
                     "--preview", preview_png, "--page", "2", "--zoom", "50", cwd=EXAMPLES)
check(code == 0 and os.path.exists(preview_png), "--preview: " + err)
if code == 0:
    width, height, preview_rows, _ = png.Reader(filename=preview_png).asRGBA8()
    # The page's white sheet on the view's grey ground, below the toolbar.
    row = bytes(list(preview_rows)[height // 2])
    greys = sum(1 for x in range(0, 4 * width, 4) if row[x:x + 3] == bytes((192, 192, 192)))
    whites = sum(1 for x in range(0, 4 * width, 4) if row[x:x + 3] == bytes((255, 255, 255)))
    check(width > 300 and height > 300 and greys > 20 and whites > 100,
          "the preview picture: %dx%d, %d grey and %d white in its middle row" % (
              width, height, greys, whites))
shutil.rmtree(saved)

for path in (small, bad, rows, tall):
    os.unlink(path)
sys.exit(1 if failures else 0)
