// Device contexts: the handle table, selection of objects, saved states, device
// capabilities, mapping modes and clipping.
#include "platform/gdi/dc.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/device_context.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/surface.h"

namespace plat::gdi::detail {
namespace {

std::mutex g_dc_mutex;
std::unordered_map<uint64_t, std::unique_ptr<DeviceContext>> g_dcs;
uint64_t g_next_dc = 1;
constexpr uintptr_t kDcTag = 0x8;  // DC handles differ from object handles in their low bits

}  // namespace

HDC NewDc(std::unique_ptr<DeviceContext> dc) {
  dc->state.pen = FindAs<Pen>(GetStockObject(BLACK_PEN), Kind::kPen);
  dc->state.brush = FindAs<Brush>(GetStockObject(WHITE_BRUSH), Kind::kBrush);
  dc->state.font = FindAs<Font>(GetStockObject(SYSTEM_FONT), Kind::kFont);
  dc->state.palette = FindAs<Palette>(GetStockObject(DEFAULT_PALETTE), Kind::kPalette);
  std::lock_guard lock(g_dc_mutex);
  dc->id = g_next_dc++;
  HDC handle = reinterpret_cast<HDC>(static_cast<uintptr_t>(dc->id << 4) | kDcTag);
  g_dcs.emplace(dc->id, std::move(dc));
  return handle;
}

DeviceContext* FindDc(HDC handle) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  if ((value & 0xF) != kDcTag) return nullptr;
  std::lock_guard lock(g_dc_mutex);
  auto it = g_dcs.find(value >> 4);
  return it == g_dcs.end() ? nullptr : it->second.get();
}

HDC HandleOf(const DeviceContext& dc) {
  return reinterpret_cast<HDC>(static_cast<uintptr_t>(dc.id << 4) | kDcTag);
}

double ScaleX(const DeviceContext& dc) {
  return static_cast<double>(dc.state.viewport_ext.cx) / dc.state.window_ext.cx;
}
double ScaleY(const DeviceContext& dc) {
  return static_cast<double>(dc.state.viewport_ext.cy) / dc.state.window_ext.cy;
}

PointD ToSurface(const DeviceContext& dc, double x, double y) {
  const DcState& s = dc.state;
  return {(x - s.window_org.x) * ScaleX(dc) + s.viewport_org.x + dc.origin.x,
          (y - s.window_org.y) * ScaleY(dc) + s.viewport_org.y + dc.origin.y};
}

RECT RectToSurface(const DeviceContext& dc, const RECT& r) {
  PointD a = ToSurface(dc, r.left, r.top);
  PointD b = ToSurface(dc, r.right, r.bottom);
  RECT out{static_cast<LONG>(std::lround(std::min(a.x, b.x))),
           static_cast<LONG>(std::lround(std::min(a.y, b.y))),
           static_cast<LONG>(std::lround(std::max(a.x, b.x))),
           static_cast<LONG>(std::lround(std::max(a.y, b.y)))};
  return out;
}

RegionValue EffectiveClip(const DeviceContext& dc) {
  int w = dc.target ? dc.target->width : dc.caps.width;
  int h = dc.target ? dc.target->height : dc.caps.height;
  if (dc.Vector()) {  // the paper, of which the printable area is the system clip
    w = dc.caps.physical_width;
    h = dc.caps.physical_height;
  }
  cairo_rectangle_int_t bounds{0, 0, w, h};
  RegionValue clip(cairo_region_create_rectangle(&bounds));
  if (dc.system_clip) cairo_region_intersect(clip.get(), dc.system_clip.get());
  if (dc.state.clip) {
    RegionValue own(cairo_region_copy(dc.state.clip.get()));
    cairo_region_translate(own.get(), dc.origin.x, dc.origin.y);
    cairo_region_intersect(clip.get(), own.get());
  }
  return clip;
}

COLORREF PenColour(const DeviceContext& dc) {
  if (dc.state.pen->stock == DC_PEN) return dc.state.dc_pen_colour;
  return dc.state.pen->pen.lopnColor;
}

COLORREF BrushColour(const DeviceContext& dc, const Brush& brush) {
  return brush.dc_brush ? dc.state.dc_brush_colour : brush.brush.lbColor;
}

}  // namespace plat::gdi::detail

using namespace plat::gdi::detail;
using plat::gdi::Backend;

