// The raster backend: shapes through cairo (without anti-aliasing, as the platform draws),
// raster operations and blits over the 32-bit pixels directly, since cairo has no
// ternary operations, and PNG output through a temporary file. A printer's vector page
// takes the same shapes and text as vector drawing, and blits as images.
#include "platform/gdi/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/sys/files.h"
#include "platform/sys/output_file.h"

namespace plat::gdi::detail {
namespace {

uint32_t ToPixel(COLORREF c) {
  return 0xFF000000u | (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) |
         GetBValue(c);
}

COLORREF ToColour(uint32_t p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

void SetSource(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

}  // namespace

bool NothingShows(const DeviceContext& dc) {
  return dc.system_clip && cairo_region_is_empty(dc.system_clip.get());
}

cairo_t* Context(DeviceContext& dc) {
  cairo_t* cr = cairo_create(dc.target ? dc.target->Cairo() : dc.page);
  ClipTo(cr, dc);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  return cr;
}

void Finish(DeviceContext& dc, cairo_t* cr) {
  cairo_destroy(cr);
  if (dc.target) cairo_surface_flush(dc.target->Cairo());
}

namespace {

void AddPath(cairo_t* cr, const Shape& shape) {
  switch (shape.type) {
    case Shape::kEllipse: {
      double cx = (shape.a.x + shape.b.x) / 2, cy = (shape.a.y + shape.b.y) / 2;
      double rx = (shape.b.x - shape.a.x) / 2 - 0.5, ry = (shape.b.y - shape.a.y) / 2 - 0.5;
      if (rx <= 0 || ry <= 0) return;
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, rx, ry);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_restore(cr);
      return;
    }
    case Shape::kRoundRect: {
      double l = shape.a.x + 0.5, t = shape.a.y + 0.5, r = shape.b.x - 0.5, b = shape.b.y - 0.5;
      double rx = std::min(shape.rx, (r - l) / 2), ry = std::min(shape.ry, (b - t) / 2);
      if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
      }
      auto corner = [&](double x, double y, double from) {
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
        cairo_restore(cr);
      };
      cairo_new_sub_path(cr);
      corner(r - rx, t + ry, -M_PI / 2);
      corner(r - rx, b - ry, 0);
      corner(l + rx, b - ry, M_PI / 2);
      corner(l + rx, t + ry, M_PI);
      cairo_close_path(cr);
      return;
    }
    case Shape::kPolyline:
    case Shape::kPolygon:
      for (const auto& part : shape.parts) {
        if (part.empty()) continue;
        cairo_move_to(cr, part[0].x, part[0].y);
        for (size_t i = 1; i < part.size(); ++i) cairo_line_to(cr, part[i].x, part[i].y);
        if (shape.type == Shape::kPolygon) cairo_close_path(cr);
      }
      return;
  }
}

// The result of a binary raster operation (R2_*) of pen P over destination D.
uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
  int table = rop2 - 1;  // bit (P << 1 | D) of the table is the result
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) {
    if (!((table >> i) & 1)) continue;
    r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}

// A vector page cannot be read back, so a raster operation that reads what lies below is
// drawn with blend modes. Bitwise, any operation on a destination d is r0 ^ (m & d), where r0
// is its result over black and m = r0 ^ its result over white: multiply gives m & d and
// difference the exclusive or, exactly for channels of 0 or 255 (masks, inversions) and near
// them otherwise. An operation that ignores the destination (m = 0) is a plain paint.
//
// cairo's PDF output forgets that leaving a clip also drops the blend mode set inside it, and
// then skips setting that mode again for the next drawing: after blending, a blend that
// changes nothing (darken with white, over one pixel) leaves another mode behind, so that the
// next real one is always set anew.
void LeaveBlendMode(cairo_t* cr) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  cairo_new_path(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_DARKEN);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, x1, y1, std::min(1.0, x2 - x1), std::min(1.0, y2 - y1));
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

template <class Draw>
void PaintMix(cairo_t* cr, uint32_t r0, uint32_t m, Draw draw) {
  auto pass = [&](uint32_t colour, cairo_operator_t op) {
    cairo_set_operator(cr, op);
    SetSource(cr, ToColour(colour));
    draw();
  };
  if (m == 0) {
    pass(r0, CAIRO_OPERATOR_OVER);
    return;
  }
  if (m != 0xFFFFFF) pass(m, CAIRO_OPERATOR_MULTIPLY);
  if (r0 != 0) pass(r0, CAIRO_OPERATOR_DIFFERENCE);
  LeaveBlendMode(cr);
}

