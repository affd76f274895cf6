// The drawing primitives of a cell format. Background and border first, then the text in
// the rectangle shrunk by the margins, placed by the align flags; nothing of a cell is drawn
// left of the clip edge.
#include "mgrid/engine/cell_draw.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mgrid/layout/layout_text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"

namespace {

// Bits of the draw type.
constexpr int kDrawPlaced = 1;
constexpr int kDrawStretched = 2;
constexpr int kDrawBlend = 4;
constexpr int kDrawTransparent = 8;
// Where the sort icon goes: this far right of the text, or this far from the cell's edge.
constexpr int kIconGap = 10;
constexpr int kIconEdge = 2;

// Solid brushes and one-pixel pens by colour, made once: a paint fills and outlines
// thousands of cells in a few colours. A cache that grows too large is emptied.
constexpr size_t kMaxCachedByColour = 64;

template <HGDIOBJ (*kMake)(COLORREF)>
class ColourCache {
 public:
  ~ColourCache() { Clear(); }
  HGDIOBJ Get(COLORREF colour) {
    for (const auto& [key, object] : objects_)
      if (key == colour) return object;
    if (objects_.size() >= kMaxCachedByColour) Clear();
    HGDIOBJ object = kMake(colour);
    objects_.emplace_back(colour, object);
    return object;
  }

 private:
  void Clear() {
    for (const auto& entry : objects_) DeleteObject(entry.second);
    objects_.clear();
  }
  std::vector<std::pair<COLORREF, HGDIOBJ>> objects_;
};

HGDIOBJ MakeBrush(COLORREF colour) { return CreateSolidBrush(colour); }
HGDIOBJ MakePen(COLORREF colour) { return CreatePen(PS_SOLID, 1, colour); }

HBRUSH Brush(COLORREF colour) {
  static thread_local ColourCache<MakeBrush> brushes;
  return static_cast<HBRUSH>(brushes.Get(colour));
}

HPEN Pen(COLORREF colour) {
  static thread_local ColourCache<MakePen> pens;
  return static_cast<HPEN>(pens.Get(colour));
}

void Fill(HDC dc, const RECT& r, COLORREF colour) { FillRect(dc, &r, Brush(colour)); }

// Draws a bitmap at (x, y), cut to w x h from (sx, sy) of the source, or stretched.
void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                bool transparent, COLORREF key) {
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  if (transparent) {
    TransparentBlt(dc, x, y, w, h, source, sx, sy, sw, sh, key);
  } else if (w == sw && h == sh) {
    BitBlt(dc, x, y, w, h, source, sx, sy, SRCCOPY);
  } else {
    StretchBlt(dc, x, y, w, h, source, sx, sy, sw, sh, SRCCOPY);
  }
  SelectObject(source, old);
  DeleteDC(source);
}

// The text's y in T by the vertical align bits, for a block of the height.
int AlignY(int align, const RECT& t, int height) {
  if (align & 16) return (t.bottom - t.top) / 2 + t.top - height / 2;
  if (align & 32) return t.bottom - height;
  return t.top;
}

int AlignX(int align, const RECT& t, int width) {
  if (align & 2) return (t.right - t.left) / 2 + t.left - width / 2;
  if (align & 4) return t.right - width;
  return t.left;
}

// Text extents by font, device and text, measured once: a paint measures every cell's text
// to place it, and most texts come back paint after paint (codes, dates, unchanged rows).
// An extent depends only on the font, the backend and the mapping's scale, which the key
// holds. A cache that grows too large is emptied.
constexpr size_t kMaxCachedExtents = 8192;

class ExtentCache {
 public:
  SIZE Get(HDC dc, const LOGFONTW& lf, std::u16string_view text) {
    SIZE window{}, viewport{};
    GetWindowExtEx(dc, &window);
    GetViewportExtEx(dc, &viewport);
    const int backend = static_cast<int>(plat::gdi::BackendOf(dc));
    const int scale[5] = {backend, static_cast<int>(window.cx), static_cast<int>(window.cy),
                          static_cast<int>(viewport.cx), static_cast<int>(viewport.cy)};
    key_.assign(reinterpret_cast<const char*>(&lf), sizeof lf);
    key_.append(reinterpret_cast<const char*>(scale), sizeof scale);
    key_.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
    if (auto it = extents_.find(key_); it != extents_.end()) return it->second;
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    if (extents_.size() >= kMaxCachedExtents) extents_.clear();
    extents_.emplace(key_, size);
    return size;
  }

 private:
  std::string key_;
  std::unordered_map<std::string, SIZE> extents_;
};

// The extent of text in the font lf, which is selected into dc.
SIZE MeasureText(HDC dc, const LOGFONTW& lf, std::u16string_view text) {
  static thread_local ExtentCache cache;
  return cache.Get(dc, lf, text);
}