namespace {

std::string Int(long v) { return std::to_string(v); }

// The screen's DC record: the default backend, no target.
std::unique_ptr<DeviceContext> ScreenDc() {
  auto dc = std::make_unique<DeviceContext>();
  dc->backend = plat::gdi::DefaultBackend();
  return dc;
}

}  // namespace

std::shared_ptr<plat::gdi::Recording::State> CurrentRecording();  // surface.cpp

namespace {
std::atomic<plat::gdi::WindowDcProvider> window_dc_provider{nullptr};
}  // namespace

void plat::gdi::SetWindowDcProvider(WindowDcProvider provider) { window_dc_provider = provider; }

HDC GetDC(HWND window) {
  if (window) {  // window DCs come from the window layer
    auto provider = window_dc_provider.load();
    return provider ? provider(window) : nullptr;
  }
  auto dc = ScreenDc();
  if (dc->backend == Backend::kRecording) dc->recording = CurrentRecording();
  return NewDc(std::move(dc));
}

int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

HDC CreateCompatibleDC(HDC parent) {
  auto dc = std::make_unique<DeviceContext>();
  if (parent) {
    DeviceContext* p = FindDc(parent);
    if (!p) return nullptr;
    dc->backend = p->backend;
    dc->recording = p->recording;
    dc->caps = p->caps;
  } else {
    dc->backend = plat::gdi::DefaultBackend();
    if (dc->backend == Backend::kRecording) dc->recording = CurrentRecording();
  }
  dc->memory = true;
  dc->caps.technology = DT_RASDISPLAY;
  dc->default_bitmap = DefaultBitmap();
  dc->target = dc->default_bitmap;
  dc->caps.width = 1;
  dc->caps.height = 1;
  HDC handle = NewDc(std::move(dc));
  return handle;
}

BOOL DeleteDC(HDC handle) {
  std::unique_ptr<DeviceContext> dc;
  {
    std::lock_guard lock(g_dc_mutex);
    auto it = g_dcs.find(reinterpret_cast<uintptr_t>(handle) >> 4);
    if ((reinterpret_cast<uintptr_t>(handle) & 0xF) != kDcTag || it == g_dcs.end()) return FALSE;
    dc = std::move(it->second);
    g_dcs.erase(it);
  }
  if (dc->target) {
    if (dc->Raster()) dc->target->SyncOut();
    if (dc->target->selected_in == handle) dc->target->selected_in = nullptr;
  }
  return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  DeviceContext* dc = FindDc(handle);
  auto found = Find(object);
  if (!dc || !found) return nullptr;
  if (dc->recording) Log(*dc, "SelectObject", {LogDc(*dc), LogName(*dc, found.get())});
  DcState& s = dc->state;
  switch (found->kind) {
    case Kind::kPen: {
      auto previous = HandleOf(*s.pen);
      s.pen = std::static_pointer_cast<Pen>(found);
      return previous;
    }
    case Kind::kBrush: {
      auto previous = HandleOf(*s.brush);
      s.brush = std::static_pointer_cast<Brush>(found);
      return previous;
    }
    case Kind::kFont: {
      auto previous = HandleOf(*s.font);
      s.font = std::static_pointer_cast<Font>(found);
      return previous;
    }
    case Kind::kPalette: {
      auto previous = HandleOf(*s.palette);
      s.palette = std::static_pointer_cast<Palette>(found);
      return previous;
    }
    case Kind::kRegion: {
      auto region = std::static_pointer_cast<Region>(found);
      s.clip = RegionValue(cairo_region_copy(region->region));
      return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(RegionKind(s.clip.get())));
    }
    case Kind::kBitmap: {
      auto bitmap = std::static_pointer_cast<Bitmap>(found);
      if (!dc->memory) return nullptr;
      if (bitmap->selected_in && bitmap->selected_in != handle) return nullptr;
      auto previous = dc->target;
      if (previous) {
        if (dc->Raster()) previous->SyncOut();
        previous->selected_in = nullptr;
      }
      dc->target = bitmap;
      if (bitmap != dc->default_bitmap) bitmap->selected_in = handle;
      dc->caps.width = bitmap->width;
      dc->caps.height = bitmap->height;
      dc->caps.bits = bitmap->bits_pixel;
      return previous ? HandleOf(*previous) : nullptr;
    }
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT kind) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return nullptr;
  switch (kind) {
    case OBJ_PEN:
      return HandleOf(*dc->state.pen);
    case OBJ_BRUSH:
      return HandleOf(*dc->state.brush);
    case OBJ_FONT:
      return HandleOf(*dc->state.font);
    case OBJ_PAL:
      return HandleOf(*dc->state.palette);
    case OBJ_BITMAP:
      return dc->target ? HandleOf(*dc->target) : nullptr;
  }
  return nullptr;
}

