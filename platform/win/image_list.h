// Image lists: numbered pictures of one size (cx × cy) kept together, drawn by index. Every
// picture is held as 32-bit premultiplied pixels, so icons keep their transparency and bitmaps
// added with a mask or a mask colour lose the masked pixels. A list grows past the room asked
// for at creation whatever growth was asked (a list that refuses pictures shows wrong ones).
// The background colour, when set, is painted under the transparent pixels by ILD_NORMAL.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/types.h"
#include "platform/win/defs.h"

struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLORDDB = 0x00FE;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
constexpr UINT ILD_BLEND25 = 0x0002;
constexpr UINT ILD_BLEND50 = 0x0004;
constexpr UINT ILD_SELECTED = ILD_BLEND50;
constexpr UINT ILD_FOCUS = ILD_BLEND25;
constexpr UINT ILD_MASK = 0x0010;

constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// The state-image index kept in bits 12-15 of a list item's state.
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the bitmap cut into cx-wide pictures (its width / cx of them; a narrower bitmap gives
// one). With a monochrome mask, its 1 bits are transparent. Answers the first new index, -1
// on failure. A 32-bit bitmap with alpha keeps its alpha; one without is opaque.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Adds the bitmap with the pixels of the mask colour transparent.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Adds an icon: here the picture loader's icons, 32-bit DIB sections with their alpha.
int ImageList_AddIcon(HIMAGELIST list, HICON icon);
// Replaces picture i with an icon (i == -1 appends).
int ImageList_ReplaceIcon(HIMAGELIST list, int i, HICON icon);
BOOL ImageList_Remove(HIMAGELIST list, int i);  // i == -1 removes every picture
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// Draws picture i with its top left corner at (x, y). ILD_NORMAL puts the background colour
// (when not CLR_NONE) under transparent pixels; ILD_TRANSPARENT never does. The blend styles
// draw the picture as it is.
BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style);

namespace plat::win {
// Image lists alive in the process (for tests that check nothing is left behind).
int LiveImageListCount();
// Picture i as 0xAARRGGBB premultiplied pixels, row by row; empty for a bad index.
std::vector<uint32_t> ImageListPixels(HIMAGELIST list, int i);
}  // namespace plat::win