void VectorMix(DeviceContext& dc, const Shape& shape, bool stroke, double width, COLORREF colour) {
  uint32_t p = ToPixel(colour) & 0xFFFFFF;
  uint32_t r0 = Rop2(dc.state.rop2, p, 0);
  uint32_t m = r0 ^ Rop2(dc.state.rop2, p, 0xFFFFFF);
  cairo_t* cr = Context(dc);
  cairo_set_line_width(cr, width);
  cairo_set_fill_rule(
      cr, dc.state.fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  PaintMix(cr, r0, m, [&] {
    AddPath(cr, shape);
    if (stroke)
      cairo_stroke(cr);
    else
      cairo_fill(cr);
  });
  Finish(dc, cr);
}

// Paints the shape into a mask, then mixes colour into the covered pixels.
void MixThroughMask(DeviceContext& dc, const Shape& shape, bool stroke, double width,
                    COLORREF colour) {
  if (dc.Vector()) {
    VectorMix(dc, shape, stroke, width, colour);
    return;
  }
  Bitmap& t = *dc.target;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, t.width, t.height);
  cairo_t* cr = cairo_create(mask);
  ClipTo(cr, dc);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  AddPath(cr, shape);
  if (stroke) {
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  } else {
    cairo_set_fill_rule(
        cr, dc.state.fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  const unsigned char* m = cairo_image_surface_get_data(mask);
  int stride = cairo_image_surface_get_stride(mask);
  uint32_t* px = t.Data();
  uint32_t p = ToPixel(colour) & 0xFFFFFF;
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x)
      if (m[size_t(y) * stride + x] >= 128) {
        uint32_t& d = px[size_t(y) * t.width + x];
        d = 0xFF000000u | Rop2(dc.state.rop2, p, d & 0xFFFFFF);
      }
  cairo_surface_destroy(mask);
  if (t.surface) cairo_surface_mark_dirty(t.surface);
}

// A brush as a cairo source: solid, hatched (on the background colour when opaque) or a
// bitmap pattern, anchored at the DC's device origin.
void SetBrushSource(DeviceContext& dc, cairo_t* cr, const Brush& brush) {
  COLORREF colour = BrushColour(dc, brush);
  if (brush.brush.lbStyle == BS_SOLID) {
    SetSource(cr, colour);
    return;
  }
  cairo_surface_t* tile = nullptr;
  if (brush.brush.lbStyle == BS_PATTERN && brush.pattern) {
    Bitmap& b = *brush.pattern;
    b.SyncIn();
    tile = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b.width, b.height);
    uint32_t* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
    int stride = cairo_image_surface_get_stride(tile) / 4;
    const uint32_t* in = b.Data();
    bool mono = !b.dib && b.bits_pixel == 1;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) {
        uint32_t v = in[size_t(y) * b.width + x] & 0xFFFFFF;
        if (mono) v = ToPixel(v ? dc.state.bk_colour : dc.state.text_colour);
        out[size_t(y) * stride + x] = v | 0xFF000000u;
      }
  } else {
    tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    uint32_t* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
    int stride = cairo_image_surface_get_stride(tile) / 4;
    uint32_t back = dc.state.bk_mode == OPAQUE ? ToPixel(dc.state.bk_colour) : 0;
    int hatch = static_cast<int>(brush.brush.lbHatch);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool h = y == 4, v = x == 4, f = x == y, b = x == 7 - y;
        bool on = hatch == HS_HORIZONTAL  ? h
                  : hatch == HS_VERTICAL  ? v
                  : hatch == HS_FDIAGONAL ? f
                  : hatch == HS_BDIAGONAL ? b
                  : hatch == HS_CROSS     ? (h || v)
                                          : (f || b);
        out[y * stride + x] = on ? ToPixel(colour) : back;
      }
  }
  cairo_surface_mark_dirty(tile);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, -dc.origin.x, -dc.origin.y);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(tile);
}

double PenWidth(const DeviceContext& dc) {
  double w = dc.state.pen->pen.lopnWidth.x * std::abs(ScaleX(dc));
  return std::max(1.0, std::round(w));
}

// Moves both ends of an open polyline half a pixel back along their segments, so that a
// line covers its first pixel and leaves out its last one.
Shape TrimEnds(const Shape& shape) {
  Shape out = shape;
  for (auto& part : out.parts) {
    if (part.size() < 2) continue;
    auto back = [](PointD& p, const PointD& towards_next, double sign) {
      double dx = towards_next.x - p.x, dy = towards_next.y - p.y;
      double len = std::hypot(dx, dy);
      if (len == 0) return;
      p.x += sign * 0.5 * dx / len;
      p.y += sign * 0.5 * dy / len;
    };
    back(part.front(), part[1], -1);
    PointD& last = part.back();
    const PointD& before = part[part.size() - 2];
    double dx = last.x - before.x, dy = last.y - before.y, len = std::hypot(dx, dy);
    if (len > 0) {
      last.x -= 0.5 * dx / len;
      last.y -= 0.5 * dy / len;
    }
  }
  return out;
}

}  // namespace

