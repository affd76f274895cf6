// The raster backend (being built): shapes, blits and text in surface pixels.
#include "platform/gdi/raster.h"

namespace plat::gdi::detail {

void RasterFill(DeviceContext&, const Shape&, const Brush&) {}
void RasterStroke(DeviceContext&, const Shape&) {}
void RasterBlit(DeviceContext&, RECT, DeviceContext*, RECT, DWORD) {}
void RasterTransparent(DeviceContext&, RECT, DeviceContext&, RECT, COLORREF) {}
void RasterAlpha(DeviceContext&, RECT, DeviceContext&, RECT, BLENDFUNCTION) {}
void RasterGradientRect(DeviceContext&, RECT, const TRIVERTEX&, const TRIVERTEX&, bool) {}
void RasterGradientTriangle(DeviceContext&, const PointD[3], const TRIVERTEX*[3]) {}
COLORREF RasterGetPixel(DeviceContext& dc, int x, int y) {
  return dc.target->Data()[size_t(y) * dc.target->width + x] & 0xFFFFFF;
}
void RasterSetPixel(DeviceContext& dc, int x, int y, COLORREF c) {
  dc.target->Data()[size_t(y) * dc.target->width + x] =
      (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
DeviceFontMetrics RasterMetrics(DeviceContext& dc) {
  TEXTMETRICW tm = FixedMetrics(dc.state.font->font);
  return {double(tm.tmHeight), double(tm.tmAscent), double(tm.tmDescent), 0,
          double(tm.tmAveCharWidth), double(tm.tmMaxCharWidth)};
}
void RasterAdvances(DeviceContext& dc, std::u16string_view text, std::vector<double>* out) {
  for (char16_t c : text) out->push_back(FixedCharWidth(dc.state.font->font, c));
}
void RasterText(DeviceContext&, double, double, std::u16string_view, const std::vector<double>*) {}
bool WritePng(Bitmap&, const std::string&, std::string* error) {
  if (error) *error = "not yet";
  return false;
}

}  // namespace plat::gdi::detail
