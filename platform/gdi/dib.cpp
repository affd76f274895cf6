// Device-independent bitmaps: DIB sections, reading and writing DIB rows, and the
// conversion between a DIB's layout and the 32-bit pixels drawing works on.
//
// A DIB's rows (BITMAPINFOHEADER biSize bytes, then for BI_BITFIELDS three DWORD masks,
// then the colour table of RGBQUADs):
//   bits  row bytes              pixel
//   1     ceil(w/8) -> 4-aligned  colour-table index, high bit first
//   4     ceil(w/2) -> 4-aligned  colour-table index, high nibble first
//   8     w -> 4-aligned          colour-table index
//   16    2w -> 4-aligned         little-endian WORD, 5-5-5 (BI_RGB) or the masks
//   24    3w -> 4-aligned         blue, green, red
//   32    4w                      blue, green, red, alpha (or the masks)
// Rows run bottom-up for a positive biHeight, top-down for a negative one.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"

namespace plat::gdi::detail {
namespace {

// Caps a DIB's size: no drawing surface of this system needs more than 2^28 pixels.
constexpr int64_t kMaxDibPixels = int64_t{1} << 28;

std::mutex g_sections_mutex;
std::vector<std::weak_ptr<Bitmap>> g_sections;  // DIB sections that convert

struct Layout {
  int bits = 0;
  bool top_down = false;
  int width = 0;
  int height = 0;
  const RGBQUAD* colours = nullptr;
  int colour_count = 0;
  DWORD masks[3] = {0, 0, 0};
};

int Shift(DWORD mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

int Width(DWORD mask) {
  mask >>= Shift(mask);
  int w = 0;
  while (mask & 1) {
    mask >>= 1;
    ++w;
  }
  return w;
}

BYTE Expand(DWORD value, DWORD mask) {
  if (!mask) return 0;
  int w = Width(mask);
  DWORD v = (value & mask) >> Shift(mask);
  if (w >= 8) return static_cast<BYTE>(v >> (w - 8));
  return static_cast<BYTE>((v * 255 + ((1u << w) - 1) / 2) / ((1u << w) - 1));
}

DWORD Pack(BYTE c, DWORD mask) {
  if (!mask) return 0;
  int w = Width(mask);
  DWORD v = w >= 8 ? DWORD{c} << (w - 8) : DWORD{c} >> (8 - w);
  return (v << Shift(mask)) & mask;
}

bool Read(const BITMAPINFO* info, Layout* out) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return false;
  out->bits = h.biBitCount;
  out->width = h.biWidth;
  out->top_down = h.biHeight < 0;
  out->height = out->top_down ? static_cast<int>(-int64_t{h.biHeight}) : h.biHeight;
  if (int64_t{out->width} * out->height > kMaxDibPixels) return false;
  auto* after = reinterpret_cast<const BYTE*>(info) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    if (out->bits != 16 && out->bits != 32) return false;
    std::memcpy(out->masks, after, sizeof out->masks);
    after += sizeof out->masks;
  } else if (h.biCompression == BI_RGB) {
    if (out->bits == 16) {
      out->masks[0] = 0x7C00, out->masks[1] = 0x03E0, out->masks[2] = 0x001F;
    } else if (out->bits == 32) {
      out->masks[0] = 0xFF0000, out->masks[1] = 0xFF00, out->masks[2] = 0xFF;
    }
  } else {
    return false;
  }
  if (!DibBitCountSupported(out->bits)) return false;
  out->colour_count = DibColours(h);
  out->colours = reinterpret_cast<const RGBQUAD*>(after);
  return true;
}

uint32_t FromQuad(const RGBQUAD& q) {
  return (uint32_t{q.rgbRed} << 16) | (uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
}

// The colour-table index nearest to a pixel.
int Nearest(const Layout& l, uint32_t p) {
  int best = 0;
  long best_distance = -1;
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  for (int i = 0; i < l.colour_count; ++i) {
    const RGBQUAD& q = l.colours[i];
    long d = long(q.rgbRed - r) * (q.rgbRed - r) + long(q.rgbGreen - g) * (q.rgbGreen - g) +
             long(q.rgbBlue - b) * (q.rgbBlue - b);
    if (best_distance < 0 || d < best_distance) {
      best = i;
      best_distance = d;
      if (d == 0) break;
    }
  }
  return best;
}

}  // namespace

size_t DibStride(int width, int bits_pixel) {
  if (width <= 0 || bits_pixel <= 0) return 0;
  return ((static_cast<size_t>(width) * bits_pixel + 31) / 32) * 4;
}

int DibColours(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  int implied = 1 << h.biBitCount;
  if (h.biClrUsed == 0 || h.biClrUsed > static_cast<DWORD>(implied)) return implied;
  return static_cast<int>(h.biClrUsed);
}

void PixelsToDib(const uint32_t* pixels, int width, int height, const BITMAPINFO* info,
                 uint8_t* bits, int first_row, int rows) {
  Layout l;
  if (!Read(info, &l)) return;
  size_t stride = DibStride(l.width, l.bits);
  int w = std::min(width, l.width);
  for (int r = 0; r < rows; ++r) {
    int dib_row = first_row + r;  // counted in the DIB's own order
    int y = l.top_down ? dib_row : l.height - 1 - dib_row;
    if (y < 0 || y >= height || dib_row >= l.height) continue;
    const uint32_t* src = pixels + static_cast<size_t>(y) * width;
    uint8_t* row = bits + stride * r;
    for (int x = 0; x < w; ++x) {
      uint32_t p = src[x];
      switch (l.bits) {
        case 1: {
          BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
          if (Nearest(l, p))
            row[x / 8] |= bit;
          else
            row[x / 8] &= ~bit;
          break;
        }
        case 4: {
          BYTE v = static_cast<BYTE>(Nearest(l, p));
          row[x / 2] = x % 2 ? (row[x / 2] & 0xF0) | v : (row[x / 2] & 0x0F) | (v << 4);
          break;
        }
        case 8:
          row[x] = static_cast<BYTE>(Nearest(l, p));
          break;
        case 16: {
          DWORD v = Pack((p >> 16) & 0xFF, l.masks[0]) | Pack((p >> 8) & 0xFF, l.masks[1]) |
                    Pack(p & 0xFF, l.masks[2]);
          row[2 * x] = v & 0xFF;
          row[2 * x + 1] = (v >> 8) & 0xFF;
          break;
        }
        case 24:
          row[3 * x] = p & 0xFF;
          row[3 * x + 1] = (p >> 8) & 0xFF;
          row[3 * x + 2] = (p >> 16) & 0xFF;
          break;
        case 32: {
          DWORD v = Pack((p >> 16) & 0xFF, l.masks[0]) | Pack((p >> 8) & 0xFF, l.masks[1]) |
                    Pack(p & 0xFF, l.masks[2]);
          if (info->bmiHeader.biCompression == BI_RGB) v |= p & 0xFF000000;
          std::memcpy(row + 4 * x, &v, 4);
          break;
        }
      }
    }
  }
}

void DibToPixels(const uint8_t* bits, const BITMAPINFO* info, uint32_t* pixels, int width,
                 int height, int first_row, int rows) {
  Layout l;
  if (!Read(info, &l)) return;
  size_t stride = DibStride(l.width, l.bits);
  int w = std::min(width, l.width);
  auto colour = [&](int index) -> uint32_t {
    return index < l.colour_count ? FromQuad(l.colours[index]) : 0;
  };
  for (int r = 0; r < rows; ++r) {
    int dib_row = first_row + r;
    int y = l.top_down ? dib_row : l.height - 1 - dib_row;
    if (y < 0 || y >= height || dib_row >= l.height) continue;
    uint32_t* dst = pixels + static_cast<size_t>(y) * width;
    const uint8_t* row = bits + stride * r;
    for (int x = 0; x < w; ++x) {
      switch (l.bits) {
        case 1:
          dst[x] = colour((row[x / 8] >> (7 - x % 8)) & 1);
          break;
        case 4:
          dst[x] = colour(x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
          break;
        case 8:
          dst[x] = colour(row[x]);
          break;
        case 16: {
          DWORD v = row[2 * x] | (DWORD{row[2 * x + 1]} << 8);
          dst[x] = (uint32_t{Expand(v, l.masks[0])} << 16) |
                   (uint32_t{Expand(v, l.masks[1])} << 8) | Expand(v, l.masks[2]);
          break;
        }
        case 24:
          dst[x] = (uint32_t{row[3 * x + 2]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
          break;
        case 32: {
          DWORD v;
          std::memcpy(&v, row + 4 * x, 4);
          uint32_t alpha = info->bmiHeader.biCompression == BI_RGB ? (v & 0xFF000000) : 0;
          dst[x] = alpha | (uint32_t{Expand(v, l.masks[0])} << 16) |
                   (uint32_t{Expand(v, l.masks[1])} << 8) | Expand(v, l.masks[2]);
          break;
        }
      }
    }
  }
}

}  // namespace plat::gdi::detail

using namespace plat::gdi::detail;

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD) {
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS) return nullptr;
  Layout l;
  if (!Read(info, &l)) return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->dib = true;
  bitmap->width = l.width;
  bitmap->height = l.height;
  bitmap->bits_pixel = l.bits;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  size_t header = h.biSize + (h.biCompression == BI_BITFIELDS ? 12 : 0) +
                  sizeof(RGBQUAD) * static_cast<size_t>(l.colour_count);
  auto* start = reinterpret_cast<const uint8_t*>(info);
  bitmap->dib_header.assign(start, start + header);
  if (l.bits == 32 && l.top_down && h.biCompression == BI_RGB) {
    // Drawn in place: the pixels are the bits.
    bitmap->in_place = true;
    bitmap->pixels.assign(static_cast<size_t>(l.width) * l.height, 0);
    bitmap->external = bitmap->pixels.data();
  } else {
    bitmap->dib_bits.assign(DibStride(l.width, l.bits) * static_cast<size_t>(l.height), 0);
    bitmap->Data();
    DibToPixels(bitmap->dib_bits.data(), info, bitmap->Data(), l.width, l.height, 0, l.height);
  }
  if (bits)
    *bits = bitmap->in_place ? static_cast<void*>(bitmap->external)
                             : static_cast<void*>(bitmap->dib_bits.data());
  {
    std::lock_guard lock(g_sections_mutex);
    std::erase_if(g_sections, [](const auto& w) { return w.expired(); });
    if (!bitmap->in_place) g_sections.push_back(bitmap);
  }
  return Register(std::move(bitmap));
}

BOOL GdiFlush() {
  std::vector<std::shared_ptr<Bitmap>> live;
  {
    std::lock_guard lock(g_sections_mutex);
    for (auto& w : g_sections)
      if (auto b = w.lock()) live.push_back(std::move(b));
  }
  for (auto& b : live) b->SyncOut();
  return TRUE;
}

int GetDIBits(HDC, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
  auto bitmap = FindAs<Bitmap>(handle, Kind::kBitmap);
  if (!bitmap || !info || usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits) {
    if (h.biBitCount == 0) {
      h.biWidth = bitmap->width;
      h.biHeight = bitmap->height;
      h.biPlanes = 1;
      h.biBitCount = static_cast<WORD>(bitmap->bits_pixel);
      h.biCompression = BI_RGB;
    }
    h.biSizeImage = static_cast<DWORD>(DibStride(h.biWidth, h.biBitCount) *
                                       static_cast<size_t>(std::abs(h.biHeight)));
    return bitmap->height;
  }
  if (h.biWidth != bitmap->width || std::abs(h.biHeight) != bitmap->height) return 0;
  if (h.biBitCount <= 8 && h.biClrUsed == 0) {
    // Fill in a grey ramp (black and white for 1 bit) as the colour table asked for.
    int n = 1 << h.biBitCount;
    auto* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + h.biSize);
    for (int i = 0; i < n; ++i) {
      BYTE v = static_cast<BYTE>(i * 255 / (n - 1));
      table[i] = {v, v, v, 0};
    }
  }
  if (start >= static_cast<UINT>(bitmap->height)) return 0;
  lines = std::min<UINT>(lines, static_cast<UINT>(bitmap->height) - start);
  bitmap->SyncIn();
  if (bitmap->surface) cairo_surface_flush(bitmap->surface);
  PixelsToDib(bitmap->Data(), bitmap->width, bitmap->height, info, static_cast<uint8_t*>(bits),
              static_cast<int>(start), static_cast<int>(lines));
  return static_cast<int>(lines);
}