int SaveDC(HDC handle) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return 0;
  if (dc->recording) Log(*dc, "SaveDC", {LogDc(*dc)});
  if (dc->metafile) MetaSaveDC(*dc);
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int level) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  if (dc->recording) Log(*dc, "RestoreDC", {LogDc(*dc), Int(level)});
  if (dc->metafile) MetaRestoreDC(*dc, level);
  int depth = static_cast<int>(dc->saved.size());
  int index = level < 0 ? depth + level : level - 1;
  if (index < 0 || index >= depth) return FALSE;
  dc->state = dc->saved[index];
  dc->saved.resize(index);
  return TRUE;
}

int GetDeviceCaps(HDC handle, int index) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return 0;
  const DeviceCaps& c = dc->caps;
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return c.technology;
    case HORZSIZE:
      return MulDiv(c.width, 254, c.dpi_x * 10);
    case VERTSIZE:
      return MulDiv(c.height, 254, c.dpi_y * 10);
    case HORZRES:
      return c.width;
    case VERTRES:
      return c.height;
    case BITSPIXEL:
      return c.bits;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return c.bits <= 8 ? 1 << c.bits : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_STRETCHBLT | RC_DIBTODEV | RC_STRETCHDIB;
    case LOGPIXELSX:
      return c.dpi_x;
    case LOGPIXELSY:
      return c.dpi_y;
    case SIZEPALETTE:
      return 0;
    case NUMRESERVED:
      return 20;
    case COLORRES:
      return 24;
    case PHYSICALWIDTH:
      return c.technology == DT_RASPRINTER ? c.physical_width : 0;
    case PHYSICALHEIGHT:
      return c.technology == DT_RASPRINTER ? c.physical_height : 0;
    case PHYSICALOFFSETX:
      return c.technology == DT_RASPRINTER ? c.offset_x : 0;
    case PHYSICALOFFSETY:
      return c.technology == DT_RASPRINTER ? c.offset_y : 0;
  }
  return 0;
}

// --- State ---------------------------------------------------------------------------------

namespace {

// Sets one field of the state, logs the call and answers the previous value (or fail). The
// logged argument is made by text() only for a recording DC.
template <class T, class Text>
T SetField(HDC handle, const char* call, T DcState::*field, T value, T fail, Text text) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return fail;
  if (dc->recording) Log(*dc, call, {LogDc(*dc), std::string(text())});
  T previous = dc->state.*field;
  dc->state.*field = value;
  return previous;
}

template <class T>
T GetField(HDC handle, T DcState::*field, T fail) {
  DeviceContext* dc = FindDc(handle);
  return dc ? dc->state.*field : fail;
}

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF c) {
  return SetField(dc, "SetTextColor", &DcState::text_colour, c & 0xFFFFFF, CLR_INVALID,
                  [&] { return LogColour(c); });
}
COLORREF GetTextColor(HDC dc) { return GetField(dc, &DcState::text_colour, CLR_INVALID); }
COLORREF SetBkColor(HDC dc, COLORREF c) {
  return SetField(dc, "SetBkColor", &DcState::bk_colour, c & 0xFFFFFF, CLR_INVALID,
                  [&] { return LogColour(c); });
}
COLORREF GetBkColor(HDC dc) { return GetField(dc, &DcState::bk_colour, CLR_INVALID); }
int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return SetField(dc, "SetBkMode", &DcState::bk_mode, mode, 0,
                  [&] { return mode == TRANSPARENT ? "TRANSPARENT" : "OPAQUE"; });
}
int GetBkMode(HDC dc) { return GetField(dc, &DcState::bk_mode, 0); }
UINT SetTextAlign(HDC dc, UINT align) {
  return SetField(dc, "SetTextAlign", &DcState::align, align, GDI_ERROR,
                  [&] { return Int(align); });
}
UINT GetTextAlign(HDC dc) { return GetField(dc, &DcState::align, GDI_ERROR); }
int SetROP2(HDC dc, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return SetField(dc, "SetROP2", &DcState::rop2, rop2, 0, [&] { return Int(rop2); });
}
int GetROP2(HDC dc) { return GetField(dc, &DcState::rop2, 0); }
int SetPolyFillMode(HDC dc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return SetField(dc, "SetPolyFillMode", &DcState::fill_mode, mode, 0, [&] { return Int(mode); });
}
int SetStretchBltMode(HDC dc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return SetField(dc, "SetStretchBltMode", &DcState::stretch_mode, mode, 0,
                  [&] { return Int(mode); });
}
COLORREF SetDCBrushColor(HDC dc, COLORREF c) {
  return SetField(dc, "SetDCBrushColor", &DcState::dc_brush_colour, c & 0xFFFFFF, CLR_INVALID,
                  [&] { return LogColour(c); });
}
COLORREF SetDCPenColor(HDC dc, COLORREF c) {
  return SetField(dc, "SetDCPenColor", &DcState::dc_pen_colour, c & 0xFFFFFF, CLR_INVALID,
                  [&] { return LogColour(c); });
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
  if (GetObjectType(palette) != OBJ_PAL) return nullptr;
  return SelectObject(dc, palette);
}

