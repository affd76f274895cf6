// The object table of the drawing layer: handles of pens, brushes, fonts, bitmaps, regions
// and palettes, the stock objects, and the system colours.
#include "platform/gdi/objects.h"

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_object.h"

namespace plat::gdi::detail {
namespace {

std::mutex g_mutex;
std::unordered_map<uint64_t, std::shared_ptr<Object>> g_objects;
// Handles start above the small values that stand for system colours where a brush is asked for.
uint64_t g_next_id = 0x100;
long g_live = 0;  // objects other than stock ones

constexpr uint64_t kHandleShift = 4;  // handles look like aligned pointers, never null

}  // namespace

HGDIOBJ Register(std::shared_ptr<Object> object) {
  std::lock_guard lock(g_mutex);
  object->id = g_next_id++;
  if (object->stock < 0) ++g_live;
  auto handle = reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(object->id << kHandleShift));
  g_objects.emplace(object->id, std::move(object));
  return handle;
}

std::shared_ptr<Object> Find(HGDIOBJ handle) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || (value & ((1u << kHandleShift) - 1)) != 0) return nullptr;
  std::lock_guard lock(g_mutex);
  auto it = g_objects.find(value >> kHandleShift);
  return it == g_objects.end() ? nullptr : it->second;
}

HGDIOBJ HandleOf(const Object& object) {
  return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(object.id << kHandleShift));
}

Bitmap::~Bitmap() { ReleaseCairo(); }

uint32_t* Bitmap::Data() {
  if (in_place) return external;
  size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (pixels.size() != n) pixels.assign(n, fill);
  return pixels.data();
}

cairo_surface_t* Bitmap::Cairo() {
  if (!surface) {
    auto format = dib && bits_pixel == 32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Data()), format,
                                                  width, height, width * 4);
  }
  return surface;
}

void Bitmap::ReleaseCairo() {
  if (surface) cairo_surface_destroy(surface);
  surface = nullptr;
}

void Bitmap::SyncIn() {
  if (!dib || in_place || surface_newer) return;
  auto* info = reinterpret_cast<const BITMAPINFO*>(dib_header.data());
  DibToPixels(dib_bits.data(), info, Data(), width, height, 0, height);
  if (surface) cairo_surface_mark_dirty(surface);
}

void Bitmap::Touched() {
  if (dib && !in_place) surface_newer = true;
}

void Bitmap::SyncOut() {
  if (!dib || in_place || !surface_newer) return;
  if (surface) cairo_surface_flush(surface);
  auto* info = reinterpret_cast<const BITMAPINFO*>(dib_header.data());
  PixelsToDib(Data(), width, height, info, dib_bits.data(), 0, height);
  surface_newer = false;
}

Region::~Region() {
  if (region) cairo_region_destroy(region);
}

int RegionKind(const cairo_region_t* region) {
  if (!region) return RGN_ERROR;
  int n = cairo_region_num_rectangles(region);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace plat::gdi::detail

using namespace plat::gdi::detail;

namespace {

std::shared_ptr<Brush> MakeBrush(UINT style, COLORREF colour, uintptr_t hatch) {
  auto brush = std::make_shared<Brush>();
  brush->brush = {style, colour & 0xFFFFFF, hatch};
  return brush;
}

std::shared_ptr<Pen> MakePen(int style, int width, COLORREF colour) {
  auto pen = std::make_shared<Pen>();
  pen->pen.lopnStyle = static_cast<UINT>(style);
  pen->pen.lopnWidth = {width < 0 ? 0 : width, 0};
  pen->pen.lopnColor = colour & 0xFFFFFF;
  return pen;
}

std::shared_ptr<Font> MakeFont(const char16_t* face, LONG height, LONG weight, BYTE pitch) {
  auto font = std::make_shared<Font>();
  font->font.lfHeight = height;
  font->font.lfWeight = weight;
  font->font.lfPitchAndFamily = pitch;
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) font->font.lfFaceName[i] = face[i];
  return font;
}

// The light theme of a 96-dpi desktop.
constexpr std::array<COLORREF, 31> kSysColours = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(0, 120, 215),   RGB(240, 240, 240)};