int SetDIBits(HDC, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
  auto bitmap = FindAs<Bitmap>(handle, Kind::kBitmap);
  if (!bitmap || !info || !bits || usage != DIB_RGB_COLORS) return 0;
  if (info->bmiHeader.biWidth <= 0) return 0;
  bitmap->SyncIn();
  if (start >= static_cast<UINT>(bitmap->height)) return 0;
  lines = std::min<UINT>(lines, static_cast<UINT>(bitmap->height) - start);
  DibToPixels(static_cast<const uint8_t*>(bits), info, bitmap->Data(), bitmap->width,
              bitmap->height, static_cast<int>(start), static_cast<int>(lines));
  if (bitmap->surface) cairo_surface_mark_dirty(bitmap->surface);
  bitmap->Touched();
  return static_cast<int>(lines);
}

namespace plat::gdi {
PixelView ViewPixels(HBITMAP handle) {
  PixelView out;
  auto bitmap = FindAs<Bitmap>(handle, Kind::kBitmap);
  if (!bitmap) return out;
  bitmap->SyncIn();
  if (bitmap->surface) cairo_surface_flush(bitmap->surface);
  out.width = bitmap->width;
  out.height = bitmap->height;
  out.data = bitmap->Data();
  out.keep = std::move(bitmap);
  return out;
}

Pixels ReadPixels(HBITMAP handle) {
  Pixels out;
  const PixelView view = ViewPixels(handle);
  if (!view.data) return out;
  out.width = view.width;
  out.height = view.height;
  out.argb.assign(view.data, view.data + static_cast<size_t>(out.width) * out.height);
  const auto* bitmap = static_cast<const Bitmap*>(view.keep.get());
  bool keep_alpha = bitmap->dib && bitmap->bits_pixel == 32;
  if (!keep_alpha)
    for (auto& p : out.argb) p &= 0x00FFFFFF;
  return out;
}
}  // namespace plat::gdi
