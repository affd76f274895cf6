// Blits between device contexts: the DC layer maps both rectangles to surface pixels, logs
// the call and hands the work to the raster backend.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/raster.h"

using namespace plat::gdi::detail;

namespace {

std::string Int(long v) { return std::to_string(v); }

std::string Hex(DWORD v) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%08X", v);
  return text;
}

// Whether a ternary operation reads the source (its truth table differs when S flips).
bool UsesSource(DWORD rop) {
  DWORD table = (rop >> 16) & 0xFF;
  return ((table >> 2) & 0x33) != (table & 0x33);
}

// A logical rectangle x, y, w, h in surface pixels, keeping a mirrored extent's direction.
RECT Area(const DeviceContext& dc, int x, int y, int w, int h) {
  PointD a = ToSurface(dc, x, y);
  PointD b = ToSurface(dc, x + w, y + h);
  return {static_cast<LONG>(std::lround(a.x)), static_cast<LONG>(std::lround(a.y)),
          static_cast<LONG>(std::lround(b.x)), static_cast<LONG>(std::lround(b.y))};
}

struct Pair {
  DeviceContext* dest = nullptr;
  DeviceContext* source = nullptr;
};

Pair Resolve(HDC dest, HDC source, bool need_source) {
  Pair pair{FindDc(dest), source ? FindDc(source) : nullptr};
  if (need_source && !pair.source) pair.dest = nullptr;
  return pair;
}

// The source DC's name in the destination's log (a DC of another recording by number).
std::string SourceName(const Pair& p) {
  return p.source->recording == p.dest->recording ? LogDc(*p.source) : "dc?" + Int(p.source->id);
}

void Begin(Pair& p) {
  p.dest->SyncIn();
  if (p.source && p.source->target) p.source->target->SyncIn();
}

// A metafile keeps the source's pixels as a DIB stretched into the destination.
void RecordBlit(Pair& p, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
  p.source->target->SyncIn();
  const RECT s = Area(*p.source, sx, sy, sw, sh);
  const Bitmap& b = *p.source->target;
  const int left = std::clamp<int>(std::min(s.left, s.right), 0, b.width);
  const int right = std::clamp<int>(std::max(s.left, s.right), 0, b.width);
  const int top = std::clamp<int>(std::min(s.top, s.bottom), 0, b.height);
  const int bottom = std::clamp<int>(std::max(s.top, s.bottom), 0, b.height);
  if (right <= left || bottom <= top) return;
  std::vector<uint32_t> rgb;
  rgb.reserve(static_cast<size_t>(right - left) * static_cast<size_t>(bottom - top));
  const uint32_t* pixels = p.source->target->Data();
  for (int row = top; row < bottom; ++row)
    for (int col = left; col < right; ++col)
      rgb.push_back(pixels[static_cast<size_t>(row) * b.width + col] & 0xFFFFFF);
  MetaStretchDib(*p.dest, x, y, w, h, rgb, right - left, bottom - top);
}

}  // namespace

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop) {
  Pair p = Resolve(dest, source, UsesSource(rop));
  if (!p.dest) return FALSE;
  if (p.dest->recording) {
    std::vector<std::string> args{LogDc(*p.dest), Int(x), Int(y), Int(w), Int(h)};
    if (UsesSource(rop)) {
      args.push_back(SourceName(p));
      args.insert(args.end(), {Int(sx), Int(sy), Int(sw), Int(sh)});
    }
    args.push_back(Hex(rop));
    Log(*p.dest, "StretchBlt", args);
  }
  if (p.dest->metafile && UsesSource(rop) && p.source->Pixels())
    RecordBlit(p, x, y, w, h, sx, sy, sw, sh);
  if (!p.dest->Raster()) return TRUE;
  if (UsesSource(rop) && !p.source->Pixels()) return FALSE;
  Begin(p);
  RECT d = Area(*p.dest, x, y, w, h);
  RECT s = UsesSource(rop) ? Area(*p.source, sx, sy, sw, sh) : RECT{};
  RasterBlit(*p.dest, d, UsesSource(rop) ? p.source : nullptr, s, rop);
  p.dest->Touched();
  return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, DWORD rop) {
  Pair p = Resolve(dest, source, UsesSource(rop));
  if (!p.dest) return FALSE;
  if (p.dest->recording) {
    std::vector<std::string> args{LogDc(*p.dest), Int(x), Int(y), Int(w), Int(h)};
    if (UsesSource(rop)) {
      args.push_back(SourceName(p));
      args.insert(args.end(), {Int(sx), Int(sy)});
    }
    args.push_back(Hex(rop));
    Log(*p.dest, "BitBlt", args);
  }
  if (!p.dest->Raster()) return TRUE;
  if (UsesSource(rop) && !p.source->Pixels()) return FALSE;
  Begin(p);
  RECT d = Area(*p.dest, x, y, w, h);
  RECT s{};
  if (UsesSource(rop)) {
    // The source keeps the destination's pixel size; only its corner is mapped.
    PointD corner = ToSurface(*p.source, sx, sy);
    s.left = static_cast<LONG>(std::lround(corner.x));
    s.top = static_cast<LONG>(std::lround(corner.y));
    s.right = s.left + (d.right - d.left);
    s.bottom = s.top + (d.bottom - d.top);
  }
  RasterBlit(*p.dest, d, UsesSource(rop) ? p.source : nullptr, s, rop);
  p.dest->Touched();
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop) {
  if (UsesSource(rop)) return FALSE;
  DeviceContext* d = FindDc(dc);
  if (!d) return FALSE;
  if (d->recording) Log(*d, "PatBlt", {LogDc(*d), Int(x), Int(y), Int(w), Int(h), Hex(rop)});
  if (!d->Raster()) return TRUE;
  d->SyncIn();
  RasterBlit(*d, Area(*d, x, y, w, h), nullptr, {}, rop);
  d->Touched();
  return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw,
                    int sh, UINT key) {
  Pair p = Resolve(dest, source, true);
  if (!p.dest || w < 0 || h < 0 || sw < 0 || sh < 0) return FALSE;
  if (p.dest->recording)
    Log(*p.dest, "TransparentBlt",
        {LogDc(*p.dest), Int(x), Int(y), Int(w), Int(h), SourceName(p), Int(sx), Int(sy), Int(sw),
         Int(sh), LogColour(key)});
  if (!p.dest->Raster()) return TRUE;
  if (!p.source->Pixels()) return FALSE;
  Begin(p);
  RasterTransparent(*p.dest, Area(*p.dest, x, y, w, h), *p.source, Area(*p.source, sx, sy, sw, sh),
                    key & 0xFFFFFF);
  p.dest->Touched();
  return TRUE;
}