// Fonts by description, made once: a paint draws thousands of cells in a few fonts. The
// cache is emptied when it holds too many (the pixels are those of a font made anew).
constexpr size_t kMaxCachedFonts = 64;

class FontCache {
 public:
  ~FontCache() { Clear(); }
  HFONT Get(const LOGFONTW& lf) {
    for (const auto& [key, font] : fonts_)
      if (std::memcmp(&key, &lf, sizeof lf) == 0) return font;
    if (fonts_.size() >= kMaxCachedFonts) Clear();
    HFONT font = CreateFontIndirectW(&lf);
    fonts_.emplace_back(lf, font);
    return font;
  }

 private:
  void Clear() {
    for (const auto& entry : fonts_) DeleteObject(entry.second);
    fonts_.clear();
  }
  std::vector<std::pair<LOGFONTW, HFONT>> fonts_;
};

// The format's font (its '@' font attributes applied), selected while the object lives.
class CellFont {
 public:
  CellFont(const CMGridCellFormat& format, HDC dc) : dc_(dc) {
    static thread_local FontCache cache;
    LOGFONTW got = format.GetLogFont();
    std::memcpy(&lf_, &got, sizeof lf_);
    old_ = SelectObject(dc, cache.Get(lf_));
  }
  ~CellFont() { SelectObject(dc_, old_); }
  CellFont(const CellFont&) = delete;
  CellFont& operator=(const CellFont&) = delete;

  // The extent of text in this font.
  SIZE Measure(std::u16string_view text) const { return MeasureText(dc_, lf_, text); }

 private:
  HDC dc_;
  HGDIOBJ old_;
  LOGFONTW lf_{};
};

void Write(const CMGridCellFormat& format, HDC dc, int x, int y, const RECT& clip,
           std::u16string_view text) {
  if (clip.right <= clip.left || clip.bottom <= clip.top) return;
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF colour = SetTextColor(dc, format.GetColor());
  ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, text.data(), static_cast<UINT>(text.size()), nullptr);
  SetTextColor(dc, colour);
  SetBkMode(dc, mode);
}

// Places the icon for the text's line at x..x+cx; may cut T's right edge.
void DrawIcon(const CMGridCellFormat& format, HDC dc, const RECT& r, RECT* t, int x, int cx,
              const MGridIcons* icons) {
  if (!icons || format.GetIconState() == 0) return;
  HBITMAP icon = format.GetIconState() == 1 ? icons->first : icons->second;
  const SIZE size = BitmapSize(icons->first ? icons->first : icon);
  if (!icon || size.cx <= 0) return;
  int ix = x + cx + kIconGap;
  int iw = size.cx;
  if (x + cx + size.cx + kIconGap + kIconEdge > r.right) {
    ix = r.right - size.cx - kIconEdge;
    t->right = std::min<LONG>(t->right, r.right - size.cx - 2 * kIconEdge);
  }
  if (ix < r.left + kIconEdge) {
    ix = r.left + kIconEdge;
    iw = r.right - r.left - 2 * kIconEdge;
  }
  const int iy = (r.top + r.bottom) / 2 - size.cy / 2;
  if (iy > r.top)
    DrawBitmap(dc, icon, ix, iy, iw, size.cy, 0, 0, iw, size.cy, true, kMGridKeyColour);
}

// The common start of the two text operations: false when nothing is to be drawn.
bool Prepare(const CMGridCellFormat& format, HDC dc, const RECT& rect, int clip, RECT* t) {
  if (rect.right <= clip || rect.right <= rect.left || rect.bottom <= rect.top) return false;
  RECT cell = rect;
  if (cell.left < clip) cell.left = clip;
  DrawCellBackground(format, dc, cell);
  DrawCellBorder(format, dc, cell);
  *t = RECT{rect.left + format.GetMargin(0), rect.top + format.GetMargin(1),
            rect.right - format.GetMargin(2), rect.bottom - format.GetMargin(3)};
  return true;
}

}  // namespace

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP bm;
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) return SIZE{0, 0};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

void BlendRect(HDC dc, const RECT& rect, COLORREF colour, BYTE alpha) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  Fill(memory, RECT{0, 0, w, h}, colour);
  BLENDFUNCTION blend;
  blend.SourceConstantAlpha = alpha;
  AlphaBlend(dc, rect.left, rect.top, w, h, memory, 0, 0, w, h, blend);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

void BlitTransparent(HDC dest, const RECT& rect, HDC source, int width, int height, COLORREF key) {
  TransparentBlt(dest, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, source,
                 0, 0, width, height, key);
}

