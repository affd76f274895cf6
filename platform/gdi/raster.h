// Inside the drawing layer: the raster backend's entry points, in surface pixels. The DC
// layer (shapes.cpp, text.cpp, blit.cpp) maps coordinates and calls these only for a DC
// whose backend is raster and that has a target.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/device_context.h"

namespace plat::gdi::detail {

// A shape in surface pixels: polylines (open), polygons (closed), or an ellipse or
// rounded rectangle inside a box.
struct Shape {
  enum Type { kPolyline, kPolygon, kEllipse, kRoundRect } type = kPolygon;
  std::vector<std::vector<PointD>> parts;
  PointD a, b;            // the box of an ellipse or rounded rectangle
  double rx = 0, ry = 0;  // corner radii
};

// Whether the DC's system clip leaves nothing to draw on (the DC of a window that nobody
// sees): the drawing calls then touch no pixel.
bool NothingShows(const DeviceContext& dc);
// Clips cr to what the DC may touch (its effective clip, in surface pixels).
void ClipTo(cairo_t* cr, const DeviceContext& dc);
// A cairo context on what the DC draws on (its pixels or its vector page), clipped as above
// and without anti-aliasing; Finish ends it and flushes the pixels.
cairo_t* Context(DeviceContext& dc);
void Finish(DeviceContext& dc, cairo_t* cr);

void RasterFill(DeviceContext& dc, const Shape& shape, const Brush& brush);
// A solid fill of a rectangle (surface pixels, normalised) with the copy mix straight into
// the pixels, as cairo would paint it; false (nothing drawn) when the fill needs cairo: a
// vector page, a brush that is not solid, another mix or a clip of several rectangles.
bool RasterFillRect(DeviceContext& dc, const RECT& rect, const Brush& brush);
void RasterStroke(DeviceContext& dc, const Shape& shape);
// Any ternary raster operation over a destination rectangle, with an optional source
// (its own rectangle, stretched when sizes differ) and the selected brush as pattern.
void RasterBlit(DeviceContext& dc, RECT dest, DeviceContext* source, RECT src, DWORD rop);
void RasterTransparent(DeviceContext& dc, RECT dest, DeviceContext& source, RECT src, COLORREF key);
void RasterAlpha(DeviceContext& dc, RECT dest, DeviceContext& source, RECT src,
                 BLENDFUNCTION blend);
void RasterGradientRect(DeviceContext& dc, RECT dest, const TRIVERTEX& from, const TRIVERTEX& to,
                        bool vertical);
void RasterGradientTriangle(DeviceContext& dc, const PointD p[3], const TRIVERTEX* v[3]);
COLORREF RasterGetPixel(DeviceContext& dc, int x, int y);
void RasterSetPixel(DeviceContext& dc, int x, int y, COLORREF colour);

// Text in device pixels.
struct DeviceFontMetrics {
  double height = 0;
  double ascent = 0;
  double descent = 0;
  double internal_leading = 0;
  double ave_width = 0;
  double max_width = 0;
};
DeviceFontMetrics RasterMetrics(DeviceContext& dc);
// The advance of every UTF-16 unit (0 for the second half of a pair).
void RasterAdvances(DeviceContext& dc, std::u16string_view text, std::vector<double>* out);
// The advance of the whole run.
double RasterWidth(DeviceContext& dc, std::u16string_view text);
// Draws text with its cell's top-left corner at (x, y); advances, when given, place each
// unit. Underline and strike-out follow the font.
void RasterText(DeviceContext& dc, double x, double y, std::u16string_view text,
                const std::vector<double>* advances);

// The font families a LOGFONTW face stands for here, most wanted first, comma-separated.
std::string FontFamilies(const LOGFONTW& font);

bool WritePng(Bitmap& bitmap, const std::string& path, std::string* error);

}  // namespace plat::gdi::detail