void ClipTo(cairo_t* cr, const DeviceContext& dc) {
  RegionValue clip = EffectiveClip(dc);
  for (int i = 0; i < cairo_region_num_rectangles(clip.get()); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip.get(), i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
}

void RasterFill(DeviceContext& dc, const Shape& shape, const Brush& brush) {
  if (NothingShows(dc)) return;
  if (brush.brush.lbStyle == BS_NULL) return;
  if (dc.state.rop2 != R2_COPYPEN) {
    MixThroughMask(dc, shape, false, 0, BrushColour(dc, brush));
    return;
  }
  cairo_t* cr = Context(dc);
  SetBrushSource(dc, cr, brush);
  cairo_set_fill_rule(
      cr, dc.state.fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  AddPath(cr, shape);
  cairo_fill(cr);
  Finish(dc, cr);
}

bool RasterFillRect(DeviceContext& dc, const RECT& rect, const Brush& brush) {
  if (NothingShows(dc)) return true;
  if (!dc.Pixels() || brush.brush.lbStyle != BS_SOLID || dc.state.rop2 != R2_COPYPEN ||
      rect.left >= rect.right || rect.top >= rect.bottom) {
    return false;
  }
  Bitmap& t = *dc.target;
  // The pixels a fill may touch: the rectangle inside the target, the system clip and the
  // DC's own clip (device units, moved by the origin). Single rectangles are intersected
  // as numbers; anything else goes through the cairo path.
  int64_t left = std::max<int64_t>(rect.left, 0), top = std::max<int64_t>(rect.top, 0);
  int64_t right = std::min<int64_t>(rect.right, t.width);
  int64_t bottom = std::min<int64_t>(rect.bottom, t.height);
  for (const cairo_region_t* region : {dc.system_clip.get(), dc.state.clip.get()}) {
    if (!region) continue;
    if (cairo_region_num_rectangles(region) != 1) return false;
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, 0, &r);
    const int64_t dx = region == dc.state.clip.get() ? dc.origin.x : 0;
    const int64_t dy = region == dc.state.clip.get() ? dc.origin.y : 0;
    left = std::max<int64_t>(left, r.x + dx);
    top = std::max<int64_t>(top, r.y + dy);
    right = std::min<int64_t>(right, int64_t{r.x} + r.width + dx);
    bottom = std::min<int64_t>(bottom, int64_t{r.y} + r.height + dy);
  }
  if (left >= right || top >= bottom) return true;
  const cairo_rectangle_int_t box{static_cast<int>(left), static_cast<int>(top),
                                  static_cast<int>(right - left), static_cast<int>(bottom - top)};
  // An opaque solid colour over whole pixels: the words cairo would write.
  if (t.surface) cairo_surface_flush(t.surface);
  const uint32_t v = ToPixel(BrushColour(dc, brush));
  uint32_t* row = t.Data() + size_t(box.y) * t.width + box.x;
  for (int y = 0; y < box.height; ++y, row += t.width) std::fill(row, row + box.width, v);
  if (t.surface) cairo_surface_mark_dirty_rectangle(t.surface, box.x, box.y, box.width, box.height);
  return true;
}

void RasterStroke(DeviceContext& dc, const Shape& shape) {
  if (NothingShows(dc)) return;
  const LOGPEN& pen = dc.state.pen->pen;
  double width = PenWidth(dc);
  const Shape& path = shape.type == Shape::kPolyline && width <= 1 ? TrimEnds(shape) : shape;
  if (dc.state.rop2 != R2_COPYPEN) {
    MixThroughMask(dc, path, true, width, PenColour(dc));
    return;
  }
  cairo_t* cr = Context(dc);
  SetSource(cr, PenColour(dc));
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, width <= 1 ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, width <= 1 ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
  static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6},
                      kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  if (width <= 1) {
    switch (pen.lopnStyle & PS_STYLE_MASK) {
      case PS_DASH:
        cairo_set_dash(cr, kDash, 2, 0);
        break;
      case PS_DOT:
        cairo_set_dash(cr, kDot, 2, 0);
        break;
      case PS_DASHDOT:
        cairo_set_dash(cr, kDashDot, 4, 0);
        break;
      case PS_DASHDOTDOT:
        cairo_set_dash(cr, kDashDotDot, 6, 0);
        break;
      default:
        break;
    }
    // Dashed lines have their gaps in the background colour when the mode is opaque.
    if ((pen.lopnStyle & PS_STYLE_MASK) >= PS_DASH &&
        (pen.lopnStyle & PS_STYLE_MASK) <= PS_DASHDOTDOT && dc.state.bk_mode == OPAQUE) {
      cairo_save(cr);
      cairo_set_dash(cr, nullptr, 0, 0);
      SetSource(cr, dc.state.bk_colour);
      AddPath(cr, path);
      cairo_stroke(cr);
      cairo_restore(cr);
    }
  }
  if (pen.lopnStyle == PS_INSIDEFRAME && width > 1 && shape.type != Shape::kPolyline) {
    // Inside frame: the pen stays inside the box.
    Shape inner = shape;
    double h = (width - 1) / 2;
    inner.a.x += h, inner.a.y += h, inner.b.x -= h, inner.b.y -= h;
    for (auto& part : inner.parts)
      for (auto& p : part) {
        p.x += p.x < (shape.a.x + shape.b.x) / 2 ? h : -h;
        p.y += p.y < (shape.a.y + shape.b.y) / 2 ? h : -h;
      }
    AddPath(cr, inner);
  } else {
    AddPath(cr, path);
  }
  cairo_stroke(cr);
  Finish(dc, cr);
}