UINT RealizePalette(HDC handle) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return GDI_ERROR;
  if (dc->recording) Log(*dc, "RealizePalette", {LogDc(*dc)});
  return 0;
}

// --- Mapping -------------------------------------------------------------------------------

namespace {

// The fixed extents of the metric and English modes at the DC's resolution.
bool FixedExtents(const DeviceContext& dc, int mode, SIZE* window, SIZE* viewport) {
  int units = 0;
  switch (mode) {
    case MM_LOMETRIC:
      units = 254;
      break;
    case MM_HIMETRIC:
      units = 2540;
      break;
    case MM_LOENGLISH:
      units = 100;
      break;
    case MM_HIENGLISH:
      units = 1000;
      break;
    case MM_TWIPS:
      units = 1440;
      break;
    default:
      return false;
  }
  *window = {units, units};
  *viewport = {dc.caps.dpi_x, -dc.caps.dpi_y};
  return true;
}

// Keeps one scale on both axes: the axis with the larger scale is brought down.
void AdjustIsotropic(DcState& s) {
  double sx = std::abs(static_cast<double>(s.viewport_ext.cx) / s.window_ext.cx);
  double sy = std::abs(static_cast<double>(s.viewport_ext.cy) / s.window_ext.cy);
  if (sx > sy) {
    int sign = (s.viewport_ext.cx < 0) ? -1 : 1;
    s.viewport_ext.cx = sign * MulDiv(std::abs(s.window_ext.cx), std::abs(s.viewport_ext.cy),
                                      std::abs(s.window_ext.cy));
  } else if (sy > sx) {
    int sign = (s.viewport_ext.cy < 0) ? -1 : 1;
    s.viewport_ext.cy = sign * MulDiv(std::abs(s.window_ext.cy), std::abs(s.viewport_ext.cx),
                                      std::abs(s.window_ext.cx));
  }
  if (s.viewport_ext.cx == 0) s.viewport_ext.cx = 1;
  if (s.viewport_ext.cy == 0) s.viewport_ext.cy = 1;
}

const char* MapModeName(int mode) {
  static const char* const kNames[] = {
      "",         "MM_TEXT",      "MM_LOMETRIC",   "MM_HIMETRIC", "MM_LOENGLISH", "MM_HIENGLISH",
      "MM_TWIPS", "MM_ISOTROPIC", "MM_ANISOTROPIC"};
  return kNames[mode];
}

BOOL SetPoint(HDC handle, const char* call, POINT DcState::*field, int x, int y, bool offset,
              POINT* previous) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  if (dc->recording) Log(*dc, call, {LogDc(*dc), Int(x), Int(y)});
  POINT& p = dc->state.*field;
  if (previous) *previous = p;
  if (offset) {
    p.x += x;
    p.y += y;
  } else {
    p = {x, y};
  }
  return TRUE;
}

BOOL GetPoint(HDC handle, POINT DcState::*field, POINT* out) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !out) return FALSE;
  *out = dc->state.*field;
  return TRUE;
}

BOOL SetExtent(HDC handle, const char* call, bool window, int x, int y, SIZE* previous) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  if (dc->recording) Log(*dc, call, {LogDc(*dc), Int(x), Int(y)});
  DcState& s = dc->state;
  SIZE& e = window ? s.window_ext : s.viewport_ext;
  if (previous) *previous = e;
  if (s.map_mode != MM_ISOTROPIC && s.map_mode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  e = {x, y};
  if (s.map_mode == MM_ISOTROPIC) AdjustIsotropic(s);
  return TRUE;
}

}  // namespace

