// Drawing objects: pens, brushes, bitmaps (device-dependent and DIB sections), regions and
// palettes, with the stock objects. Handles are process-wide and never reused; an object
// selected into a device context lives on until it is selected out, even when deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/types.h"

HGDIOBJ GetStockObject(int index);
// OBJ_PEN, OBJ_BRUSH, ... for a live object (or a device context), 0 for an unknown handle.
DWORD GetObjectType(HGDIOBJ object);

HPEN CreatePen(int style, int width, COLORREF colour);
HPEN CreatePenIndirect(const LOGPEN* pen);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
// The brush of a system colour: a stock object, never deleted.
HBRUSH GetSysColorBrush(int index);
// The fixed colour table of this platform (the light theme of a 96-dpi desktop).
COLORREF GetSysColor(int index);

// A device-dependent bitmap: 1 bit per pixel (black and white) or 32 bits; bits, when
// given, are rows of width_bytes aligned to 2 bytes, top row first.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
// A bitmap in the format of the device context's surface (monochrome for a memory DC that
// still holds its default bitmap).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A DIB section of 1, 4, 8, 16, 24 or 32 bits per pixel (BI_RGB, or BI_BITFIELDS at 16 and
// 32). *bits receives its pixel rows in the DIB layout (bottom-up unless biHeight is
// negative, rows aligned to 4 bytes). Drawing reaches the bits when GdiFlush is called, or
// when the bitmap is read back (GetDIBits, GetPixel) or selected out; bits the caller writes
// are seen by the next drawing call. A 32-bit top-down section is drawn in place.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset);
// Reads rows [start, start + lines) of the bitmap into bits in the layout the header asks
// for (1, 4, 8, 16, 24 or 32 bits). With bits null, fills in the header (size, bit count,
// image size) and returns the lines. Returns the lines copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);
// Writes a DIB's rows into the bitmap; returns the lines written.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);
// Makes every DIB section show the drawing done so far.
BOOL GdiFlush();

// Regions: integer rectangles and their combinations.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// Combines a and b into dest (which exists); returns the kind of the result.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);

// Palettes are kept as entry tables; selecting and realising them changes no colours.
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE CreateHalftonePalette(HDC dc);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);

// GetObjectW (font.h) also answers LOGPEN, LOGBRUSH, BITMAP and a palette's entry count.

namespace plat::gdi {
// Pixels of a bitmap as 0x00RRGGBB (alpha in the top byte for a 32-bit DIB section), top
// row first; empty for an unknown handle. For tests and writers of image files.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
  uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};
Pixels ReadPixels(HBITMAP bitmap);
// A bitmap's pixels read in place, top row first, width words a row: 0x00RRGGBB in the low
// three bytes; the top byte is alpha for a 32-bit DIB section and undefined otherwise. Valid
// while nothing draws into the bitmap; the view keeps the bitmap alive. Empty (no data) for
// an unknown handle. For writers of image files, which read every pixel once.
struct PixelView {
  int width = 0;
  int height = 0;
  const uint32_t* data = nullptr;
  std::shared_ptr<const void> keep;
  const uint32_t* row(int y) const { return data + static_cast<size_t>(y) * width; }
};
PixelView ViewPixels(HBITMAP bitmap);
}  // namespace plat::gdi
