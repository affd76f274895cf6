// Inside the drawing layer: the device context record behind an HDC, its saved states, and
// the two backends' entry points. The DC layer keeps the state and maps coordinates; the
// recording backend logs, the raster backend (raster.cpp) paints in surface pixels.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_object.h"
#include "platform/gdi/surface.h"

namespace plat::gdi {

struct Recording::State {
  std::vector<std::string> calls;
  std::unordered_map<uint64_t, std::string> names;  // object or DC id -> name
  std::unordered_map<std::string, int> counters;    // per prefix
};

}  // namespace plat::gdi

namespace plat::gdi::detail {

// An owned cairo region with value semantics (null: no region).
class RegionValue {
 public:
  RegionValue() = default;
  explicit RegionValue(cairo_region_t* owned) : region_(owned) {}
  RegionValue(const RegionValue& other)
      : region_(other.region_ ? cairo_region_copy(other.region_) : nullptr) {}
  RegionValue& operator=(const RegionValue& other) {
    if (this != &other) Reset(other.region_ ? cairo_region_copy(other.region_) : nullptr);
    return *this;
  }
  ~RegionValue() { Reset(nullptr); }
  void Reset(cairo_region_t* owned) {
    if (region_) cairo_region_destroy(region_);
    region_ = owned;
  }
  cairo_region_t* get() const { return region_; }
  explicit operator bool() const { return region_ != nullptr; }

 private:
  cairo_region_t* region_ = nullptr;
};

struct DcState {
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Font> font;
  std::shared_ptr<Palette> palette;
  COLORREF text_colour = 0;
  COLORREF bk_colour = 0xFFFFFF;
  COLORREF dc_brush_colour = 0xFFFFFF;
  COLORREF dc_pen_colour = 0;
  int bk_mode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int fill_mode = ALTERNATE;
  int stretch_mode = BLACKONWHITE;
  UINT align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
  int map_mode = MM_TEXT;
  POINT window_org;
  POINT viewport_org;
  SIZE window_ext{1, 1};
  SIZE viewport_ext{1, 1};
  POINT position;
  RegionValue clip;  // the DC's own clip, device units; null: none
};

struct DeviceCaps {
  int dpi_x = 96;
  int dpi_y = 96;
  int width = 1920;  // device pixels
  int height = 1080;
  int bits = 32;
  int technology = DT_RASDISPLAY;
  int physical_width = 0;  // printers: the page and its unprintable margin
  int physical_height = 0;
  int offset_x = 0;
  int offset_y = 0;
};

// A metafile DC's recorder (metafile.cpp).
struct MetafileRecorder;

struct DeviceContext {
  uint64_t id = 0;
  Backend backend = Backend::kRaster;
  bool memory = false;
  bool own_surface_dc = false;             // from Surface::CreateDC
  std::shared_ptr<Bitmap> target;          // the surface or the selected bitmap; null: nowhere
  std::shared_ptr<Bitmap> default_bitmap;  // a memory DC's 1 x 1 monochrome bitmap
  POINT origin;                            // device origin inside the target
  RegionValue system_clip;                 // surface units; null: the whole target
  std::shared_ptr<Recording::State> recording;
  std::shared_ptr<MetafileRecorder> metafile;  // a metafile DC: what is drawn is recorded
  // A printer DC's vector page: a cairo surface (a PDF surface scaled to device pixels) that
  // drawing reaches as paths, text and images; not owned. Null: none.
  cairo_surface_t* page = nullptr;
  bool printer = false;  // made by CreatePrinterDC: may be given a vector page
  DeviceCaps caps;
  DcState state;
  std::vector<DcState> saved;

  // Whether drawing reaches anything on the raster backend: pixels or a vector page.
  bool Raster() const {
    return backend == Backend::kRaster && (target != nullptr || page != nullptr);
  }
  // Whether the DC has pixels to read back (a vector page has none).
  bool Pixels() const { return backend == Backend::kRaster && target != nullptr; }
  bool Vector() const { return backend == Backend::kRaster && target == nullptr && page; }
  // Brackets drawing into pixels (a no-op for a vector page).
  void SyncIn() {
    if (target) target->SyncIn();
  }
  void Touched() {
    if (target) target->Touched();
  }
  bool Monochrome() const { return target && !target->dib && target->bits_pixel == 1; }
};

DeviceContext* FindDc(HDC dc);
HDC NewDc(std::unique_ptr<DeviceContext> dc);
HDC HandleOf(const DeviceContext& dc);

// Coordinates: logical -> surface pixels (device origin included), as doubles.
struct PointD {
  double x = 0;
  double y = 0;
};
PointD ToSurface(const DeviceContext& dc, double x, double y);
// Scales of logical units to device pixels on each axis (signed).
double ScaleX(const DeviceContext& dc);
double ScaleY(const DeviceContext& dc);
// A logical rectangle in surface pixels, normalised and rounded.
RECT RectToSurface(const DeviceContext& dc, const RECT& r);
// The region drawing may touch, in surface pixels (always a region, never null).
RegionValue EffectiveClip(const DeviceContext& dc);

// The pen and brush colours of a DC (DC_PEN and DC_BRUSH take the DC's colours).
COLORREF PenColour(const DeviceContext& dc);
COLORREF BrushColour(const DeviceContext& dc, const Brush& brush);

// Logs a call on a recording DC. Arguments are already formatted.
void Log(DeviceContext& dc, std::string_view call, const std::vector<std::string>& args);
std::string LogName(DeviceContext& dc, const Object* object);
std::string LogDc(DeviceContext& dc);
std::string LogText(std::u16string_view text);
std::string LogColour(COLORREF colour);
std::string LogRect(const RECT* rect);

// The metafile hooks: each records one call of a metafile DC (metafile.cpp). Shapes take
// logical points: META_MOVETO and META_LINETO one, META_RECTANGLE, META_ELLIPSE and
// META_INTERSECTCLIPRECT two corners, META_POLYLINE and META_POLYGON count.
void MetaShape(DeviceContext& dc, WORD function, const POINT* points, int count);
// TextOutW (plain) or ExtTextOutW at a logical point.
void MetaText(DeviceContext& dc, bool plain, int x, int y, UINT options, const RECT* rect,
              std::u16string_view text);
// One line of DrawTextW at its top left corner in surface pixels, clipped to a surface
// rectangle (none: not clipped).
void MetaTextLine(DeviceContext& dc, PointD device, const RECT* device_clip,
                  std::u16string_view text);
void MetaSaveDC(DeviceContext& dc);
void MetaRestoreDC(DeviceContext& dc, int level);
// Pixels (0x00RRGGBB, top row first) stretched into a logical rectangle.
void MetaStretchDib(DeviceContext& dc, int x, int y, int w, int h, const std::vector<uint32_t>& rgb,
                    int width, int height);
// DeleteObject: every metafile that holds the object deletes it from its table.
void MetaForget(uint64_t object_id);

// Text measures in logical units of the selected font.
struct FontMetrics {
  TEXTMETRICW tm;
};
TEXTMETRICW FixedMetrics(const LOGFONTW& font);
int FixedCharWidth(const LOGFONTW& font, char16_t c);
bool IsWide(char32_t c);

}  // namespace plat::gdi::detail