namespace {

// Maps destination pixel i (0-based across |extent|) to a source pixel.
struct Axis {
  int dest_start = 0;  // first destination pixel
  int count = 0;       // destination pixels
  double src_start = 0;
  double step = 0;  // source pixels per destination pixel (signed)
};

Axis MakeAxis(int d0, int d1, int s0, int s1) {
  Axis a;
  bool mirror_dest = d1 < d0;
  a.dest_start = std::min(d0, d1);
  a.count = std::abs(d1 - d0);
  int sa = s0, sb = s1;
  if (mirror_dest) std::swap(sa, sb);
  a.step = a.count ? static_cast<double>(sb - sa) / a.count : 0;
  a.src_start = sa;
  return a;
}

int SourceAt(const Axis& a, int i) {
  return static_cast<int>(std::floor(a.src_start + (i + 0.5) * a.step));
}

uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {
    case 0xCC:
      return s;
    case 0xF0:
      return p;
    case 0x00:
      return 0;
    case 0xFF:
      return 0xFFFFFF;
    case 0x88:
      return s & d;
    case 0xEE:
      return s | d;
    case 0x66:
      return s ^ d;
    case 0x55:
      return ~d & 0xFFFFFF;
    case 0x5A:
      return p ^ d;
    default:
      break;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}

// The brush's colour at a surface pixel, as a pattern for raster operations.
struct PatternSampler {
  uint32_t solid = 0;
  std::vector<uint32_t> tile;
  int w = 0, h = 0;
  POINT origin;
  explicit PatternSampler(DeviceContext& dc) : origin(dc.origin) {
    const Brush& brush = *dc.state.brush;
    if (brush.brush.lbStyle == BS_SOLID || brush.brush.lbStyle == BS_NULL) {
      solid = ToPixel(BrushColour(dc, brush)) & 0xFFFFFF;
      return;
    }
    // Render one tile of the brush through cairo.
    w = brush.brush.lbStyle == BS_PATTERN && brush.pattern ? brush.pattern->width : 8;
    h = brush.brush.lbStyle == BS_PATTERN && brush.pattern ? brush.pattern->height : 8;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    POINT saved = dc.origin;
    dc.origin = {0, 0};
    SetBrushSource(dc, cr, brush);
    dc.origin = saved;
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    int stride = cairo_image_surface_get_stride(s) / 4;
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) tile.push_back(data[y * stride + x] & 0xFFFFFF);
    cairo_surface_destroy(s);
  }
  uint32_t at(int x, int y) const {
    if (tile.empty()) return solid;
    int tx = ((x - origin.x) % w + w) % w, ty = ((y - origin.y) % h + h) % h;
    return tile[size_t(ty) * w + tx];
  }
};

// What a blit onto a vector page paints: per pixel, the operation's result over black (r0)
// and its mask (m), as PaintMix reads them.
struct Planes {
  int w = 0, h = 0;
  std::vector<uint32_t> r0, m;
  bool any_m = false, m_not_white = false, r0_not_black = false;
  Planes(int width, int height)
      : w(width), h(height), r0(size_t(width) * height), m(size_t(width) * height) {}
  void Set(int x, int y, uint32_t over_black, uint32_t over_white) {
    size_t i = size_t(y) * w + x;
    r0[i] = over_black;
    m[i] = over_black ^ over_white;
    any_m |= m[i] != 0;
    m_not_white |= m[i] != 0xFFFFFF;
    r0_not_black |= over_black != 0;
  }
};

// Names an image on a vector page by its pixels, so that the same picture drawn again (a logo
// on every page) is held once in the document.
void ShareImage(cairo_surface_t* image) {
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a over the format, the size and the rows
  auto mix = [&](const unsigned char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3u;
  };
  const int head[] = {cairo_image_surface_get_format(image), w, h};
  mix(reinterpret_cast<const unsigned char*>(head), sizeof head);
  for (int y = 0; y < h; ++y) mix(data + size_t(y) * stride, size_t(w) * 4);
  char id[24];
  const int n =
      std::snprintf(id, sizeof id, "plexo-%016llx", static_cast<unsigned long long>(hash));
  auto* copy = new unsigned char[n];
  std::memcpy(copy, id, static_cast<size_t>(n));
  cairo_surface_set_mime_data(
      image, CAIRO_MIME_TYPE_UNIQUE_ID, copy, static_cast<unsigned long>(n),
      [](void* bytes) { delete[] static_cast<unsigned char*>(bytes); }, copy);
}

cairo_surface_t* PlaneImage(const std::vector<uint32_t>& values, int w, int h) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
  int stride = cairo_image_surface_get_stride(image) / 4;
  for (int y = 0; y < h; ++y)
    std::memcpy(out + size_t(y) * stride, values.data() + size_t(y) * w, sizeof(uint32_t) * w);
  cairo_surface_mark_dirty(image);
  ShareImage(image);
  return image;
}

// Paints an image of w x h pixels at the user-space origin, unfiltered as the raster scales.
void PaintImage(cairo_t* cr, cairo_surface_t* image, int w, int h) {
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
}

void PaintPlanes(cairo_t* cr, const Planes& planes) {
  auto pass = [&](const std::vector<uint32_t>& values, cairo_operator_t op) {
    cairo_surface_t* image = PlaneImage(values, planes.w, planes.h);
    cairo_set_operator(cr, op);
    PaintImage(cr, image, planes.w, planes.h);
    cairo_surface_destroy(image);
  };
  if (!planes.any_m) {
    pass(planes.r0, CAIRO_OPERATOR_OVER);
    return;
  }
  if (planes.m_not_white) pass(planes.m, CAIRO_OPERATOR_MULTIPLY);
  if (planes.r0_not_black) pass(planes.r0, CAIRO_OPERATOR_DIFFERENCE);
  LeaveBlendMode(cr);
}

// The part of a source rectangle that lies inside its bitmap, and where its pixels land: a
// source pixel (x, y) of the part covers from tx + x * kx, ty + y * ky (kx, ky signed, so
// mirrored blits stay mirrored).
struct SourcePart {
  int x = 0, y = 0, w = 0, h = 0;
  double tx = 0, ty = 0, kx = 0, ky = 0;
};

