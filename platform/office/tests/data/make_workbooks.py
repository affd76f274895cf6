#!/usr/bin/python3
"""Makes the workbook and container fixtures of the formats tests.

  make_workbooks.py OUTDIR            the small committed fixtures
  make_workbooks.py --difat OUTDIR    a container over 7 MB (FAT past the header's DIFAT)
  make_workbooks.py --sst OUTDIR      a workbook whose SST spans many CONTINUE records
                                      (both large, made at test time)
  make_workbooks.py --bench OUTFILE [ROWS]  the benchmark's workbook: ROWS rows (500000)
                                      over sheets of 62500 rows, seven columns

Workbooks are written by xlwt; containers by the small writer below, which follows the
version-3 layout (512-byte sectors, 64-byte mini sectors, cutoff 4096) and can scatter the
sectors of every chain so that no chain is contiguous. Every stream of a container holds the
pattern byte i = (i * 7 + size) & 0xFF, which the tests check.
"""
import os
import struct
import sys

import xlwt

FREE, END, FATSECT, DIFSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC, 0xFFFFFFFF


def pattern(size):
    return bytes((i * 7 + size) & 0xFF for i in range(size))


def build_cfb(streams, scatter=False, unused_entries=0):
    """streams: list of (path, bytes), path components joined by '/'; storages are implied.
    unused_entries: empty-name entries placed before the streams' entries."""
    # Directory entries: 0 root, then unused ones, then storages and streams in order given.
    entries = [{"name": "Root Entry", "type": 5, "children": [], "data": b""}]
    entries += [None] * unused_entries
    index = {(): 0}
    for path, data in streams:
        parts = tuple(path.split("/"))
        for k in range(1, len(parts)):
            if parts[:k] not in index:
                index[parts[:k]] = len(entries)
                entries[index[parts[:k - 1]]]["children"].append(len(entries))
                entries.append({"name": parts[k - 1], "type": 1, "children": [], "data": b""})
        entries[index[parts[:-1]]]["children"].append(len(entries))
        entries.append({"name": parts[-1], "type": 2, "children": [], "data": data})

    # The mini stream: small streams in 64-byte mini sectors.
    mini_fat, mini = [], bytearray()
    for e in entries:
        if e and e["type"] == 2 and len(e["data"]) < 4096:
            n = (len(e["data"]) + 63) // 64
            if n == 0:
                e["start"] = END
                continue
            first = len(mini_fat)
            order = list(range(first, first + n))
            if scatter:
                order.reverse()
            for k, m in enumerate(order):
                mini_fat.extend([FREE] * (m + 1 - len(mini_fat)))
            for k, m in enumerate(order):
                mini_fat[m] = order[k + 1] if k + 1 < n else END
            mini.extend(b"\0" * (64 * (first + n) - len(mini)))
            for k, m in enumerate(order):
                chunk = e["data"][64 * k:64 * (k + 1)]
                mini[64 * m:64 * m + len(chunk)] = chunk
            e["start"] = order[0]
    entries[0]["data"] = bytes(mini)
    for e in entries:  # siblings hang as a right-linked list from the first child
        kids = e["children"] if e else []
        for a, c in zip(kids, kids[1:]):
            entries[a]["right"] = c

    # Sector payloads in chain order, laid out after the FAT and DIFAT sectors.
    chains = []  # (owner, list of 512-byte payloads)

    def sectors_of(data):
        return [data[i:i + 512].ljust(512, b"\0") for i in range(0, len(data), 512)]

    dir_bytes = bytearray()
    for e in entries:
        dir_bytes += dir_entry(e)
    while len(dir_bytes) % 512:
        dir_bytes += dir_entry(None)
    chains.append(("dir", sectors_of(bytes(dir_bytes))))
    mf = b"".join(struct.pack("<I", v) for v in mini_fat)
    chains.append(("minifat", sectors_of(mf)))
    chains.append((0, sectors_of(entries[0]["data"])))
    for i, e in enumerate(entries):
        if e and e["type"] == 2 and len(e["data"]) >= 4096:
            chains.append((i, sectors_of(e["data"])))
    payload = sum(len(c) for _, c in chains)
    nfat = ndif = 0
    while True:
        need_fat = (payload + nfat + ndif + 127) // 128
        need_dif = max(0, (need_fat - 109 + 126) // 127)
        if (need_fat, need_dif) == (nfat, ndif):
            break
        nfat, ndif = need_fat, need_dif
    base = nfat + ndif
    slots = list(range(base, base + payload))
    if scatter:  # a fixed interleave: even slots first, then odd ones
        slots = slots[0::2] + slots[1::2]
    fat = [FREE] * (128 * nfat)
    for k in range(nfat):
        fat[k] = FATSECT
    for k in range(ndif):
        fat[nfat + k] = DIFSECT
    body = {}
    starts = {}
    at = 0
    for owner, secs in chains:
        mine = slots[at:at + len(secs)]
        at += len(secs)
        for k, s in enumerate(mine):
            fat[s] = mine[k + 1] if k + 1 < len(mine) else END
            body[s] = secs[k]
        starts[owner] = mine[0] if mine else END
    # Patch the starting sectors into the directory now that they are known.
    for i, e in enumerate(entries):
        if e is None:
            continue
        if i == 0 or (e["type"] == 2 and len(e["data"]) >= 4096):
            e["start"] = starts.get(i, END)
    dir_bytes = bytearray()
    for e in entries:
        dir_bytes += dir_entry(e)
    while len(dir_bytes) % 512:
        dir_bytes += dir_entry(None)
    s = starts["dir"]  # rewrite the directory sectors along their chain
    k = 0
    while s != END:
        body[s] = bytes(dir_bytes[512 * k:512 * (k + 1)])
        s = fat[s]
        k += 1

    fat_bytes = b"".join(struct.pack("<I", v) for v in fat)
    for k in range(nfat):
        body[k] = fat_bytes[512 * k:512 * (k + 1)]
    fat_list = list(range(nfat))
    for k in range(ndif):
        ids = fat_list[109 + 127 * k:109 + 127 * (k + 1)]
        ids += [FREE] * (127 - len(ids))
        nxt = nfat + k + 1 if k + 1 < ndif else END
        body[nfat + k] = b"".join(struct.pack("<I", v) for v in ids + [nxt])
    header = bytearray(512)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<I", header, 44, nfat)
    struct.pack_into("<I", header, 48, starts["dir"])
    struct.pack_into("<I", header, 56, 4096)
    struct.pack_into("<I", header, 60, starts["minifat"])
    struct.pack_into("<I", header, 64, len(chains[1][1]))
    struct.pack_into("<I", header, 68, nfat if ndif else END)
    struct.pack_into("<I", header, 72, ndif)
    for k in range(109):
        struct.pack_into("<I", header, 76 + 4 * k, k if k < nfat else FREE)
    out = bytearray(header)
    for s in range(base + payload):
        out += body[s]
    return bytes(out)


def dir_entry(e):
    b = bytearray(128)
    if e is None:
        struct.pack_into("<III", b, 68, NOSTREAM, NOSTREAM, NOSTREAM)
        return bytes(b)
    name = e["name"].encode("utf-16-le")
    b[0:len(name)] = name
    struct.pack_into("<HBB", b, 64, len(name) + 2, e["type"], 1)
    # Children hang as a right-linked list from the first one.
    kids = e["children"]
    child = kids[0] if kids else NOSTREAM
    struct.pack_into("<III", b, 68, NOSTREAM, e.get("right", NOSTREAM), child)
    struct.pack_into("<II", b, 116, e.get("start", END), len(e["data"]))
    return bytes(b)


def make_containers(out):
    def write(name, streams, **kw):
        with open(os.path.join(out, name), "wb") as f:
            f.write(build_cfb(streams, **kw))

    # Streams either side of the cutoff, a nested storage, names that differ in case, and two
    # entries of the same name (the lower entry number is found); chains scattered.
    write("container_streams.cfb", [
        ("Big", pattern(4096)),
        ("Small", pattern(4095)),
        ("Tiny", pattern(1)),
        ("Empty", b""),
        ("Store/Inner", pattern(700)),
        ("Store/Deep/Leaf", pattern(5000)),
        ("Twin", pattern(100)),
        ("Twin", pattern(200)),
        ("case", pattern(10)),
    ], scatter=True, unused_entries=2)
    # Enough small streams for a mini FAT of several sectors and a mini stream of many.
    write("container_mini.cfb", [("S%03d" % i, pattern(3000 + i)) for i in range(4)],
          scatter=True)


def make_books(out):
    style_date = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Sheet1")
    ws.write(0, 0, 5)              # RK integer
    ws.write(0, 1, 12.34)          # RK x 100
    ws.write(0, 2, 1.5)            # RK float
    ws.write(0, 3, 3.14159265358979)  # NUMBER
    ws.write(0, 4, -7)
    ws.write(0, 5, 1e300)
    ws.write(1, 0, "abc")          # narrow text
    ws.write(1, 1, "\uac00\ub098\ub2e4")  # Hangul, wide
    ws.write(1, 2, "caf\u00e9")    # Latin-1, narrow
    ws.write(2, 0, True)
    ws.write(2, 1, False)
    ws.row(2).set_cell_error(2, "#DIV/0!")
    ws.write(2, 3, 45000.0, style_date)
    ws.row(3).set_cell_mulblanks(0, 4, xlwt.easyxf("pattern: pattern solid;"))
    for c in range(6):             # adjacent RKs become one MULRK
        ws.write(4, c, c * 10)
    ws.write(4, 6, "shared")
    ws.write(5, 6, "shared")
    ws.write(65535, 255, "corner")
    wb.add_sheet("\uc2dc\ud2b8")    # stored wide
    wb.get_sheet(1).write(0, 0, "hangul sheet")
    wb.get_sheet(1).write(3, 2, 42)
    wb.add_sheet("Empty")
    wb.save(os.path.join(out, "book_cells.xls"))


# Rows for the dataset's imports: texts, numbers, a date (column 3, set apart), clean-up cases;
# make_xlsx.py writes the same rows into the .xlsx twin.
IMPORT_ROWS = [
    ["abc", 42.0, 3.5, None, "line1\nline2", "1,234.50", 12345.678, 123.456, 12.3, True],
    ["  lead", 3000000000.0, 1e12, None, "\uac00", "-7", "x", 1.5, "", False],
    ["last", 1, 2, None, "", "", "", "", "", None],
]


def make_import(out):
    # The import rows, a gap of three empty rows, and a second sheet whose name is a number.
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Data")
    for r, values in enumerate(IMPORT_ROWS):
        for c, v in enumerate(values):
            if v is not None:
                ws.write(r, c, v)
    ws.write(0, 3, 45356.0, date)  # 5 March 2024
    ws.write(1, 3, 45357.0, date)
    ws.write(6, 0, "after the gap")
    wb.add_sheet("2").write(0, 0, "the sheet named 2")
    wb.add_sheet("Third").write(0, 0, "third")
    wb.save(os.path.join(out, "book_import.xls"))


def make_bench(path, rows):
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    wb = xlwt.Workbook(encoding="utf-8")
    per_sheet = 62500
    for first in range(0, rows, per_sheet):
        ws = wb.add_sheet("S%d" % (first // per_sheet))
        for r in range(min(per_sheet, rows - first)):
            i = first + r
            ws.write(r, 0, "C%07d" % i)
            ws.write(r, 1, "Customer name %d" % (i % 977))
            ws.write(r, 2, i % 1000)
            ws.write(r, 3, 12.25 + i % 100 + i / 1e6)
            ws.write(r, 4, 45000 + i % 365, date)
            ws.write(r, 5, i % 2 == 0)
            ws.write(r, 6, "A memo of moderate length for the row %d" % (i % 50))
        ws.flush_row_data()
    tmp = path + ".tmp"
    wb.save(tmp)
    os.replace(tmp, path)


def make_difat(out):
    # More than 109 FAT sectors: over 109 * 128 * 512 bytes.
    with open(os.path.join(out, "container_difat.cfb"), "wb") as f:
        f.write(build_cfb([("Huge", pattern(7_400_000)), ("After", pattern(5000))]))


def make_sst(out):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Strings")
    for r in range(3000):
        text = ("row %d " % r) * (1 + r % 7)
        if r % 5 == 0:
            text += "\ud55c\uae00"
        ws.write(r, 0, text)
        if r % 9 == 0:
            ws.write_rich_text(r, 1, [("rich ", xlwt.Font()), ("part %d" % r, xlwt.Font())])
        ws.write(r, 2, r * 1.25)
    wb.save(os.path.join(out, "book_sst_continue.xls"))


if __name__ == "__main__":
    if sys.argv[1] == "--difat":
        make_difat(sys.argv[2])
    elif sys.argv[1] == "--bench":
        make_bench(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 500000)
    elif sys.argv[1] == "--sst":
        make_sst(sys.argv[2])
    else:
        make_containers(sys.argv[1])
        make_books(sys.argv[1])
        make_import(sys.argv[1])
