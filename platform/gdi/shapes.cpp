// Lines, shapes and fills: the DC layer maps the logical coordinates, logs the call on the
// recording backend and hands the shape in surface pixels to the raster backend.
#include <algorithm>
#include <cmath>

#include "platform/gdi/dc.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/raster.h"

using namespace plat::gdi::detail;

namespace {

std::string Int(long v) { return std::to_string(v); }

std::string LogPoints(const POINT* points, int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i) text += " ";
    text += Int(points[i].x) + "," + Int(points[i].y);
  }
  return text + "]";
}

// The pixel centre of a logical point: GDI lines run through pixel centres.
PointD Centre(const DeviceContext& dc, int x, int y) {
  PointD p = ToSurface(dc, x, y);
  return {std::floor(p.x + 0.5) + 0.5, std::floor(p.y + 0.5) + 0.5};
}

bool PenDraws(const DeviceContext& dc) { return dc.state.pen->pen.lopnStyle != PS_NULL; }
bool BrushFills(const DeviceContext& dc) { return dc.state.brush->brush.lbStyle != BS_NULL; }

// A box in surface pixels for Rectangle/Ellipse/RoundRect (right and bottom excluded).
void Box(const DeviceContext& dc, int l, int t, int r, int b, PointD* a, PointD* z) {
  RECT s = RectToSurface(dc, RECT{l, t, r, b});
  *a = {double(s.left), double(s.top)};
  *z = {double(s.right), double(s.bottom)};
}

BOOL DrawShape(DeviceContext& dc, const Shape& filled, const Shape& outline, bool fill) {
  if (!dc.Raster()) return TRUE;
  dc.SyncIn();
  if (fill && BrushFills(dc)) RasterFill(dc, filled, *dc.state.brush);
  if (PenDraws(dc)) RasterStroke(dc, outline);
  dc.Touched();
  return TRUE;
}

BOOL BoxShape(HDC handle, const char* call, Shape::Type type, int l, int t, int r, int b, int w = 0,
              int h = 0) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  if (dc->recording) {
    std::vector<std::string> args{LogDc(*dc), Int(l), Int(t), Int(r), Int(b)};
    if (type == Shape::kRoundRect) args.insert(args.end(), {Int(w), Int(h)});
    Log(*dc, call, args);
  }
  Shape shape;
  shape.type = type;
  Box(*dc, l, t, r, b, &shape.a, &shape.b);
  shape.rx = std::abs(w * ScaleX(*dc)) / 2;
  shape.ry = std::abs(h * ScaleY(*dc)) / 2;
  if (type == Shape::kPolygon) {
    // A rectangle: the pen runs on the outermost pixels, the brush fills inside them.
    PointD a = shape.a, z = shape.b;
    shape.parts = {{{a.x + 0.5, a.y + 0.5},
                    {z.x - 0.5, a.y + 0.5},
                    {z.x - 0.5, z.y - 0.5},
                    {a.x + 0.5, z.y - 0.5}}};
    Shape inside;
    inside.parts = {{{a.x, a.y}, {z.x, a.y}, {z.x, z.y}, {a.x, z.y}}};
    return DrawShape(*dc, inside, shape, true);
  }
  return DrawShape(*dc, shape, shape, true);
}

}  // namespace

BOOL MoveToEx(HDC handle, int x, int y, POINT* previous) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  if (dc->recording) Log(*dc, "MoveToEx", {LogDc(*dc), Int(x), Int(y)});
  if (dc->metafile) {
    const POINT at{x, y};
    MetaShape(*dc, META_MOVETO, &at, 1);
  }
  if (previous) *previous = dc->state.position;
  dc->state.position = {x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC handle, POINT* position) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !position) return FALSE;
  *position = dc->state.position;
  return TRUE;
}

BOOL LineTo(HDC handle, int x, int y) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  if (dc->recording) Log(*dc, "LineTo", {LogDc(*dc), Int(x), Int(y)});
  if (dc->metafile) {
    const POINT at{x, y};
    MetaShape(*dc, META_LINETO, &at, 1);
  }
  Shape line;
  line.type = Shape::kPolyline;
  line.parts = {{Centre(*dc, dc->state.position.x, dc->state.position.y), Centre(*dc, x, y)}};
  dc->state.position = {x, y};
  return DrawShape(*dc, line, line, false);
}

BOOL Polyline(HDC handle, const POINT* points, int count) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !points || count < 2) return FALSE;
  if (dc->recording) Log(*dc, "Polyline", {LogDc(*dc), LogPoints(points, count)});
  if (dc->metafile && count > 0) MetaShape(*dc, META_POLYLINE, points, count);
  Shape line;
  line.type = Shape::kPolyline;
  line.parts.emplace_back();
  for (int i = 0; i < count; ++i) line.parts[0].push_back(Centre(*dc, points[i].x, points[i].y));
  return DrawShape(*dc, line, line, false);
}