void DrawCellBackground(const CMGridCellFormat& format, HDC dc, const RECT& r) {
  const int type = format.GetDrawType();
  if (type == 0) {
    Fill(dc, r, format.GetBgColor());
    return;
  }
  if (type & kDrawBlend) {
    // Over a background picture the stored colour is blended; an '@' bgcolor is not read.
    const int rate = std::clamp(format.GetAlphaRate(), 0, 100);
    BlendRect(dc, r, format.GetStoredBgColor(), static_cast<BYTE>((100 - rate) * 255 / 100));
    return;
  }
  HBITMAP image = format.GetImage();
  const SIZE size = BitmapSize(image);
  const bool transparent = (type & kDrawTransparent) != 0;
  if (type & kDrawPlaced) {
    Fill(dc, r, format.GetBgColor());
    if (!image) return;
    const int align = format.GetAlign();
    int x = r.left, y = r.top;
    if (align & 16) y = (r.bottom - r.top) / 2 + r.top - size.cy / 2;
    if (align & 32) y = r.bottom - size.cy;
    if (align & 2) x = (r.right - r.left) / 2 + r.left - size.cx / 2;
    if (align & 4) x = r.right - size.cx;
    int sx = 0, sy = 0;
    if (x < r.left) {
      sx = r.left - x;
      x = r.left;
    }
    if (y < r.top) {
      sy = r.top - y;
      y = r.top;
    }
    const int w = std::min<int>(size.cx - sx, r.right - x);
    const int h = std::min<int>(size.cy - sy, r.bottom - y);
    DrawBitmap(dc, image, x, y, w, h, sx, sy, w, h, transparent, format.GetTransparentColor());
  } else if ((type & kDrawStretched) && image) {
    DrawBitmap(dc, image, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, size.cx, size.cy,
               transparent, format.GetTransparentColor());
  }
}

void DrawCellBorder(const CMGridCellFormat& format, HDC dc, const RECT& rect) {
  const int style = format.GetBorderStyle();
  if (style <= 0) return;
  if (style & 1) {
    // The left and top lines lie just outside the cell (a 0 counts as 1, so a cell at the
    // window's edge keeps its line), the right and bottom ones just inside: neighbours share.
    const int left = std::max<int>(rect.left, 1) - 1, top = std::max<int>(rect.top, 1) - 1;
    const POINT points[5] = {{left, top},
                             {rect.right - 1, top},
                             {rect.right - 1, rect.bottom - 1},
                             {left, rect.bottom - 1},
                             {left, top}};
    HGDIOBJ old = SelectObject(dc, Pen(format.GetBorderColor()));
    Polyline(dc, points, 5);
    SelectObject(dc, old);
    return;
  }
  UINT edge = 0;
  if (style & 2) {
    edge = BDR_RAISEDINNER;
  } else if (style & 4) {
    edge = BDR_SUNKENINNER;
  } else if (style & 8) {
    edge = BDR_RAISEDOUTER;
  } else if (style & 16) {
    edge = BDR_SUNKENOUTER;
  }
  if (!edge) return;
  RECT r = rect;
  DrawEdge(dc, &r, edge, BF_RECT);
}

void DrawCellText(const CMGridCellFormat& format, HDC dc, const RECT& rect,
                  std::u16string_view text, int clip, const MGridIcons* icons) {
  RECT t;
  if (!Prepare(format, dc, rect, clip, &t) || text.empty()) return;
  CellFont font(format, dc);
  const SIZE size = font.Measure(text);
  const int align = format.GetAlign();
  const int y = AlignY(align, t, size.cy);
  const int x = AlignX(align, t, size.cx);
  if (t.left < clip) t.left = clip + 2;
  DrawIcon(format, dc, rect, &t, x, size.cx, icons);
  RECT clip_rect = t;
  clip_rect.bottom = y + size.cy;
  Write(format, dc, x, y, clip_rect, text);
}

void DrawCellTextLines(const CMGridCellFormat& format, HDC dc, const RECT& rect,
                       std::u16string_view text, int clip, const MGridIcons* icons) {
  RECT t;
  if (!Prepare(format, dc, rect, clip, &t) || text.empty()) return;
  CellFont font(format, dc);
  const SIZE whole = font.Measure(text);
  std::vector<std::u16string> lines;
  SplitByDelimiter(&lines, text, u";", u"", u'\0');
  const int n = static_cast<int>(lines.size());
  const int align = format.GetAlign();
  int y = AlignY(align, t, n * whole.cy);
  const int first_x = AlignX(align, t, whole.cx);
  if (t.left < clip) t.left = clip + 2;
  DrawIcon(format, dc, rect, &t, first_x, whole.cx, icons);
  for (const std::u16string& line : lines) {
    int x = first_x;
    if (n > 1 && (align & (2 | 4))) x = AlignX(align, t, font.Measure(line).cx);
    RECT band = t;
    band.top = y;
    band.bottom = std::min<LONG>(y + whole.cy, rect.bottom);
    Write(format, dc, x, y, band, line);
    y += whole.cy;
  }
}
