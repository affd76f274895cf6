// The image list model: each picture a 32-bit top-down DIB section of premultiplied pixels,
// so that drawing is one alpha blend.
#include "platform/win/image_list.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"

struct _IMAGELIST {
  int cx = 16;
  int cy = 16;
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  struct Picture {
    HBITMAP bitmap = nullptr;  // cx * cy pixels, 0xAARRGGBB premultiplied
  };
  std::vector<Picture> pictures;
};

namespace {

std::atomic<int> g_live_lists{0};

bool Valid(HIMAGELIST list) { return list != nullptr; }

// A cx by cy 32-bit top-down DIB section of transparent black pixels, and its pixels.
HBITMAP MakeSection(int cx, int cy, uint32_t** pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = cx;
  info.bmiHeader.biHeight = -cy;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  *pixels = bitmap ? static_cast<uint32_t*>(bits) : nullptr;
  return bitmap;
}

// Cuts the source into cx-wide pictures, each written straight into its section.
// transparent(x, y, pixel) tells a pixel to drop; a source whose pixels all have alpha 0
// counts as opaque.
template <class Transparent>
int AddPictures(HIMAGELIST list, const plat::gdi::Pixels& source, Transparent transparent,
                bool keep_alpha) {
  if (!Valid(list) || source.width <= 0 || source.height <= 0) return -1;
  bool has_alpha = keep_alpha && std::any_of(source.argb.begin(), source.argb.end(),
                                             [](uint32_t p) { return (p >> 24) != 0; });
  int count = std::max(1, source.width / list->cx);
  int first = static_cast<int>(list->pictures.size());
  for (int n = 0; n < count; ++n) {
    _IMAGELIST::Picture picture;
    uint32_t* pixels = nullptr;
    picture.bitmap = MakeSection(list->cx, list->cy, &pixels);
    const int width = std::min(list->cx, source.width - n * list->cx);
    for (int y = 0; pixels && y < std::min(list->cy, source.height); ++y) {
      const uint32_t* from = &source.argb[static_cast<size_t>(y) * source.width] + n * list->cx;
      uint32_t* to = pixels + static_cast<size_t>(y) * list->cx;
      for (int x = 0; x < width; ++x) {
        uint32_t p = from[x];
        if (transparent(n * list->cx + x, y, p)) continue;
        to[x] = has_alpha ? p : (0xFF000000u | (p & 0xFFFFFF));
      }
    }
    list->pictures.push_back(picture);
  }
  return first;
}

plat::gdi::Pixels IconPixels(HICON icon) {
  auto bitmap = reinterpret_cast<HBITMAP>(icon);
  if (!icon || GetObjectType(bitmap) != OBJ_BITMAP) return {};
  return plat::gdi::ReadPixels(bitmap);
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* list = new _IMAGELIST;
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->pictures.reserve(static_cast<size_t>(std::max(initial, 0)));
  ++g_live_lists;
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!Valid(list)) return FALSE;
  for (auto& p : list->pictures) DeleteObject(p.bitmap);
  delete list;
  --g_live_lists;
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  if (!image || GetObjectType(image) != OBJ_BITMAP) return -1;
  plat::gdi::Pixels source = plat::gdi::ReadPixels(image);
  if (!mask || GetObjectType(mask) != OBJ_BITMAP) {
    return AddPictures(
        list, source, [](int, int, uint32_t) { return false; }, true);
  }
  plat::gdi::Pixels holes = plat::gdi::ReadPixels(mask);
  return AddPictures(
      list, source,
      [&](int x, int y, uint32_t) {
        return x < holes.width && y < holes.height && (holes.at(x, y) & 0xFFFFFF) != 0;
      },
      true);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  if (!image || GetObjectType(image) != OBJ_BITMAP) return -1;
  // COLORREF is 0x00BBGGRR; the pixels are 0x00RRGGBB.
  uint32_t key = ((mask & 0xFF) << 16) | (mask & 0xFF00) | ((mask >> 16) & 0xFF);
  return AddPictures(
      list, plat::gdi::ReadPixels(image),
      [key](int, int, uint32_t p) { return (p & 0xFFFFFF) == key; }, false);
}

int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }

int ImageList_ReplaceIcon(HIMAGELIST list, int i, HICON icon) {
  if (!Valid(list)) return -1;
  plat::gdi::Pixels source = IconPixels(icon);
  if (source.width <= 0) return -1;
  // An icon is one picture, scaled to the list's size by nearest pixel.
  plat::gdi::Pixels one;
  one.width = list->cx;
  one.height = list->cy;
  one.argb.resize(static_cast<size_t>(one.width) * one.height);
  for (int y = 0; y < one.height; ++y)
    for (int x = 0; x < one.width; ++x)
      one.argb[static_cast<size_t>(y) * one.width + x] =
          source.at(x * source.width / one.width, y * source.height / one.height);
  if (i < 0)
    return AddPictures(
        list, one, [](int, int, uint32_t) { return false; }, true);
  if (i >= static_cast<int>(list->pictures.size())) return -1;
  HIMAGELIST scratch = ImageList_Create(list->cx, list->cy, list->flags, 1, 0);
  AddPictures(
      scratch, one, [](int, int, uint32_t) { return false; }, true);
  DeleteObject(list->pictures[static_cast<size_t>(i)].bitmap);
  list->pictures[static_cast<size_t>(i)] = std::move(scratch->pictures[0]);
  scratch->pictures.clear();
  ImageList_Destroy(scratch);
  return i;
}

BOOL ImageList_Remove(HIMAGELIST list, int i) {
  if (!Valid(list)) return FALSE;
  if (i == -1) {
    for (auto& p : list->pictures) DeleteObject(p.bitmap);
    list->pictures.clear();
    return TRUE;
  }
  if (i < 0 || i >= static_cast<int>(list->pictures.size())) return FALSE;
  DeleteObject(list->pictures[static_cast<size_t>(i)].bitmap);
  list->pictures.erase(list->pictures.begin() + i);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  return Valid(list) ? static_cast<int>(list->pictures.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!Valid(list) || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
  if (!Valid(list)) return CLR_NONE;
  COLORREF old = list->background;
  list->background = colour;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) { return Valid(list) ? list->background : CLR_NONE; }

BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style) {
  if (!Valid(list) || !dc || i < 0 || i >= static_cast<int>(list->pictures.size())) return FALSE;
  if (!(style & ILD_TRANSPARENT) && list->background != CLR_NONE &&
      list->background != CLR_DEFAULT) {
    HBRUSH brush = CreateSolidBrush(list->background);
    RECT r{x, y, x + list->cx, y + list->cy};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, list->pictures[static_cast<size_t>(i)].bitmap);
  BLENDFUNCTION blend;
  blend.SourceConstantAlpha = 255;
  blend.AlphaFormat = AC_SRC_ALPHA;
  BOOL ok = AlphaBlend(dc, x, y, list->cx, list->cy, memory, 0, 0, list->cx, list->cy, blend);
  SelectObject(memory, old);
  DeleteDC(memory);
  return ok;
}

namespace plat::win {

int LiveImageListCount() { return g_live_lists.load(); }

std::vector<uint32_t> ImageListPixels(HIMAGELIST list, int i) {
  if (!Valid(list) || i < 0 || i >= static_cast<int>(list->pictures.size())) return {};
  return plat::gdi::ReadPixels(list->pictures[static_cast<size_t>(i)].bitmap).argb;
}

}  // namespace plat::win