BOOL AlphaBlend(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
  Pair p = Resolve(dest, source, true);
  if (!p.dest || w < 0 || h < 0 || sw < 0 || sh < 0 || blend.BlendOp != AC_SRC_OVER) return FALSE;
  if (p.dest->recording)
    Log(*p.dest, "AlphaBlend",
        {LogDc(*p.dest), Int(x), Int(y), Int(w), Int(h), SourceName(p), Int(sx), Int(sy), Int(sw),
         Int(sh), Int(blend.SourceConstantAlpha), Int(blend.AlphaFormat)});
  if (!p.dest->Raster()) return TRUE;
  if (!p.source->Pixels()) return FALSE;
  Begin(p);
  RasterAlpha(*p.dest, Area(*p.dest, x, y, w, h), *p.source, Area(*p.source, sx, sy, sw, sh),
              blend);
  p.dest->Touched();
  return TRUE;
}

int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  DeviceContext* d = FindDc(dc);
  if (!d || !bits || !info) return 0;
  const BITMAPINFOHEADER& hdr = info->bmiHeader;
  if (d->recording)
    Log(*d, "StretchDIBits",
        {LogDc(*d), Int(x), Int(y), Int(w), Int(h), Int(sx), Int(sy), Int(sw), Int(sh),
         std::string("{") + Int(hdr.biWidth) + "x" + Int(hdr.biHeight) + "x" + Int(hdr.biBitCount) +
             "}",
         Hex(rop)});
  // The rows go through a temporary DIB section and a memory DC.
  void* section_bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, info, usage, &section_bits, nullptr, 0);
  if (!section) return 0;
  size_t stride = DibStride(hdr.biWidth, hdr.biBitCount);
  size_t rows = static_cast<size_t>(hdr.biHeight < 0 ? -int64_t{hdr.biHeight} : hdr.biHeight);
  std::memcpy(section_bits, bits, stride * rows);
  HDC memory = CreateCompatibleDC(nullptr);
  DeviceContext* m = FindDc(memory);
  m->backend = d->backend;
  m->recording = nullptr;
  SelectObject(memory, section);
  auto saved = d->recording;
  d->recording = nullptr;  // logged once above
  // A bottom-up DIB counts its source rows from the bottom.
  if (hdr.biHeight > 0) sy = static_cast<int>(rows) - sy - sh;
  BOOL ok = StretchBlt(dc, x, y, w, h, memory, sx, sy, sw, sh, rop);
  d->recording = saved;
  DeleteDC(memory);
  DeleteObject(section);
  return ok ? static_cast<int>(rows) : 0;
}