BOOL PolylineTo(HDC handle, const POINT* points, DWORD count) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !points || count == 0) return FALSE;
  if (dc->recording)
    Log(*dc, "PolylineTo", {LogDc(*dc), LogPoints(points, static_cast<int>(count))});
  Shape line;
  line.type = Shape::kPolyline;
  line.parts = {{Centre(*dc, dc->state.position.x, dc->state.position.y)}};
  for (DWORD i = 0; i < count; ++i) line.parts[0].push_back(Centre(*dc, points[i].x, points[i].y));
  dc->state.position = points[count - 1];
  return DrawShape(*dc, line, line, false);
}

BOOL PolyPolygon(HDC handle, const POINT* points, const INT* counts, int polygons) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !points || !counts || polygons <= 0) return FALSE;
  Shape shape;
  std::string logged;
  int at = 0;
  for (int p = 0; p < polygons; ++p) {
    if (counts[p] < 2) return FALSE;
    shape.parts.emplace_back();
    for (int i = 0; i < counts[p]; ++i, ++at)
      shape.parts.back().push_back(Centre(*dc, points[at].x, points[at].y));
    if (p) logged += ' ';
    logged += LogPoints(points + at - counts[p], counts[p]);
  }
  if (dc->recording) Log(*dc, polygons == 1 ? "Polygon" : "PolyPolygon", {LogDc(*dc), logged});
  if (dc->metafile && polygons == 1 && counts[0] > 0)
    MetaShape(*dc, META_POLYGON, points, counts[0]);
  return DrawShape(*dc, shape, shape, true);
}

BOOL Polygon(HDC dc, const POINT* points, int count) { return PolyPolygon(dc, points, &count, 1); }

BOOL plat::gdi::SolidPolygon(HDC dc, const POINT* points, int count, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  const BOOL drawn = Polygon(dc, points, count);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
  return drawn;
}

BOOL Rectangle(HDC dc, int l, int t, int r, int b) {
  if (DeviceContext* d = FindDc(dc); d && d->metafile) {
    const POINT corners[2] = {{l, t}, {r, b}};
    MetaShape(*d, META_RECTANGLE, corners, 2);
  }
  return BoxShape(dc, "Rectangle", Shape::kPolygon, l, t, r, b);
}

BOOL RoundRect(HDC dc, int l, int t, int r, int b, int w, int h) {
  return BoxShape(dc, "RoundRect", Shape::kRoundRect, l, t, r, b, w, h);
}

BOOL Ellipse(HDC dc, int l, int t, int r, int b) {
  if (DeviceContext* d = FindDc(dc); d && d->metafile) {
    const POINT corners[2] = {{l, t}, {r, b}};
    MetaShape(*d, META_ELLIPSE, corners, 2);
  }
  return BoxShape(dc, "Ellipse", Shape::kEllipse, l, t, r, b);
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF colour) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return CLR_INVALID;
  if (dc->recording) Log(*dc, "SetPixel", {LogDc(*dc), Int(x), Int(y), LogColour(colour)});
  if (!dc->Raster()) return colour & 0xFFFFFF;
  PointD p = ToSurface(*dc, x, y);
  int px = static_cast<int>(std::floor(p.x + 0.5)), py = static_cast<int>(std::floor(p.y + 0.5));
  RegionValue clip = EffectiveClip(*dc);
  if (!cairo_region_contains_point(clip.get(), px, py)) return CLR_INVALID;
  dc->SyncIn();
  RasterSetPixel(*dc, px, py, colour);
  dc->Touched();
  // A vector page cannot be read back: the colour set is the colour asked for.
  return dc->Pixels() ? RasterGetPixel(*dc, px, py) : colour & 0xFFFFFF;
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) {
  return SetPixel(dc, x, y, colour) != CLR_INVALID;
}

COLORREF GetPixel(HDC handle, int x, int y) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !dc->Pixels()) return CLR_INVALID;
  PointD p = ToSurface(*dc, x, y);
  int px = static_cast<int>(std::floor(p.x + 0.5)), py = static_cast<int>(std::floor(p.y + 0.5));
  if (px < 0 || py < 0 || px >= dc->target->width || py >= dc->target->height) return CLR_INVALID;
  dc->SyncIn();
  return RasterGetPixel(*dc, px, py);
}