int SetMapMode(HDC handle, int mode) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  if (dc->recording) Log(*dc, "SetMapMode", {LogDc(*dc), MapModeName(mode)});
  DcState& s = dc->state;
  int previous = s.map_mode;
  s.map_mode = mode;
  if (mode == MM_TEXT) {
    s.window_ext = s.viewport_ext = {1, 1};
  } else if (FixedExtents(*dc, mode, &s.window_ext, &s.viewport_ext)) {
  } else if (mode == MM_ISOTROPIC) {
    AdjustIsotropic(s);  // the extents of the previous mode carry over
  }
  return previous;
}

int GetMapMode(HDC dc) { return GetField(dc, &DcState::map_mode, 0); }

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous) {
  return SetPoint(dc, "SetWindowOrgEx", &DcState::window_org, x, y, false, previous);
}
BOOL GetWindowOrgEx(HDC dc, POINT* origin) { return GetPoint(dc, &DcState::window_org, origin); }
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous) {
  return SetPoint(dc, "SetViewportOrgEx", &DcState::viewport_org, x, y, false, previous);
}
BOOL GetViewportOrgEx(HDC dc, POINT* origin) {
  return GetPoint(dc, &DcState::viewport_org, origin);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* previous) {
  return SetPoint(dc, "OffsetViewportOrgEx", &DcState::viewport_org, dx, dy, true, previous);
}
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* previous) {
  return SetPoint(dc, "OffsetWindowOrgEx", &DcState::window_org, dx, dy, true, previous);
}
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous) {
  return SetExtent(dc, "SetWindowExtEx", true, x, y, previous);
}
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous) {
  return SetExtent(dc, "SetViewportExtEx", false, x, y, previous);
}
BOOL GetWindowExtEx(HDC handle, SIZE* extent) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !extent) return FALSE;
  *extent = dc->state.window_ext;
  return TRUE;
}
BOOL GetViewportExtEx(HDC handle, SIZE* extent) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !extent) return FALSE;
  *extent = dc->state.viewport_ext;
  return TRUE;
}

BOOL LPtoDP(HDC handle, POINT* points, int count) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !points || count < 0) return FALSE;
  for (int i = 0; i < count; ++i) {
    PointD p = ToSurface(*dc, points[i].x, points[i].y);
    points[i] = {static_cast<LONG>(std::lround(p.x - dc->origin.x)),
                 static_cast<LONG>(std::lround(p.y - dc->origin.y))};
  }
  return TRUE;
}

BOOL DPtoLP(HDC handle, POINT* points, int count) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !points || count < 0) return FALSE;
  const DcState& s = dc->state;
  for (int i = 0; i < count; ++i) {
    double x = (points[i].x - s.viewport_org.x) / ScaleX(*dc) + s.window_org.x;
    double y = (points[i].y - s.viewport_org.y) / ScaleY(*dc) + s.window_org.y;
    points[i] = {static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  }
  return TRUE;
}

// --- Clipping ------------------------------------------------------------------------------

namespace {

// A logical rectangle in the DC's device units (without the surface origin).
cairo_rectangle_int_t DeviceRect(const DeviceContext& dc, int l, int t, int r, int b) {
  RECT logical{l, t, r, b};
  RECT s = RectToSurface(dc, logical);
  return {s.left - dc.origin.x, s.top - dc.origin.y, s.right - s.left, s.bottom - s.top};
}

int ClipRect(HDC handle, const char* call, int l, int t, int r, int b, bool exclude) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return RGN_ERROR;
  if (dc->recording) Log(*dc, call, {LogDc(*dc), Int(l), Int(t), Int(r), Int(b)});
  cairo_rectangle_int_t rect = DeviceRect(*dc, l, t, r, b);
  RegionValue& clip = dc->state.clip;
  if (!clip) {
    int w = dc->target ? dc->target->width : dc->caps.width;
    int h = dc->target ? dc->target->height : dc->caps.height;
    cairo_rectangle_int_t all{-dc->origin.x, -dc->origin.y, w, h};
    if (dc->system_clip) {
      cairo_region_get_extents(dc->system_clip.get(), &all);
      all.x -= dc->origin.x;
      all.y -= dc->origin.y;
    }
    clip.Reset(cairo_region_create_rectangle(&all));
  }
  if (exclude) {
    cairo_region_t* r2 = cairo_region_create_rectangle(&rect);
    cairo_region_subtract(clip.get(), r2);
    cairo_region_destroy(r2);
  } else {
    cairo_region_intersect_rectangle(clip.get(), &rect);
  }
  return RegionKind(clip.get());
}

}  // namespace

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