struct StockTable {
  std::array<HGDIOBJ, 21> stock{};  // and the memory DCs' default bitmap at kDefaultBitmap
  std::array<HGDIOBJ, kSysColours.size()> sys_brushes{};
  StockTable() {
    auto add = [&](int index, std::shared_ptr<Object> object) {
      object->stock = index;
      stock[index] = Register(std::move(object));
    };
    add(WHITE_BRUSH, MakeBrush(BS_SOLID, RGB(255, 255, 255), 0));
    add(LTGRAY_BRUSH, MakeBrush(BS_SOLID, RGB(192, 192, 192), 0));
    add(GRAY_BRUSH, MakeBrush(BS_SOLID, RGB(128, 128, 128), 0));
    add(DKGRAY_BRUSH, MakeBrush(BS_SOLID, RGB(64, 64, 64), 0));
    add(BLACK_BRUSH, MakeBrush(BS_SOLID, 0, 0));
    add(NULL_BRUSH, MakeBrush(BS_NULL, 0, 0));
    add(WHITE_PEN, MakePen(PS_SOLID, 0, RGB(255, 255, 255)));
    add(BLACK_PEN, MakePen(PS_SOLID, 0, 0));
    add(NULL_PEN, MakePen(PS_NULL, 0, 0));
    add(OEM_FIXED_FONT, MakeFont(u"Terminal", 12, 400, 1));
    add(ANSI_FIXED_FONT, MakeFont(u"Courier", 13, 400, 1));
    add(ANSI_VAR_FONT, MakeFont(u"MS Sans Serif", 13, 400, 2));
    add(SYSTEM_FONT, MakeFont(u"System", 16, 700, 2));
    add(DEVICE_DEFAULT_FONT, MakeFont(u"System", 16, 700, 2));
    add(SYSTEM_FIXED_FONT, MakeFont(u"Fixedsys", 15, 400, 1));
    add(DEFAULT_GUI_FONT, MakeFont(u"MS Shell Dlg", -11, 400, 0));
    auto palette = std::make_shared<Palette>();
    const BYTE levels[] = {0, 128, 255};
    for (BYTE r : levels)
      for (BYTE g : levels)
        for (BYTE b : levels) palette->entries.push_back({r, g, b, 0});
    add(DEFAULT_PALETTE, palette);
    auto dc_brush = MakeBrush(BS_SOLID, RGB(255, 255, 255), 0);
    dc_brush->dc_brush = true;
    add(DC_BRUSH, dc_brush);
    add(DC_PEN, MakePen(PS_SOLID, 0, 0));
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = bitmap->height = 1;
    bitmap->bits_pixel = 1;
    add(plat::gdi::detail::kDefaultBitmap, bitmap);
    for (size_t i = 0; i < kSysColours.size(); ++i) {
      auto brush = MakeBrush(BS_SOLID, kSysColours[i], 0);
      brush->stock = 100 + static_cast<int>(i);
      sys_brushes[i] = Register(std::move(brush));
    }
  }
};

StockTable& Stock() {
  static StockTable table;
  return table;
}

}  // namespace

std::shared_ptr<Bitmap> plat::gdi::detail::DefaultBitmap() {
  return FindAs<Bitmap>(Stock().stock[kDefaultBitmap], Kind::kBitmap);
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index > DC_PEN) return nullptr;
  return Stock().stock[index];
}

COLORREF GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(kSysColours.size())) return 0;
  return kSysColours[index];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= static_cast<int>(kSysColours.size())) return nullptr;
  return Stock().sys_brushes[index];
}

DWORD GetObjectType(HGDIOBJ handle) {
  auto object = Find(handle);
  if (!object) return 0;
  switch (object->kind) {
    case Kind::kPen:
      return OBJ_PEN;
    case Kind::kBrush:
      return OBJ_BRUSH;
    case Kind::kFont:
      return OBJ_FONT;
    case Kind::kBitmap:
      return OBJ_BITMAP;
    case Kind::kRegion:
      return OBJ_REGION;
    case Kind::kPalette:
      return OBJ_PAL;
  }
  return 0;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
  return Register(MakePen(style, width, colour));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF colour) { return Register(MakeBrush(BS_SOLID, colour, 0)); }

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  return Register(MakeBrush(BS_HATCHED, colour, static_cast<uintptr_t>(hatch)));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto pattern = FindAs<Bitmap>(bitmap, Kind::kBitmap);
  if (!pattern) return nullptr;
  auto brush = MakeBrush(BS_PATTERN, 0, 0);
  brush->pattern = std::move(pattern);
  return Register(std::move(brush));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(brush->lbColor);
    case BS_NULL:
      return Register(MakeBrush(BS_NULL, 0, 0));
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN:
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
  }
  return nullptr;
}

