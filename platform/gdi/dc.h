// Device contexts: the drawing state (selected objects, colours, modes, mapping, clipping,
// current position) and the drawing calls. A device context draws into a surface (a
// window's, a bitmap selected into a memory DC, a PDF page) through one of two backends:
// the recording one logs every call with its arguments and measures text with fixed
// metrics; the raster one paints pixels with cairo and lays text out with pango.
// Coordinates are logical units, mapped to device pixels by the mapping mode.
#pragma once

#include "platform/gdi/objects.h"
#include "platform/gdi/types.h"

// --- Device contexts -----------------------------------------------------------------------
// The screen's device context (96 dpi, 1920 x 1080, 32 bits) for measuring when window is
// null (what is drawn on it goes nowhere); a window's from the window layer's provider.
HDC GetDC(HWND window);
// Deletes the device context; 1 when it was one.
int ReleaseDC(HWND window, HDC dc);
// A memory DC holding a 1 x 1 monochrome bitmap, on the backend of dc (of the screen when
// null); it draws into the bitmap selected into it.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Selects a pen, brush, font, bitmap (memory DCs only) or region (as the clip region, a
// copy); returns the previous object (a region kind for regions), null on failure. A
// bitmap selected in one DC cannot be selected in another.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT kind);
int SaveDC(HDC dc);
// Restores the state saved at level (negative: counted back from the last save).
BOOL RestoreDC(HDC dc, int level);
int GetDeviceCaps(HDC dc, int index);

namespace plat::gdi {
// How GetDC finds a window's device context: the window layer installs it (a window owns a
// Surface and answers Surface::CreateDC with its origin and clip). Null removes it.
using WindowDcProvider = HDC (*)(HWND window);
void SetWindowDcProvider(WindowDcProvider provider);
}  // namespace plat::gdi

// --- State -----------------------------------------------------------------------------------
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
int SetROP2(HDC dc, int rop2);
int GetROP2(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int SetStretchBltMode(HDC dc, int mode);
COLORREF SetDCBrushColor(HDC dc, COLORREF colour);
COLORREF SetDCPenColor(HDC dc, COLORREF colour);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
UINT RealizePalette(HDC dc);

// --- Mapping ---------------------------------------------------------------------------------
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetWindowOrgEx(HDC dc, POINT* origin);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* previous);
// Extents count only in MM_ISOTROPIC and MM_ANISOTROPIC; MM_ISOTROPIC keeps one scale for
// both axes by shrinking the larger viewport extent.
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL GetWindowExtEx(HDC dc, SIZE* extent);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL GetViewportExtEx(HDC dc, SIZE* extent);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

// --- Clipping (regions in device units) -----------------------------------------------------
// Replaces the clip region by a copy of region (null: no clipping); returns its kind.
int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
// The bounds of what can be drawn, in logical units.
int GetClipBox(HDC dc, RECT* box);
// 1 and a copy of the clip region in region when there is one, 0 when there is none.
int GetClipRgn(HDC dc, HRGN region);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);

// --- Lines and shapes (pen outlines, brush interiors) ---------------------------------------
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL GetCurrentPositionEx(HDC dc, POINT* position);
// Draws to (x, y), excluding the end point, and moves there.
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
namespace plat::gdi {
// A polygon filled and outlined in one colour (a glyph such as an arrow), through a brush and a
// pen of its own that are deselected and deleted again, so the DC is left as it was.
BOOL SolidPolygon(HDC dc, const POINT* points, int count, COLORREF colour);
}  // namespace plat::gdi
BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
// CLR_INVALID outside the surface or on the recording backend.
COLORREF GetPixel(HDC dc, int x, int y);

// Rectangle fills with a brush (no pen): FillRect includes left/top, excludes right/bottom.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL PaintRgn(HDC dc, HRGN region);
// A dotted frame drawn by inverting, so a second call removes it.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
// Three-dimensional edges in the system colours; BF_ADJUST shrinks *rect by the edge.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertex_count, const void* mesh,
                  ULONG mesh_count, ULONG mode);

// --- Text ------------------------------------------------------------------------------------
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
// dx, when given, holds the advance of every character.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx);
// count -1: text is null-terminated. Returns the height of the text (from rect->top to the
// bottom of the text under DT_VCENTER and DT_BOTTOM), 0 on failure. DT_CALCRECT measures
// into *rect without drawing.
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
// How many characters fit in max_extent (fit, when given) and the extent after each
// character (dx, when given).
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int max_extent, INT* fit, INT* dx,
                           SIZE* size);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
// The face name of the selected font; returns the characters copied (with the terminator).
int GetTextFaceW(HDC dc, int count, LPWSTR face);

// --- Blits -----------------------------------------------------------------------------------
// Raster operation rop over the destination, the source DC's surface and the selected
// brush (any of the 256 ternary operations). Between a monochrome and a colour surface, 1
// bits are the background colour and 0 bits the text colour, as the platform converts.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int swidth, int sheight, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// Copies the source except the pixels of colour key.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                    int swidth, int sheight, UINT key);
// Blends the source over the destination: constant alpha, and with AC_SRC_ALPHA the
// source's own premultiplied alpha.
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int swidth, int sheight, BLENDFUNCTION blend);
// Draws DIB rows (bits in the layout info describes) stretched into the destination.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int sx, int sy, int swidth,
                  int sheight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
