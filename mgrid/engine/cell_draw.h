// The multi-row grid's drawing primitives over a cell format: the background by draw type
// (fill, blended fill over a background picture, placed or stretched picture), the border
// with the shared-line rule, single-line text and ";"-separated text lines with margins,
// alignment, a left clip edge and the sort icon, the transparent blit and the blend used by
// the selection.
#pragma once

#include <string_view>

#include "mgrid/layout/cell_format.h"
#include "platform/gdi/types.h"

// The key colour the grid's pictures leave out.
constexpr COLORREF kMGridKeyColour = 0x00FF00;

// The icons a header draws beside its text (icon state 1 the first, 2 the second).
struct MGridIcons {
  HBITMAP first = nullptr;
  HBITMAP second = nullptr;
};

void DrawCellBackground(const CMGridCellFormat& format, HDC dc, const RECT& rect);
void DrawCellBorder(const CMGridCellFormat& format, HDC dc, const RECT& rect);
// Background, border and the text on one line; nothing when the cell lies left of the clip
// edge or is empty.
void DrawCellText(const CMGridCellFormat& format, HDC dc, const RECT& rect,
                  std::u16string_view text, int clip, const MGridIcons* icons = nullptr);
// The same with the text split into lines at ";", laid out as a block.
void DrawCellTextLines(const CMGridCellFormat& format, HDC dc, const RECT& rect,
                       std::u16string_view text, int clip, const MGridIcons* icons = nullptr);
// Copies the source stretched over the rectangle, leaving the key colour out.
void BlitTransparent(HDC dest, const RECT& rect, HDC source, int width, int height, COLORREF key);
// Blends a fill of the colour over the rectangle with constant alpha.
void BlendRect(HDC dc, const RECT& rect, COLORREF colour, BYTE alpha);
// The size of a bitmap (0 x 0 for none).
SIZE BitmapSize(HBITMAP bitmap);