HFONT CreateFontIndirectW(const LOGFONTW* description) {
  if (!description) return nullptr;
  auto font = std::make_shared<Font>();
  font->font = *description;
  // The face name is a fixed array; make sure a reader always finds its terminator.
  font->font.lfFaceName[LF_FACESIZE - 1] = 0;
  return Register(std::move(font));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1) return nullptr;
  if (bits_per_pixel != 1 && bits_per_pixel != 32) return nullptr;
  if (static_cast<int64_t>(width) * height > (int64_t{1} << 28)) return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bits_pixel = static_cast<int>(bits_per_pixel);
  // The pixels are made when first drawn or read: a bitmap nothing draws into (a window's
  // surface in a process that shows no picture) takes no room for them.
  if (bits) {
    uint32_t* data = bitmap->Data();
    auto* bytes = static_cast<const uint8_t*>(bits);
    size_t stride = bits_per_pixel == 1 ? ((width + 15) / 16) * 2 : size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = bytes + stride * y;
      for (int x = 0; x < width; ++x) {
        uint32_t v;
        if (bits_per_pixel == 1) {
          v = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
        } else {
          std::memcpy(&v, row + 4 * x, 4);
          v &= 0xFFFFFF;
        }
        data[size_t(y) * width + x] = v;
      }
    }
  }
  return Register(std::move(bitmap));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto region = std::make_shared<Region>();
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  cairo_rectangle_int_t r{left, top, right - left, bottom - top};
  region->region = cairo_region_create_rectangle(&r);
  return Register(std::move(region));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return nullptr;
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  auto d = FindAs<Region>(dest, Kind::kRegion);
  auto ra = FindAs<Region>(a, Kind::kRegion);
  if (!d || !ra) return RGN_ERROR;
  cairo_region_t* result = cairo_region_copy(ra->region);
  if (mode != RGN_COPY) {
    auto rb = FindAs<Region>(b, Kind::kRegion);
    if (!rb) {
      cairo_region_destroy(result);
      return RGN_ERROR;
    }
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    switch (mode) {
      case RGN_AND:
        status = cairo_region_intersect(result, rb->region);
        break;
      case RGN_OR:
        status = cairo_region_union(result, rb->region);
        break;
      case RGN_XOR:
        status = cairo_region_xor(result, rb->region);
        break;
      case RGN_DIFF:
        status = cairo_region_subtract(result, rb->region);
        break;
      default:
        status = CAIRO_STATUS_INVALID_STATUS;
    }
    if (status != CAIRO_STATUS_SUCCESS) {
      cairo_region_destroy(result);
      return RGN_ERROR;
    }
  }
  cairo_region_destroy(d->region);
  d->region = result;
  return RegionKind(result);
}

BOOL SetRectRgn(HRGN handle, int left, int top, int right, int bottom) {
  auto region = FindAs<Region>(handle, Kind::kRegion);
  if (!region) return FALSE;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  cairo_rectangle_int_t r{left, top, right - left, bottom - top};
  cairo_region_destroy(region->region);
  region->region = cairo_region_create_rectangle(&r);
  return TRUE;
}

int OffsetRgn(HRGN handle, int dx, int dy) {
  auto region = FindAs<Region>(handle, Kind::kRegion);
  if (!region) return RGN_ERROR;
  cairo_region_translate(region->region, dx, dy);
  return RegionKind(region->region);
}

int GetRgnBox(HRGN handle, RECT* box) {
  auto region = FindAs<Region>(handle, Kind::kRegion);
  if (!region || !box) return RGN_ERROR;
  cairo_rectangle_int_t r;
  cairo_region_get_extents(region->region, &r);
  *box = {r.x, r.y, r.x + r.width, r.y + r.height};
  return RegionKind(region->region);
}