namespace {

BOOL FillWith(DeviceContext& dc, const RECT& rect, const Brush& brush) {
  if (!dc.Raster() || brush.brush.lbStyle == BS_NULL) return TRUE;
  RECT s = RectToSurface(dc, rect);
  dc.SyncIn();
  int rop2 = dc.state.rop2;
  dc.state.rop2 = R2_COPYPEN;  // fills of rectangles ignore the mix mode
  if (!RasterFillRect(dc, s, brush)) {
    Shape shape;
    shape.parts = {{{double(s.left), double(s.top)},
                    {double(s.right), double(s.top)},
                    {double(s.right), double(s.bottom)},
                    {double(s.left), double(s.bottom)}}};
    RasterFill(dc, shape, brush);
  }
  dc.state.rop2 = rop2;
  dc.Touched();
  return TRUE;
}

std::shared_ptr<Brush> BrushOf(HBRUSH handle) {
  // A brush may also be given as a system colour index plus one.
  auto value = reinterpret_cast<uintptr_t>(handle);
  if (value > 0 && value <= 31) handle = GetSysColorBrush(static_cast<int>(value - 1));
  return FindAs<Brush>(handle, Kind::kBrush);
}

}  // namespace

int FillRect(HDC handle, const RECT* rect, HBRUSH brush_handle) {
  DeviceContext* dc = FindDc(handle);
  auto brush = BrushOf(brush_handle);
  if (!dc || !rect || !brush) return 0;
  if (dc->recording) Log(*dc, "FillRect", {LogDc(*dc), LogRect(rect), LogName(*dc, brush.get())});
  return FillWith(*dc, *rect, *brush);
}

int FrameRect(HDC handle, const RECT* rect, HBRUSH brush_handle) {
  DeviceContext* dc = FindDc(handle);
  auto brush = BrushOf(brush_handle);
  if (!dc || !rect || !brush) return 0;
  if (dc->recording) Log(*dc, "FrameRect", {LogDc(*dc), LogRect(rect), LogName(*dc, brush.get())});
  if (IsRectEmpty(rect)) return TRUE;
  const RECT& r = *rect;
  FillWith(*dc, {r.left, r.top, r.right, r.top + 1}, *brush);
  FillWith(*dc, {r.left, r.bottom - 1, r.right, r.bottom}, *brush);
  FillWith(*dc, {r.left, r.top, r.left + 1, r.bottom}, *brush);
  FillWith(*dc, {r.right - 1, r.top, r.right, r.bottom}, *brush);
  return TRUE;
}

BOOL InvertRect(HDC handle, const RECT* rect) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !rect) return FALSE;
  if (dc->recording) Log(*dc, "InvertRect", {LogDc(*dc), LogRect(rect)});
  if (!dc->Raster()) return TRUE;
  dc->SyncIn();
  RasterBlit(*dc, RectToSurface(*dc, *rect), nullptr, {}, DSTINVERT);
  dc->Touched();
  return TRUE;
}

BOOL FillRgn(HDC handle, HRGN region_handle, HBRUSH brush_handle) {
  DeviceContext* dc = FindDc(handle);
  auto region = FindAs<Region>(region_handle, Kind::kRegion);
  auto brush = BrushOf(brush_handle);
  if (!dc || !region || !brush) return FALSE;
  if (dc->recording)
    Log(*dc, "FillRgn", {LogDc(*dc), LogName(*dc, region.get()), LogName(*dc, brush.get())});
  if (!dc->Raster()) return TRUE;
  Shape shape;
  for (int i = 0; i < cairo_region_num_rectangles(region->region); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region->region, i, &r);
    double x = r.x + dc->origin.x, y = r.y + dc->origin.y;
    shape.parts.push_back(
        {{x, y}, {x + r.width, y}, {x + r.width, y + r.height}, {x, y + r.height}});
  }
  dc->SyncIn();
  RasterFill(*dc, shape, *brush);
  dc->Touched();
  return TRUE;
}

BOOL PaintRgn(HDC handle, HRGN region) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  return FillRgn(handle, region, HandleOf(*dc->state.brush));
}

BOOL DrawFocusRect(HDC handle, const RECT* rect) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !rect) return FALSE;
  if (dc->recording) Log(*dc, "DrawFocusRect", {LogDc(*dc), LogRect(rect)});
  // The dotted inversion marks a screen; a vector page (paper) shows no focus.
  if (!dc->Pixels() || IsRectEmpty(rect)) return TRUE;
  RECT s = RectToSurface(*dc, *rect);
  RegionValue clip = EffectiveClip(*dc);
  dc->SyncIn();
  uint32_t* data = dc->target->Data();
  auto flip = [&](int x, int y) {
    if (((x + y) & 1) != 0 || !cairo_region_contains_point(clip.get(), x, y)) return;
    data[size_t(y) * dc->target->width + x] ^= 0x00FFFFFF;
  };
  for (int x = s.left; x < s.right; ++x) {
    flip(x, s.top);
    if (s.bottom - 1 > s.top) flip(x, s.bottom - 1);
  }
  for (int y = s.top + 1; y < s.bottom - 1; ++y) {
    flip(s.left, y);
    if (s.right - 1 > s.left) flip(s.right - 1, y);
  }
  if (dc->target->surface) cairo_surface_mark_dirty(dc->target->surface);
  dc->Touched();
  return TRUE;
}