bool PlaceSource(RECT dest, RECT src, const Bitmap& b, SourcePart* part) {
  int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  int sx0 = std::min(src.left, src.right), sx1 = std::max(src.left, src.right);
  int sy0 = std::min(src.top, src.bottom), sy1 = std::max(src.top, src.bottom);
  if (dw == 0 || dh == 0 || sx0 == sx1 || sy0 == sy1) return false;
  part->x = std::max(sx0, 0);
  part->y = std::max(sy0, 0);
  part->w = std::min(sx1, b.width) - part->x;
  part->h = std::min(sy1, b.height) - part->y;
  if (part->w <= 0 || part->h <= 0) return false;
  auto axis = [](int d0, int d, int s0, int s1, bool s_reversed, int kept, double* t, double* k) {
    double scale = double(std::abs(d)) / (s1 - s0);
    bool mirror = (d < 0) != s_reversed;
    double low = std::min(d0, d0 + d);
    *k = mirror ? -scale : scale;
    *t = mirror ? low + std::abs(d) - (kept - s0) * scale : low + (kept - s0) * scale;
  };
  axis(dest.left, dw, sx0, sx1, src.right < src.left, part->x, &part->tx, &part->kx);
  axis(dest.top, dh, sy0, sy1, src.bottom < src.top, part->y, &part->ty, &part->ky);
  return true;
}

// A context on the vector page clipped to the destination rectangle.
cairo_t* VectorContext(DeviceContext& dc, RECT dest) {
  cairo_t* cr = Context(dc);
  cairo_rectangle(cr, std::min(dest.left, dest.right), std::min(dest.top, dest.bottom),
                  std::abs(dest.right - dest.left), std::abs(dest.bottom - dest.top));
  cairo_clip(cr);
  return cr;
}

// A blit onto a vector page: the source's pixels (or the brush's, without a source) become
// images scaled into the destination; a solid brush alone is a fill.
void VectorBlit(DeviceContext& dc, RECT dest, DeviceContext* source, RECT src, uint8_t code) {
  if (dest.right == dest.left || dest.bottom == dest.top) return;
  bool uses_pattern = ((code >> 4) & 0x0F) != (code & 0x0F);
  const Brush& brush = *dc.state.brush;
  bool solid = brush.brush.lbStyle == BS_SOLID || brush.brush.lbStyle == BS_NULL;
  cairo_t* cr = VectorContext(dc, dest);
  if (!source && (!uses_pattern || solid)) {
    uint32_t p = uses_pattern ? ToPixel(BrushColour(dc, brush)) & 0xFFFFFF : 0;
    uint32_t r0 = Rop3(code, p, 0, 0);
    PaintMix(cr, r0, r0 ^ Rop3(code, p, 0, 0xFFFFFF), [&] { cairo_paint(cr); });
    Finish(dc, cr);
    return;
  }
  std::unique_ptr<PatternSampler> pattern;
  if (uses_pattern) pattern = std::make_unique<PatternSampler>(dc);
  if (!source) {
    // The brush's pixels over the part of the destination the DC may touch.
    RegionValue clip = EffectiveClip(dc);
    cairo_rectangle_int_t box{std::min(dest.left, dest.right), std::min(dest.top, dest.bottom),
                              std::abs(dest.right - dest.left), std::abs(dest.bottom - dest.top)};
    cairo_region_intersect_rectangle(clip.get(), &box);
    cairo_region_get_extents(clip.get(), &box);
    if (box.width > 0 && box.height > 0) {
      Planes planes(box.width, box.height);
      for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
          uint32_t p = pattern->at(box.x + x, box.y + y);
          planes.Set(x, y, Rop3(code, p, 0, 0), Rop3(code, p, 0, 0xFFFFFF));
        }
      cairo_translate(cr, box.x, box.y);
      PaintPlanes(cr, planes);
    }
    Finish(dc, cr);
    return;
  }
  Bitmap& b = *source->target;
  SourcePart part;
  if (!PlaceSource(dest, src, b, &part)) {
    Finish(dc, cr);
    return;
  }
  if (b.surface) cairo_surface_flush(b.surface);
  const uint32_t* sp = b.Data();
  bool src_mono = source->Monochrome();
  uint32_t text = ToPixel(dc.state.text_colour) & 0xFFFFFF;
  uint32_t back = ToPixel(dc.state.bk_colour) & 0xFFFFFF;
  Planes planes(part.w, part.h);
  for (int y = 0; y < part.h; ++y)
    for (int x = 0; x < part.w; ++x) {
      uint32_t s = sp[size_t(part.y + y) * b.width + part.x + x] & 0xFFFFFF;
      if (src_mono) s = s ? back : text;
      uint32_t p = 0;
      if (pattern)
        p = pattern->at(static_cast<int>(part.tx + (x + 0.5) * part.kx),
                        static_cast<int>(part.ty + (y + 0.5) * part.ky));
      planes.Set(x, y, Rop3(code, p, s, 0), Rop3(code, p, s, 0xFFFFFF));
    }
  cairo_translate(cr, part.tx, part.ty);
  cairo_scale(cr, part.kx, part.ky);
  PaintPlanes(cr, planes);
  Finish(dc, cr);
}