BOOL PtInRegion(HRGN handle, int x, int y) {
  auto region = FindAs<Region>(handle, Kind::kRegion);
  return region && cairo_region_contains_point(region->region, x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN handle, const RECT* rect) {
  auto region = FindAs<Region>(handle, Kind::kRegion);
  if (!region || !rect) return FALSE;
  cairo_rectangle_int_t r{rect->left, rect->top, rect->right - rect->left,
                          rect->bottom - rect->top};
  return cairo_region_contains_rectangle(region->region, &r) != CAIRO_REGION_OVERLAP_OUT;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = FindAs<Region>(a, Kind::kRegion);
  auto rb = FindAs<Region>(b, Kind::kRegion);
  return ra && rb && cairo_region_equal(ra->region, rb->region) ? TRUE : FALSE;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0) return nullptr;
  auto object = std::make_shared<Palette>();
  const PALETTEENTRY* entries = palette->palPalEntry;
  object->entries.assign(entries, entries + palette->palNumEntries);
  return Register(std::move(object));
}

HPALETTE CreateHalftonePalette(HDC) {
  auto object = std::make_shared<Palette>();
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        object->entries.push_back({BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
  return Register(std::move(object));
}

UINT GetPaletteEntries(HPALETTE handle, UINT start, UINT count, PALETTEENTRY* entries) {
  auto palette = FindAs<Palette>(handle, Kind::kPalette);
  if (!palette) return 0;
  if (!entries) return static_cast<UINT>(palette->entries.size());
  UINT n = 0;
  for (UINT i = start; i < palette->entries.size() && n < count; ++i, ++n)
    entries[n] = palette->entries[i];
  return n;
}

int GetObjectW(HGDIOBJ handle, int size, void* out) {
  auto object = Find(handle);
  if (!object) return 0;
  auto copy = [&](const void* what, int what_size) {
    if (!out) return what_size;
    if (size <= 0) return 0;
    int n = size < what_size ? size : what_size;
    std::memcpy(out, what, n);
    return n;
  };
  switch (object->kind) {
    case Kind::kFont:
      return copy(&static_cast<Font&>(*object).font, sizeof(LOGFONTW));
    case Kind::kPen:
      return copy(&static_cast<Pen&>(*object).pen, sizeof(LOGPEN));
    case Kind::kBrush:
      return copy(&static_cast<Brush&>(*object).brush, sizeof(LOGBRUSH));
    case Kind::kPalette: {
      WORD n = static_cast<WORD>(static_cast<Palette&>(*object).entries.size());
      return copy(&n, sizeof(n));
    }
    case Kind::kBitmap: {
      auto& b = static_cast<Bitmap&>(*object);
      BITMAP info;
      info.bmWidth = b.width;
      info.bmHeight = b.height;
      info.bmPlanes = 1;
      info.bmBitsPixel = static_cast<WORD>(b.bits_pixel);
      if (b.dib) {
        info.bmWidthBytes = static_cast<LONG>(DibStride(b.width, b.bits_pixel));
        info.bmBits =
            b.in_place ? static_cast<void*>(b.external) : static_cast<void*>(b.dib_bits.data());
      } else {
        info.bmWidthBytes = b.bits_pixel == 1 ? ((b.width + 15) / 16) * 2 : b.width * 4;
      }
      return copy(&info, sizeof(info));
    }
    case Kind::kRegion:
      return 0;
  }
  return 0;
}

BOOL DeleteObject(HGDIOBJ handle) {
  auto value = reinterpret_cast<uintptr_t>(handle);
  std::shared_ptr<Object> doomed;  // released outside the lock
  {
    std::lock_guard lock(g_mutex);
    auto it = g_objects.find(value >> kHandleShift);
    if (value == 0 || it == g_objects.end()) return FALSE;
    if (it->second->stock >= 0) return TRUE;  // stock objects stay
    doomed = std::move(it->second);
    g_objects.erase(it);
    --g_live;
  }
  MetaForget(doomed->id);
  return TRUE;
}

namespace plat::gdi {
long LiveObjects() {
  std::lock_guard lock(g_mutex);
  return g_live;
}
}  // namespace plat::gdi
