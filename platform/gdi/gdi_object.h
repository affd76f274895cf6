// Inside the drawing layer: the object table behind the handles. Objects are shared
// pointers, so a device context keeps what it has selected alive after DeleteObject.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/types.h"

namespace plat::gdi::detail {

enum class Kind { kPen, kBrush, kFont, kBitmap, kRegion, kPalette };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  int stock = -1;   // the stock index of a stock object
  uint64_t id = 0;  // the handle's number
};

struct Pen : Object {
  Pen() : Object(Kind::kPen) {}
  LOGPEN pen;
};

struct Bitmap;

struct Brush : Object {
  Brush() : Object(Kind::kBrush) {}
  LOGBRUSH brush;
  std::shared_ptr<Bitmap> pattern;  // BS_PATTERN
  bool dc_brush = false;            // DC_BRUSH: the colour is the DC's
};

struct Font : Object {
  Font() : Object(Kind::kFont) {}
  LOGFONTW font;
};

// Pixels are 32-bit words 0xAARRGGBB, top row first, stride = width; a monochrome bitmap
// holds only black and white. A DIB section of another layout keeps its own bits beside
// and converts at the sync points (see CreateDIBSection).
struct Bitmap : Object {
  Bitmap() : Object(Kind::kBitmap) {}
  ~Bitmap() override;
  int width = 0;
  int height = 0;
  int bits_pixel = 32;  // 1 or 32 for device bitmaps; the DIB's count for DIB sections
  bool dib = false;
  bool in_place = false;            // 32-bit top-down DIB: pixels are the bits
  std::vector<uint32_t> pixels;     // when not in place; allocated when first needed
  uint32_t fill = 0;                // the colour the pixels start with: black, as new bitmaps are
  uint32_t* external = nullptr;     // the in-place bits
  std::vector<uint8_t> dib_bits;    // the DIB's own bits when not in place
  std::vector<uint8_t> dib_header;  // BITMAPINFOHEADER, masks and colour table
  bool surface_newer = false;       // drawing not yet copied to dib_bits
  HDC selected_in = nullptr;
  cairo_surface_t* surface = nullptr;  // over the pixels, made on demand

  uint32_t* Data();          // allocates the pixels when needed (of the fill colour)
  cairo_surface_t* Cairo();  // a surface over Data()
  void ReleaseCairo();
  // Bring the pixels up to date with bits the caller may have written, before a use.
  void SyncIn();
  // Mark the pixels changed by drawing.
  void Touched();
  // Copy the pixels into the DIB bits.
  void SyncOut();
};

struct Region : Object {
  Region() : Object(Kind::kRegion) {}
  ~Region() override;
  cairo_region_t* region = nullptr;
};

struct Palette : Object {
  Palette() : Object(Kind::kPalette) {}
  std::vector<PALETTEENTRY> entries;
};

// The 1 x 1 monochrome bitmap every memory DC starts with: a stock object.
constexpr int kDefaultBitmap = 20;
std::shared_ptr<Bitmap> DefaultBitmap();

HGDIOBJ Register(std::shared_ptr<Object> object);
std::shared_ptr<Object> Find(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> FindAs(HGDIOBJ handle, Kind kind) {
  auto object = Find(handle);
  if (!object || object->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(object);
}
HGDIOBJ HandleOf(const Object& object);

// The kind of a cairo region as GDI names it.
int RegionKind(const cairo_region_t* region);

// Converts 32-bit pixels to and from a DIB's rows (header of biSize bytes, then masks and
// colour table). Rows beyond the pixels are left alone.
void PixelsToDib(const uint32_t* pixels, int width, int height, const BITMAPINFO* info,
                 uint8_t* bits, int first_row, int rows);
void DibToPixels(const uint8_t* bits, const BITMAPINFO* info, uint32_t* pixels, int width,
                 int height, int first_row, int rows);
// 1, 4, 8, 16, 24 and 32 bits per pixel.
constexpr bool DibBitCountSupported(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}
// Bytes of one DIB row; 0 for an unsupported layout.
size_t DibStride(int width, int bits_pixel);
// The colour table's entries of a DIB header (implied by the bit count when biClrUsed is 0).
int DibColours(const BITMAPINFOHEADER& header);

}  // namespace plat::gdi::detail