// A colour-keyed blit onto a vector page: the source as an image whose key pixels are clear.
void VectorTransparent(DeviceContext& dc, RECT dest, DeviceContext& source, RECT src,
                       COLORREF key) {
  Bitmap& b = *source.target;
  SourcePart part;
  if (!PlaceSource(dest, src, b, &part)) return;
  if (b.surface) cairo_surface_flush(b.surface);
  const uint32_t* sp = b.Data();
  uint32_t k = ToPixel(key) & 0xFFFFFF;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, part.w, part.h);
  auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
  int stride = cairo_image_surface_get_stride(image) / 4;
  for (int y = 0; y < part.h; ++y)
    for (int x = 0; x < part.w; ++x) {
      uint32_t s = sp[size_t(part.y + y) * b.width + part.x + x] & 0xFFFFFF;
      out[size_t(y) * stride + x] = s == k ? 0 : 0xFF000000u | s;
    }
  cairo_surface_mark_dirty(image);
  ShareImage(image);
  cairo_t* cr = VectorContext(dc, dest);
  cairo_translate(cr, part.tx, part.ty);
  cairo_scale(cr, part.kx, part.ky);
  PaintImage(cr, image, part.w, part.h);
  Finish(dc, cr);
  cairo_surface_destroy(image);
}

}  // namespace

void RasterBlit(DeviceContext& dc, RECT dest, DeviceContext* source, RECT src, DWORD rop) {
  if (NothingShows(dc)) return;
  uint8_t code = static_cast<uint8_t>((rop >> 16) & 0xFF);
  if (dc.Vector()) {
    VectorBlit(dc, dest, source, src, code);
    return;
  }
  Bitmap& t = *dc.target;
  Axis ax = MakeAxis(dest.left, dest.right, src.left, src.right);
  Axis ay = MakeAxis(dest.top, dest.bottom, src.top, src.bottom);
  bool uses_pattern = ((code >> 4) & 0x0F) != (code & 0x0F);
  std::unique_ptr<PatternSampler> pattern;
  if (uses_pattern) pattern = std::make_unique<PatternSampler>(dc);
  const uint32_t* sp = nullptr;
  int sw = 0, sh = 0;
  bool src_mono = false;
  if (source) {
    if (source->target->surface) cairo_surface_flush(source->target->surface);
    sp = source->target->Data();
    sw = source->target->width;
    sh = source->target->height;
    src_mono = source->Monochrome();
  }
  bool dst_mono = dc.Monochrome();
  uint32_t text = ToPixel(dc.state.text_colour) & 0xFFFFFF;
  uint32_t back = ToPixel(dc.state.bk_colour) & 0xFFFFFF;
  uint32_t src_back = source ? ToPixel(source->state.bk_colour) & 0xFFFFFF : 0;
  if (t.surface) cairo_surface_flush(t.surface);
  uint32_t* px = t.Data();
  // A copy of the source when it is the destination, so overlapping blits read old pixels.
  std::vector<uint32_t> copy;
  if (source && source->target == dc.target) {
    copy.assign(sp, sp + size_t(sw) * sh);
    sp = copy.data();
  }
  RegionValue clip = EffectiveClip(dc);
  cairo_rectangle_int_t area{ax.dest_start, ay.dest_start, ax.count, ay.count};
  cairo_region_intersect_rectangle(clip.get(), &area);
  bool opaque_alpha = t.dib && t.bits_pixel == 32;
  // The common copy, one row at a time: a source of the same kind at the same size.
  bool straight_copy =
      code == 0xCC && source && src_mono == dst_mono && ax.step == 1 && ay.step == 1;
  if (straight_copy) {
    uint32_t alpha = opaque_alpha ? 0xFF000000u : 0;
    bool keep_alpha = source->target->dib && source->target->bits_pixel == 32 && opaque_alpha;
    for (int n = 0; n < cairo_region_num_rectangles(clip.get()); ++n) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(clip.get(), n, &r);
      // Rows and columns whose source lies outside the source surface stay as they are.
      int x0 = std::max(r.x, ax.dest_start - static_cast<int>(ax.src_start));
      int x1 = std::min(r.x + r.width, ax.dest_start - static_cast<int>(ax.src_start) + sw);
      int y0 = std::max(r.y, ay.dest_start - static_cast<int>(ay.src_start));
      int y1 = std::min(r.y + r.height, ay.dest_start - static_cast<int>(ay.src_start) + sh);
      if (x0 >= x1) continue;
      for (int y = y0; y < y1; ++y) {
        const uint32_t* from =
            sp + size_t(SourceAt(ay, y - ay.dest_start)) * sw + SourceAt(ax, x0 - ax.dest_start);
        uint32_t* to = px + size_t(y) * t.width + x0;
        if (keep_alpha || !alpha) {
          std::memcpy(to, from, sizeof(uint32_t) * (x1 - x0));
        } else {
          for (int x = 0; x < x1 - x0; ++x) to[x] = from[x] | alpha;
        }
      }
    }
    if (t.surface) cairo_surface_mark_dirty(t.surface);
    return;
  }
  for (int n = 0; n < cairo_region_num_rectangles(clip.get()); ++n) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip.get(), n, &r);
    for (int y = r.y; y < r.y + r.height; ++y) {
      int syy = source ? SourceAt(ay, y - ay.dest_start) : 0;
      if (source && (syy < 0 || syy >= sh)) continue;
      for (int x = r.x; x < r.x + r.width; ++x) {
        uint32_t s = 0;
        if (source) {
          int sxx = SourceAt(ax, x - ax.dest_start);
          if (sxx < 0 || sxx >= sw) continue;
          s = sp[size_t(syy) * sw + sxx] & 0xFFFFFF;
          if (src_mono && !dst_mono)
            s = s ? back : text;
          else if (!src_mono && dst_mono)
            s = s == src_back ? 0xFFFFFF : 0;
        }
        uint32_t p = pattern ? pattern->at(x, y) : 0;
        if (dst_mono && pattern) {
          int lum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
          p = lum >= 3 * 128 ? 0xFFFFFF : 0;
        }
        uint32_t& d = px[size_t(y) * t.width + x];
        uint32_t v = Rop3(code, p, s, d & 0xFFFFFF);
        if (dst_mono) v = v == 0xFFFFFF ? 0xFFFFFF : (v ? (v & 0x808080 ? 0xFFFFFF : 0) : 0);
        d = (opaque_alpha ? 0xFF000000u : (d & 0xFF000000u)) | v;
      }
    }
  }
  if (t.surface) cairo_surface_mark_dirty(t.surface);
}