BOOL DrawEdge(HDC handle, RECT* rect, UINT edge, UINT flags) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !rect) return FALSE;
  if (dc->recording) Log(*dc, "DrawEdge", {LogDc(*dc), LogRect(rect), Int(edge), Int(flags)});
  // Outer ring then inner ring; each side takes the light or the dark colour of its ring.
  struct Ring {
    UINT raised, sunken;
    int light, dark;  // top-left and bottom-right colours when raised
  };
  const Ring rings[2] = {{BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW},
                         {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW}};
  RECT r = *rect;
  for (const Ring& ring : rings) {
    bool raised = edge & ring.raised, sunken = edge & ring.sunken;
    if (!raised && !sunken) continue;
    int top_left = raised ? ring.light : (&ring == &rings[0] ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
    int bottom_right =
        raised ? ring.dark : (&ring == &rings[0] ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
    if (flags & BF_MONO) top_left = bottom_right = COLOR_WINDOWFRAME;
    auto tl = FindAs<Brush>(GetSysColorBrush(top_left), Kind::kBrush);
    auto br = FindAs<Brush>(GetSysColorBrush(bottom_right), Kind::kBrush);
    if (flags & BF_TOP) FillWith(*dc, {r.left, r.top, r.right, r.top + 1}, *tl);
    if (flags & BF_LEFT) FillWith(*dc, {r.left, r.top, r.left + 1, r.bottom}, *tl);
    if (flags & BF_BOTTOM) FillWith(*dc, {r.left, r.bottom - 1, r.right, r.bottom}, *br);
    if (flags & BF_RIGHT) FillWith(*dc, {r.right - 1, r.top, r.right, r.bottom}, *br);
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
  }
  if (flags & BF_MIDDLE) {
    auto face = FindAs<Brush>(GetSysColorBrush(COLOR_BTNFACE), Kind::kBrush);
    FillWith(*dc, r, *face);
  }
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

BOOL GradientFill(HDC handle, const TRIVERTEX* vertices, ULONG vertex_count, const void* mesh,
                  ULONG mesh_count, ULONG mode) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !vertices || !mesh || mode > GRADIENT_FILL_TRIANGLE) return FALSE;
  if (dc->recording) {
    std::string v = "[";
    for (ULONG i = 0; i < vertex_count; ++i) {
      const TRIVERTEX& t = vertices[i];
      if (i) v += ' ';
      v += Int(t.x) + "," + Int(t.y) + ":" + LogColour(RGB(t.Red >> 8, t.Green >> 8, t.Blue >> 8));
    }
    Log(*dc, "GradientFill", {LogDc(*dc), v + "]", Int(mesh_count), Int(mode)});
  }
  if (mode == GRADIENT_FILL_TRIANGLE) {
    auto* triangles = static_cast<const GRADIENT_TRIANGLE*>(mesh);
    for (ULONG i = 0; i < mesh_count; ++i) {
      const ULONG idx[3] = {triangles[i].Vertex1, triangles[i].Vertex2, triangles[i].Vertex3};
      if (idx[0] >= vertex_count || idx[1] >= vertex_count || idx[2] >= vertex_count) return FALSE;
    }
    if (!dc->Raster()) return TRUE;
    dc->SyncIn();
    for (ULONG i = 0; i < mesh_count; ++i) {
      const ULONG idx[3] = {triangles[i].Vertex1, triangles[i].Vertex2, triangles[i].Vertex3};
      PointD p[3];
      const TRIVERTEX* v[3];
      for (int k = 0; k < 3; ++k) {
        v[k] = &vertices[idx[k]];
        p[k] = ToSurface(*dc, v[k]->x, v[k]->y);
      }
      RasterGradientTriangle(*dc, p, v);
    }
  } else {
    auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG i = 0; i < mesh_count; ++i)
      if (rects[i].UpperLeft >= vertex_count || rects[i].LowerRight >= vertex_count) return FALSE;
    if (!dc->Raster()) return TRUE;
    dc->SyncIn();
    for (ULONG i = 0; i < mesh_count; ++i) {
      const TRIVERTEX& a = vertices[rects[i].UpperLeft];
      const TRIVERTEX& b = vertices[rects[i].LowerRight];
      RECT s = RectToSurface(*dc, RECT{a.x, a.y, b.x, b.y});
      RasterGradientRect(*dc, s, a, b, mode == GRADIENT_FILL_RECT_V);
    }
  }
  dc->Touched();
  return TRUE;
}
