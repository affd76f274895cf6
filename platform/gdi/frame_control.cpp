// Frame controls, state drawing and icons: each call is logged once on the recording
// backend; on the raster backend it is painted with the DC's own shape and blit calls,
// which log nothing there.
#include "platform/gdi/frame_control.h"

#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_object.h"

using namespace plat::gdi::detail;

namespace {

std::string Int(long v) { return std::to_string(v); }

HBITMAP IconBitmap(HICON icon) { return reinterpret_cast<HBITMAP>(icon); }

std::string IconName(DeviceContext& dc, HICON icon) {
  auto bitmap = FindAs<Object>(IconBitmap(icon), Kind::kBitmap);
  return bitmap ? LogName(dc, bitmap.get()) : std::string("null");
}

// The icon's size in pixels; false when the handle is no bitmap.
bool IconSize(HICON icon, int* width, int* height) {
  BITMAP info;
  if (!IconBitmap(icon) || GetObjectW(IconBitmap(icon), sizeof info, &info) == 0) return false;
  *width = info.bmWidth;
  *height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  return *width > 0 && *height > 0;
}

// Blends the bitmap (its own premultiplied alpha) into (x, y, cx, cy).
BOOL BlendBitmap(HDC dc, HBITMAP bitmap, int width, int height, int x, int y, int cx, int cy) {
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return FALSE;
  HGDIOBJ old = SelectObject(memory, bitmap);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  BOOL ok = AlphaBlend(dc, x, y, cx, cy, memory, 0, 0, width, height, blend);
  SelectObject(memory, old);
  DeleteDC(memory);
  return ok;
}

// The icon's shape (every pixel that is not transparent) in one colour, alpha kept.
BOOL BlendShape(HDC dc, HICON icon, int width, int height, int x, int y, int cx, int cy,
                COLORREF colour) {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (GetDIBits(dc, IconBitmap(icon), 0, static_cast<UINT>(height), pixels.data(), &info,
                DIB_RGB_COLORS) == 0)
    return FALSE;
  void* bits = nullptr;
  HBITMAP shape = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!shape) return FALSE;
  auto* out = static_cast<uint32_t*>(bits);
  const uint32_t r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  for (size_t i = 0; i < pixels.size(); ++i) {
    uint32_t a = pixels[i] >> 24;
    out[i] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
  }
  BOOL ok = BlendBitmap(dc, shape, width, height, x, y, cx, cy);
  DeleteObject(shape);
  return ok;
}

void RadioMark(HDC dc, const RECT& r, UINT state) {
  const bool inactive = state & DFCS_INACTIVE;
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HBRUSH face =
      GetSysColorBrush((inactive || (state & DFCS_PUSHED)) ? COLOR_BTNFACE : COLOR_WINDOW);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, face);
  Ellipse(dc, r.left, r.top, r.right, r.bottom);
  if (state & DFCS_CHECKED) {
    const int inset = (r.right - r.left) * 2 / 7;
    HBRUSH dot = GetSysColorBrush(inactive ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, dot);
    Ellipse(dc, r.left + inset, r.top + inset, r.right - inset + 1, r.bottom - inset + 1);
  }
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

}  // namespace

BOOL DrawFrameControl(HDC handle, RECT* rect, UINT type, UINT state) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !rect) return FALSE;
  if (type != DFC_BUTTON || (state & 0xFF) != DFCS_BUTTONRADIO) return FALSE;
  if (dc->recording)
    Log(*dc, "DrawFrameControl", {LogDc(*dc), LogRect(rect), Int(type), Int(state)});
  if (dc->Raster()) RadioMark(handle, *rect, state);
  return TRUE;
}

BOOL DrawState(HDC handle, HBRUSH, DRAWSTATEPROC, LPARAM data, WPARAM, int x, int y, int cx, int cy,
               UINT flags) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || (flags & 0x000F) != DST_ICON) return FALSE;
  auto icon = reinterpret_cast<HICON>(data);
  int width = 0, height = 0;
  if (!IconSize(icon, &width, &height)) return FALSE;
  if (dc->recording)
    Log(*dc, "DrawState",
        {LogDc(*dc), IconName(*dc, icon), Int(x), Int(y), Int(cx), Int(cy), Int(flags)});
  if (!dc->Raster()) return TRUE;
  if (cx == 0) cx = width;
  if (cy == 0) cy = height;
  if (flags & DSS_DISABLED)
    return BlendShape(handle, icon, width, height, x, y, cx, cy, GetSysColor(COLOR_BTNSHADOW));
  return BlendBitmap(handle, IconBitmap(icon), width, height, x, y, cx, cy);
}

BOOL DrawIconEx(HDC handle, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
  DeviceContext* dc = FindDc(handle);
  int width = 0, height = 0;
  if (!dc || !IconSize(icon, &width, &height)) return FALSE;
  if (dc->recording)
    Log(*dc, "DrawIconEx",
        {LogDc(*dc), Int(x), Int(y), IconName(*dc, icon), Int(cx), Int(cy), Int(flags)});
  if (!dc->Raster() || (flags & DI_NORMAL) == 0) return TRUE;
  if (cx == 0) cx = width;
  if (cy == 0) cy = height;
  return BlendBitmap(handle, IconBitmap(icon), width, height, x, y, cx, cy);
}