void RasterTransparent(DeviceContext& dc, RECT dest, DeviceContext& source, RECT src,
                       COLORREF key) {
  if (NothingShows(dc)) return;
  if (dc.Vector()) {
    VectorTransparent(dc, dest, source, src, key);
    return;
  }
  Bitmap& t = *dc.target;
  Axis ax = MakeAxis(dest.left, dest.right, src.left, src.right);
  Axis ay = MakeAxis(dest.top, dest.bottom, src.top, src.bottom);
  if (source.target->surface) cairo_surface_flush(source.target->surface);
  if (t.surface) cairo_surface_flush(t.surface);
  const uint32_t* sp = source.target->Data();
  int sw = source.target->width, sh = source.target->height;
  uint32_t k = ToPixel(key) & 0xFFFFFF;
  uint32_t* px = t.Data();
  RegionValue clip = EffectiveClip(dc);
  cairo_rectangle_int_t area{ax.dest_start, ay.dest_start, ax.count, ay.count};
  cairo_region_intersect_rectangle(clip.get(), &area);
  for (int n = 0; n < cairo_region_num_rectangles(clip.get()); ++n) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip.get(), n, &r);
    for (int y = r.y; y < r.y + r.height; ++y) {
      int syy = SourceAt(ay, y - ay.dest_start);
      if (syy < 0 || syy >= sh) continue;
      for (int x = r.x; x < r.x + r.width; ++x) {
        int sxx = SourceAt(ax, x - ax.dest_start);
        if (sxx < 0 || sxx >= sw) continue;
        uint32_t s = sp[size_t(syy) * sw + sxx] & 0xFFFFFF;
        if (s != k) px[size_t(y) * t.width + x] = 0xFF000000u | s;
      }
    }
  }
  if (t.surface) cairo_surface_mark_dirty(t.surface);
}

void RasterAlpha(DeviceContext& dc, RECT dest, DeviceContext& source, RECT src,
                 BLENDFUNCTION blend) {
  if (NothingShows(dc)) return;
  Bitmap& s = *source.target;
  if (s.surface) cairo_surface_flush(s.surface);
  int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  int sw = src.right - src.left, sh = src.bottom - src.top;
  if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return;
  // Without AC_SRC_ALPHA the source's alpha bytes do not count: read it as opaque.
  bool per_pixel = (blend.AlphaFormat & AC_SRC_ALPHA) && s.dib && s.bits_pixel == 32;
  cairo_surface_t* view = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(s.Data()),
      per_pixel ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, s.width, s.height, s.width * 4);
  if (dc.Vector()) ShareImage(view);
  cairo_t* cr = Context(dc);
  cairo_rectangle(cr, std::min(dest.left, dest.right), std::min(dest.top, dest.bottom),
                  std::abs(dw), std::abs(dh));
  cairo_clip(cr);
  cairo_translate(cr, dest.left, dest.top);
  cairo_scale(cr, static_cast<double>(dw) / sw, static_cast<double>(dh) / sh);
  cairo_set_source_surface(cr, view, -src.left, -src.top);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint_with_alpha(cr, blend.SourceConstantAlpha / 255.0);
  Finish(dc, cr);
  cairo_surface_destroy(view);
}

namespace {

uint32_t Mix(const TRIVERTEX& a, const TRIVERTEX& b, double t) {
  auto ch = [&](COLOR16 x, COLOR16 y) {
    double v = (x + (y - x) * t) / 256.0;
    return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0));
  };
  return 0xFF000000u | (ch(a.Red, b.Red) << 16) | (ch(a.Green, b.Green) << 8) | ch(a.Blue, b.Blue);
}

template <class F>
void ForClippedPixels(DeviceContext& dc, cairo_rectangle_int_t area, F f) {
  Bitmap& t = *dc.target;
  if (t.surface) cairo_surface_flush(t.surface);
  RegionValue clip = EffectiveClip(dc);
  cairo_region_intersect_rectangle(clip.get(), &area);
  uint32_t* px = t.Data();
  for (int n = 0; n < cairo_region_num_rectangles(clip.get()); ++n) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip.get(), n, &r);
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) f(x, y, px[size_t(y) * t.width + x]);
  }
  if (t.surface) cairo_surface_mark_dirty(t.surface);
}

}  // namespace