int ExtSelectClipRgn(HDC handle, HRGN region, int mode) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return RGN_ERROR;
  auto object = FindAs<Region>(region, Kind::kRegion);
  if (dc->recording)
    Log(*dc, "ExtSelectClipRgn",
        {LogDc(*dc), object ? LogName(*dc, object.get()) : "null", Int(mode)});
  RegionValue& clip = dc->state.clip;
  if (!object) {
    if (mode != RGN_COPY) return RGN_ERROR;
    clip.Reset(nullptr);
    return SIMPLEREGION;
  }
  if (mode == RGN_COPY || !clip) {
    if (mode == RGN_DIFF && !clip) return RGN_ERROR;
    if (mode == RGN_COPY || mode == RGN_AND || mode == RGN_OR || mode == RGN_XOR) {
      clip.Reset(cairo_region_copy(object->region));
      return RegionKind(clip.get());
    }
  }
  switch (mode) {
    case RGN_AND:
      cairo_region_intersect(clip.get(), object->region);
      break;
    case RGN_OR:
      cairo_region_union(clip.get(), object->region);
      break;
    case RGN_XOR:
      cairo_region_xor(clip.get(), object->region);
      break;
    case RGN_DIFF:
      cairo_region_subtract(clip.get(), object->region);
      break;
    default:
      return RGN_ERROR;
  }
  return RegionKind(clip.get());
}

int IntersectClipRect(HDC dc, int l, int t, int r, int b) {
  if (DeviceContext* d = FindDc(dc); d && d->metafile) {
    const POINT corners[2] = {{l, t}, {r, b}};
    MetaShape(*d, META_INTERSECTCLIPRECT, corners, 2);
  }
  return ClipRect(dc, "IntersectClipRect", l, t, r, b, false);
}

int ExcludeClipRect(HDC dc, int l, int t, int r, int b) {
  return ClipRect(dc, "ExcludeClipRect", l, t, r, b, true);
}

int OffsetClipRgn(HDC handle, int dx, int dy) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return RGN_ERROR;
  if (dc->recording) Log(*dc, "OffsetClipRgn", {LogDc(*dc), Int(dx), Int(dy)});
  if (!dc->state.clip) return SIMPLEREGION;
  int ddx = static_cast<int>(std::lround(dx * ScaleX(*dc)));
  int ddy = static_cast<int>(std::lround(dy * ScaleY(*dc)));
  cairo_region_translate(dc->state.clip.get(), ddx, ddy);
  return RegionKind(dc->state.clip.get());
}

int GetClipBox(HDC handle, RECT* box) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !box) return RGN_ERROR;
  RegionValue clip = EffectiveClip(*dc);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(clip.get(), &e);
  POINT corners[2] = {{e.x - dc->origin.x, e.y - dc->origin.y},
                      {e.x + e.width - dc->origin.x, e.y + e.height - dc->origin.y}};
  DPtoLP(handle, corners, 2);
  *box = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
          std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
  return RegionKind(clip.get());
}

int GetClipRgn(HDC handle, HRGN region) {
  DeviceContext* dc = FindDc(handle);
  auto object = FindAs<Region>(region, Kind::kRegion);
  if (!dc || !object) return -1;
  if (!dc->state.clip) return 0;
  cairo_region_destroy(object->region);
  object->region = cairo_region_copy(dc->state.clip.get());
  return 1;
}

BOOL PtVisible(HDC handle, int x, int y) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return FALSE;
  PointD p = ToSurface(*dc, x, y);
  RegionValue clip = EffectiveClip(*dc);
  return cairo_region_contains_point(clip.get(), static_cast<int>(std::floor(p.x)),
                                     static_cast<int>(std::floor(p.y)));
}

BOOL RectVisible(HDC handle, const RECT* rect) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !rect) return FALSE;
  RECT s = RectToSurface(*dc, *rect);
  cairo_rectangle_int_t r{s.left, s.top, s.right - s.left, s.bottom - s.top};
  RegionValue clip = EffectiveClip(*dc);
  return cairo_region_contains_rectangle(clip.get(), &r) != CAIRO_REGION_OVERLAP_OUT;
}

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return nullptr;
  return CreateBitmap(width, height, 1, dc->Monochrome() ? 1 : 32, nullptr);
}