void RasterGradientRect(DeviceContext& dc, RECT d, const TRIVERTEX& from, const TRIVERTEX& to,
                        bool vertical) {
  if (NothingShows(dc)) return;
  int w = d.right - d.left, h = d.bottom - d.top;
  if (w <= 0 || h <= 0) return;
  if (dc.Vector()) {
    cairo_t* cr = Context(dc);
    cairo_pattern_t* g = vertical ? cairo_pattern_create_linear(0, d.top, 0, d.bottom)
                                  : cairo_pattern_create_linear(d.left, 0, d.right, 0);
    for (const TRIVERTEX* v : {&from, &to})
      cairo_pattern_add_color_stop_rgb(g, v == &from ? 0 : 1, v->Red / 65280.0, v->Green / 65280.0,
                                       v->Blue / 65280.0);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, d.left, d.top, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    Finish(dc, cr);
    return;
  }
  ForClippedPixels(dc, {d.left, d.top, w, h}, [&](int x, int y, uint32_t& p) {
    double t = vertical ? double(y - d.top) / h : double(x - d.left) / w;
    p = Mix(from, to, t);
  });
}

void RasterGradientTriangle(DeviceContext& dc, const PointD p[3], const TRIVERTEX* v[3]) {
  if (NothingShows(dc)) return;
  double minx = std::min({p[0].x, p[1].x, p[2].x}), maxx = std::max({p[0].x, p[1].x, p[2].x});
  double miny = std::min({p[0].y, p[1].y, p[2].y}), maxy = std::max({p[0].y, p[1].y, p[2].y});
  double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
  if (area == 0) return;
  cairo_rectangle_int_t box{static_cast<int>(std::floor(minx)), static_cast<int>(std::floor(miny)),
                            static_cast<int>(std::ceil(maxx) - std::floor(minx)),
                            static_cast<int>(std::ceil(maxy) - std::floor(miny))};
  if (dc.Vector()) {
    // A triangle of colours is a mesh patch whose corners carry them.
    cairo_pattern_t* mesh = cairo_pattern_create_mesh();
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, p[0].x, p[0].y);
    cairo_mesh_pattern_line_to(mesh, p[1].x, p[1].y);
    cairo_mesh_pattern_line_to(mesh, p[2].x, p[2].y);
    for (unsigned k = 0; k < 3; ++k)
      cairo_mesh_pattern_set_corner_color_rgb(mesh, k, v[k]->Red / 65280.0, v[k]->Green / 65280.0,
                                              v[k]->Blue / 65280.0);
    cairo_mesh_pattern_end_patch(mesh);
    cairo_t* cr = Context(dc);
    cairo_set_source(cr, mesh);
    cairo_move_to(cr, p[0].x, p[0].y);
    cairo_line_to(cr, p[1].x, p[1].y);
    cairo_line_to(cr, p[2].x, p[2].y);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_pattern_destroy(mesh);
    Finish(dc, cr);
    return;
  }
  ForClippedPixels(dc, box, [&](int x, int y, uint32_t& out) {
    double cx = x + 0.5, cy = y + 0.5;
    double w0 = ((p[1].x - cx) * (p[2].y - cy) - (p[2].x - cx) * (p[1].y - cy)) / area;
    double w1 = ((p[2].x - cx) * (p[0].y - cy) - (p[0].x - cx) * (p[2].y - cy)) / area;
    double w2 = 1 - w0 - w1;
    if (w0 < 0 || w1 < 0 || w2 < 0) return;
    auto ch = [&](COLOR16 TRIVERTEX::*c) {
      double val = (w0 * (v[0]->*c) + w1 * (v[1]->*c) + w2 * (v[2]->*c)) / 256.0;
      return static_cast<uint32_t>(std::clamp(val, 0.0, 255.0));
    };
    out = 0xFF000000u | (ch(&TRIVERTEX::Red) << 16) | (ch(&TRIVERTEX::Green) << 8) |
          ch(&TRIVERTEX::Blue);
  });
}

COLORREF RasterGetPixel(DeviceContext& dc, int x, int y) {
  if (dc.target->surface) cairo_surface_flush(dc.target->surface);
  return ToColour(dc.target->Data()[size_t(y) * dc.target->width + x]);
}

void RasterSetPixel(DeviceContext& dc, int x, int y, COLORREF c) {
  if (NothingShows(dc)) return;
  if (dc.Vector()) {
    cairo_t* cr = Context(dc);
    SetSource(cr, c);
    cairo_rectangle(cr, x, y, 1, 1);
    cairo_fill(cr);
    Finish(dc, cr);
    return;
  }
  if (dc.target->surface) cairo_surface_flush(dc.target->surface);
  uint32_t v = ToPixel(c);
  if (dc.Monochrome()) v = (v & 0xFFFFFF) == 0xFFFFFF ? 0xFFFFFF : 0;
  dc.target->Data()[size_t(y) * dc.target->width + x] = v;
  if (dc.target->surface) cairo_surface_mark_dirty(dc.target->surface);
}

bool WritePng(Bitmap& bitmap, const std::string& path, std::string* error) {
  bitmap.SyncIn();
  cairo_surface_t* s = bitmap.Cairo();
  cairo_surface_flush(s);
  // Through the output helper: a unique temporary file renamed over a regular file, a
  // device or FIFO written in place.
  std::string reason;
  plat::OutputFile out;
  if (!out.Open(path, &reason)) {
    if (error) *error = "cannot create " + path + ": " + reason;
    return false;
  }
  auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    return plat::files::WriteAll(static_cast<plat::OutputFile*>(closure)->Fd(),
                                 std::string_view(reinterpret_cast<const char*>(data), length))
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
  };
  cairo_status_t status = cairo_surface_write_to_png_stream(s, write, &out);
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error) *error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;
  }
  if (!out.Commit(&reason)) {
    if (error) *error = "cannot write " + path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace plat::gdi::detail
