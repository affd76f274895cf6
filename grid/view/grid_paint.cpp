// The grid's paint pipeline: the order of header, summary bands, body rows, focus marks and
// border for OnDraw and RedrawNow, the indicator column, rows past the data, the built-in
// pictures and the two text-drawing routines every painter shares.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "common/colour.h"
#include "common/split.h"
#include "common/wide_string.h"
#include "grid/expr/display_format.h"
#include "grid/view/grid_view.h"
#include "platform/gdi/objects.h"
#include "platform/sys/resource.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

extern const plat::ResourceModule kResourceModule_grid_view;

using plat::CComVariant;

namespace {

constexpr DISPID kDispIndicatorBkColor = 320;
constexpr DISPID kDispIndicatorColBkColor = 321;
constexpr DISPID kDispEmptyAreaColor = 322;
constexpr DISPID kDispFocusRect = 462;
constexpr DISPID kDispHeaderLineSpace = 490;
constexpr DISPID kDispHeadLeftTopLine = 475;
constexpr DISPID kDispEnableFixedColumn = 476;
constexpr DISPID kDispFixLineColor = 483;
constexpr DISPID kDispFixLineMode = 484;

constexpr int kPictureResource = 200;
constexpr char16_t kPictureType[] = u"GRIDPIC";
constexpr COLORREF kNoLine = 0xFF000000u;

// ---- Built-in pictures: text art from the module's resources, made into bitmaps once ----

struct Builtin {
  int width = 0;
  int height = 0;
  HBITMAP picture = nullptr;  // 32 bits, black where transparent
  HBITMAP mask = nullptr;     // monochrome, white where transparent
};

COLORREF ArtColour(char c) {
  switch (c) {
    case 'k':
      return RGB(0, 0, 0);
    case 'w':
      return RGB(255, 255, 255);
    case 'g':
      return RGB(160, 160, 160);
    case 'd':
      return RGB(96, 96, 96);
    case 'r':
      return RGB(220, 0, 0);
    case 'b':
      return RGB(0, 0, 200);
    case 'n':
      return RGB(0, 150, 0);
    default:
      return RGB(0, 0, 0);
  }
}

// Made from pixel rows directly, so the pictures never depend on the backend of the moment.
Builtin MakeBuiltin(int width, int height, const std::vector<std::string>& rows) {
  Builtin b;
  b.width = width;
  b.height = height;
  const int mask_stride = ((width + 15) / 16) * 2;
  std::vector<uint8_t> mask_bits(static_cast<size_t>(mask_stride) * height, 0);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const char c = y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size())
                         ? rows[y][x]
                         : '.';
      if (c == '.') {
        mask_bits[static_cast<size_t>(y) * mask_stride + x / 8] |= 0x80 >> (x % 8);
      } else {
        const COLORREF colour = ArtColour(c);
        pixels[static_cast<size_t>(y) * width + x] =
            (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
      }
    }
  }
  b.picture = CreateBitmap(width, height, 1, 32, pixels.data());
  b.mask = CreateBitmap(width, height, 1, 1, mask_bits.data());
  return b;
}

const std::map<int, Builtin>& Builtins() {
  static std::map<int, Builtin>* table = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    table = new std::map<int, Builtin>();  // kept for the life of the process
    HRSRC found = FindResourceW(&kResourceModule_grid_view, kPictureResource, kPictureType);
    const auto* bytes = static_cast<const char*>(LoadResource(&kResourceModule_grid_view, found));
    const DWORD size = SizeofResource(&kResourceModule_grid_view, found);
    if (!bytes) return;
    std::string text(bytes, size);
    int id = 0, width = 0, height = 0;
    std::vector<std::string> rows;
    auto flush = [&] {
      if (id > 0 && width > 0 && height > 0) (*table)[id] = MakeBuiltin(width, height, rows);
      rows.clear();
      id = 0;
    };
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '=') {
        flush();
        if (sscanf(line.c_str(), "= %d %d %d", &id, &width, &height) != 3) id = 0;
        continue;
      }
      rows.push_back(line);
    }
    flush();
  });
  return *table;
}

bool IsNoLine(COLORREF colour) { return colour == kNoLine; }

// The width of the edge a grid window's border style gives on each side (half of the
// layout's border allowance).
LONG WindowEdgeWidth(LONG style) {
  switch (style) {
    case 2:
    case 3:
      return 2;
    case 4:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

// ---- The view object ----

CGridView::CGridView(CLuGridU& grid) : g(grid) {}

CGridView::~CGridView() {
  for (HFONT& font : style_fonts_) {
    if (font) DeleteObject(std::exchange(font, nullptr));
  }
}

std::unique_ptr<CGridViewHooks> MakeGridView(CLuGridU& grid) {
  return std::make_unique<CGridView>(grid);
}

SIZE CGridView::BuiltinSize(int id) {
  auto it = Builtins().find(id);
  if (it == Builtins().end()) return SIZE{10, 10};
  return SIZE{it->second.width, it->second.height};
}

void CGridView::DrawBuiltinAt(HDC dc, int id, int x, int y) {
  auto it = Builtins().find(id);
  if (it == Builtins().end()) return;
  const Builtin& b = it->second;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, b.mask);
  const COLORREF old_text = SetTextColor(dc, RGB(0, 0, 0));
  const COLORREF old_back = SetBkColor(dc, RGB(255, 255, 255));
  BitBlt(dc, x, y, b.width, b.height, mem, 0, 0, SRCAND);
  SelectObject(mem, b.picture);
  BitBlt(dc, x, y, b.width, b.height, mem, 0, 0, SRCPAINT);
  SetTextColor(dc, old_text);
  SetBkColor(dc, old_back);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void CGridView::DrawBuiltin(HDC dc, int id, const RECT& target) {
  const SIZE size = BuiltinSize(id);
  DrawBuiltinAt(dc, id, (target.left + target.right - size.cx) / 2,
                (target.top + target.bottom - size.cy) / 2);
}

// ---- Colours and fonts ----

COLORREF CGridView::ColorProp(DISPID id, COLORREF fallback) const {
  return g.PropertyColor(id, fallback);
}

// "none" as a line colour means no line.
COLORREF CGridView::LineColor() const {
  if (!StrICmpW(g.m_lineColorText.c_str(), u"none")) return kNoLine;
  return static_cast<COLORREF>(g.m_lineColor);
}

COLORREF CGridView::HeadLineColor() const {
  if (!StrICmpW(g.m_headLineColorText.c_str(), u"none")) return kNoLine;
  return static_cast<COLORREF>(g.m_headLineColor);
}

// A font of the grid font's face and height with the style's weight, italic and underline.
HFONT CGridView::StyleFont(int style) {
  if (style < 1 || style > 7) return nullptr;
  HFONT base = g.GridFont();
  if (base != style_base_) {
    for (HFONT& font : style_fonts_) {
      if (font) DeleteObject(std::exchange(font, nullptr));
    }
    style_base_ = base;
  }
  if (!style_fonts_[style]) {
    LOGFONTW lf;
    GetObjectW(base, sizeof lf, &lf);
    const bool bold = style == 1 || style == 4 || style == 6 || style == 7;
    const bool italic = style == 2 || style == 4 || style == 5 || style == 7;
    const bool underline = style == 3 || style == 5 || style == 6 || style == 7;
    lf.lfWeight = bold ? 700 : 400;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    style_fonts_[style] = CreateFontIndirectW(&lf);
  }
  return style_fonts_[style];
}

bool CGridView::FocusInGrid() const { return HasWindow() && GetFocus() == hwnd_; }

// Fills with the device context's own brush colour: no brush is made per fill.
void CGridView::FillRectColor(LONG left, LONG top, LONG right, LONG bottom, HDC dc,
                              COLORREF colour) {
  RECT r{left, top, right, bottom};
  const COLORREF old = SetDCBrushColor(dc, colour);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  SetDCBrushColor(dc, old);
}

// ---- Text ----

void CGridView::DrawCellText(HDC dc, RECT rect, std::u16string_view text, int align, COLORREF back,
                             COLORREF fore, const CGridColumn* column, HFONT font) {
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  UINT format = DT_NOPREFIX | DT_VCENTER;
  if (align == 2) format |= DT_CENTER;
  if (align == 3) format |= DT_RIGHT;
  const bool set_colours = back != 0xFFFFFFFFu && back != kNoLine;
  const bool set_text = fore != 0xFFFFFFFFu && fore != kNoLine;
  const COLORREF old_back = set_colours ? SetBkColor(dc, back) : 0;
  const COLORREF old_text = set_text ? SetTextColor(dc, fore) : 0;
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  FillRectColor(rect.left, rect.top, rect.right, rect.bottom, dc, back);
  rect.left += column ? column->Rare().m_leftMargin : 3;
  rect.right -= column ? column->Rare().m_rightMargin : 3;
  std::u16string shown(text);
  if (!g.ViewCRLF()) std::erase_if(shown, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  if (column && !column->Rare().m_displayFormat.empty() && !shown.empty()) {
    if (column->m_dataType == 2 || column->m_dataType == 9) {
      std::erase_if(shown, [](char16_t c) { return c == u',' || c == u'.'; });
    } else if (column->m_dataType == 3) {
      std::erase(shown, u',');
    }
    shown = FormatDisplayText(column->Rare().m_displayFormat, shown);
  }
  if (!shown.empty()) {
    if (column && column->Rare().m_multiLine) {
      const UINT wrap =
          DT_WORDBREAK | (column->Rare().m_multiLine == 2 ? DT_NOFULLWIDTHCHARBREAK : 0);
      RECT measure = rect;
      DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &measure,
                (format & ~DT_VCENTER) | wrap | DT_CALCRECT);
      RECT target = rect;
      if (measure.bottom - measure.top > RowHeight()) {
        target.top += 1;
      } else {
        target.top += (rect.bottom - rect.top - (measure.bottom - measure.top)) / 2;
      }
      DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &target,
                (format & ~DT_VCENTER) | wrap);
    } else {
      DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &rect, format | DT_SINGLELINE);
    }
  }
  SetBkMode(dc, old_mode);
  if (set_colours) SetBkColor(dc, old_back);
  if (set_text) SetTextColor(dc, old_text);
  if (old_font) SelectObject(dc, old_font);
}

void CGridView::DrawCellTextLines(HDC dc, RECT rect, std::u16string_view text, int align,
                                  COLORREF back, COLORREF fore, HFONT font, int valign) {
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  const COLORREF old_text = SetTextColor(dc, fore);
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  FillRectColor(rect.left, rect.top, rect.right, rect.bottom, dc, back);
  std::u16string copy(text);
  CStrArray lines;
  const bool backslash = copy.find(u'\\') != std::u16string::npos;
  SplitStringW(copy.c_str(), lines, backslash ? u"\\" : u";", 0, true, true, false);
  const int count = std::max(lines.GetCount(), 1);
  const int line_height = std::max(g.m_digitHeight, 1);
  const LONG space = g.StoredLong(kDispHeaderLineSpace, 0);
  LONG top;
  if (valign == 1) {
    top = rect.top + 3;
  } else if (valign == 3) {
    top = rect.bottom - count * line_height - 3;
  } else {
    top = rect.top + std::max<LONG>((rect.bottom - rect.top - count * line_height) / 2, 0);
  }
  // A line wider than its box (a title beside a sort mark or a move button, in a narrow
  // column) ends in an ellipsis inside the box rather than losing letters at its edges.
  UINT format = DT_NOPREFIX | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
  if (align == 2) format |= DT_CENTER;
  if (align == 3) format |= DT_RIGHT;
  for (int i = 0; i < lines.GetCount() && top <= rect.bottom; ++i) {
    std::u16string line = lines[i] ? lines[i] : u"";
    if (!line.empty()) {
      line.push_back(0);
      TrimOrUnquoteW(line.data(), true);
      line.resize(std::char_traits<char16_t>::length(line.c_str()));
    }
    if (!line.empty()) {
      RECT box{rect.left + 3, top, rect.right - 3, std::min<LONG>(top + line_height, rect.bottom)};
      DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &box, format);
      top = box.bottom + space;
    } else {
      top += line_height;
    }
  }
  SetBkMode(dc, old_mode);
  SetTextColor(dc, old_text);
  if (old_font) SelectObject(dc, old_font);
}

// ---- The pipeline ----

// Design mode without a window: a placeholder grid.
void CGridView::PlaceholderPaint(HDC dc, const RECTL& b) {
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  RECT frame{b.left, b.top, b.right, b.bottom};
  Rectangle(dc, frame.left, frame.top, frame.right, frame.bottom);
  FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  for (LONG y = b.top + 20; y < b.bottom; y += 20) {
    MoveToEx(dc, b.left, y, nullptr);
    LineTo(dc, b.right, y);
  }
  for (LONG x = b.left + 80; x < b.right; x += 80) {
    MoveToEx(dc, x, b.top, nullptr);
    LineTo(dc, x, b.bottom);
  }
  RECT band{b.left, b.top, b.right, b.top + 20};
  FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
}

HRESULT CGridView::OnDraw(HDC dc, const RECTL& bounds) {
  g.m_paintedOnce = true;
  if (!g.UserMode() && !HasWindow()) {
    PlaceholderPaint(dc, bounds);
    return S_OK;
  }
  // Without a window the grid area is the bounds it is drawn into, inside the edge the
  // window's border would draw.
  const int saved = SaveDC(dc);
  if (!HasWindow()) {
    bounds_size_ = SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
    IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    const LONG edge = WindowEdgeWidth(g.m_borderStyle);
    if (edge > 0) {
      RECT frame{bounds.left, bounds.top, bounds.right, bounds.bottom};
      DrawEdge(dc, &frame, g.m_borderStyle == 4 ? EDGE_SUNKEN | BDR_RAISEDOUTER : EDGE_SUNKEN,
               BF_RECT);
    }
    OffsetViewportOrgEx(dc, bounds.left + edge, bounds.top + edge, nullptr);
  }
  const SIZE outer = OuterSize();
  if (!g.m_pDataSet || g.GetRowCount() <= 0) {
    FillRectColor(0, 0, outer.cx, outer.cy, dc, GetSysColor(COLOR_WINDOW));
  }
  if (!g.m_columns.empty()) {
    if (RecalcLayout()) {
      g.m_leftCol = std::max(g.m_leftCol, g.model_.m_minLeftCol);
      g.m_curCol = std::max(g.m_curCol, g.model_.m_minCurCol);
      UpdateScrollBars();
    } else if (g.m_pDataSet && g.m_rowCount > 0 && g.m_topRow < g.m_rowCount) {
      const LONG current = g.GetRowPosition();
      if (current < 0) {
        g.m_topRow = 0;
      } else if (current < g.m_topRow) {
        g.m_topRow = current - g.m_fullRows + 1 > 0 ? current - g.m_fullRows + 1 : current;
      } else if (current >= g.m_topRow + g.m_fullRows) {
        g.m_topRow = current - g.m_fullRows + 1;
      }
      g.m_leftCol = std::max(g.m_leftCol, g.model_.m_minLeftCol);
      g.m_curCol = std::max(g.m_curCol, g.model_.m_minCurCol);
    }
    if (!HasWindow()) {
      // The area of the bars the window would show: drawn as empty area.
      const COLORREF bar = GetSysColor(COLOR_SCROLLBAR);
      if (g.m_vScrollShown) FillRectColor(g.m_clientWidth, 0, outer.cx, outer.cy, dc, bar);
      if (g.m_hScrollShown) FillRectColor(0, g.m_clientHeight, outer.cx, outer.cy, dc, bar);
    }
    PaintAll(dc);
  }
  RestoreDC(dc, saved);
  return S_OK;
}

void CGridView::PaintAll(HDC dc) {
  HGDIOBJ old_font = SelectObject(dc, g.GridFont());
  SIZE digit{0, 0};
  GetTextExtentPoint32W(dc, u"0", 1, &digit);
  g.m_digitWidth = digit.cx;
  g.m_digitHeight = digit.cy;
  if (g.m_viewHeader) PaintHeader(dc);
  if (g.m_viewSummary == 2) PaintSummaryRows(dc);
  if (g.m_pDataSet) PaintRows(dc, 0, g.m_rowsOnScreen);
  if (g.m_viewSummary == 1) PaintSummaryRows(dc);
  SelectObject(dc, old_font);
  const LONG mode = g.StoredLong(kDispFixLineMode, 1);
  if (g.StoredBool(kDispEnableFixedColumn, false) && (mode == 2 || mode == 3) &&
      g.model_.m_fixedColCount > 0) {
    const LONG x = std::max<LONG>(g.m_indWidth, 0) + g.m_fixedWidth - 1;
    FillRectColor(x, 0, x + 1, g.m_clientHeight, dc, ColorProp(kDispFixLineColor, 0));
  }
  if (g.m_borderStyle == 1 || g.m_borderStyle == 5) {
    // The border in the OutLineColor colours of its four sides (black unless set).
    const SIZE outer = OuterSize();
    const POINT corners[] = {
        {0, 0}, {outer.cx - 1, 0}, {outer.cx - 1, outer.cy - 1}, {0, outer.cy - 1}};
    // top, right, bottom, left, each from one corner to the next
    constexpr int kSides[] = {2, 1, 3, 0};
    for (int i = 0; i < 4; ++i) {
      HPEN pen = CreatePen(PS_SOLID, 1, g.OutLineSideColor(kSides[i]));
      HGDIOBJ old_pen = SelectObject(dc, pen);
      MoveToEx(dc, corners[i].x, corners[i].y, nullptr);
      LineTo(dc, corners[(i + 1) % 4].x, corners[(i + 1) % 4].y);
      SelectObject(dc, old_pen);
      DeleteObject(pen);
    }
  }
}

// Paints whatever Redraw holds: the puts that repaint hold Redraw off while they call it.
void CGridView::RedrawNow(BOOL header, BOOL, LONG first, LONG count) {
  if (!HasWindow() || g.m_columns.empty()) return;
  if (count < 0) count = g.m_rowsOnScreen;
  HDC dc = GetDC(hwnd_);
  if (!dc) return;
  if (first < 0) {
    if (g.m_viewHeader) PaintIndicatorCell(dc, -1);
    ReleaseDC(hwnd_, dc);
    return;
  }
  HGDIOBJ old_font = SelectObject(dc, g.GridFont());
  SIZE digit{0, 0};
  GetTextExtentPoint32W(dc, u"0", 1, &digit);
  g.m_digitWidth = digit.cx;
  g.m_digitHeight = digit.cy;
  if (plat::win::PaintingHeld()) {
    // Nobody sees the window meanwhile: it is painted once painting is let go.
    SelectObject(dc, old_font);
    ReleaseDC(hwnd_, dc);
    InvalidateRect(hwnd_, nullptr, FALSE);
    return;
  }
  if (g.m_viewHeader && header) PaintHeader(dc);
  if (g.m_viewSummary == 2) PaintSummaryRows(dc);
  if (count > 0 && g.m_pDataSet) PaintRows(dc, first, count);
  if (g.m_viewSummary == 1) PaintSummaryRows(dc);
  SelectObject(dc, old_font);
  ReleaseDC(hwnd_, dc);
}

void CGridView::PaintRows(HDC dc, LONG first, LONG count) {
  const int columns = static_cast<int>(g.m_columns.size());
  const bool cell_mode = g.m_colSelect || g.m_editable;
  const bool focus_rect = g.StoredBool(kDispFocusRect, true);
  for (LONG i = first; i < first + count; ++i) {
    suppress_bottom_col_ = -1;
    suppress_line_index_ = -1;
    if (g.m_topRow + i >= g.m_rowCount) {
      PaintEmptyRow(dc, i);
      continue;
    }
    LONG x = 0;
    if (g.m_indWidth > 0) {
      if (!g.m_pixelScroll) PaintIndicatorCell(dc, i);
      x = g.m_indWidth;
    }
    auto paint_column = [&](int col) {
      if (!IsColumnVisible(col)) return;
      PaintCell(dc, x, i, col);
      if (cell_mode && focus_rect && g.m_topRow + i == g.m_curRow && col == g.m_curCol) {
        PaintCellFocusRect(dc, i, x, col);
      }
      x += g.m_columns[col].m_width;
    };
    for (int col = 0; col < g.model_.m_fixedColCount && col < columns && x < g.m_clientWidth;
         ++col) {
      paint_column(col);
    }
    int col = g.m_leftCol;
    for (; col < columns && x < g.m_clientWidth; ++col) paint_column(col);
    if (col >= columns && x < g.m_clientWidth) PaintCell(dc, x, i, columns);
    if (!cell_mode && focus_rect && g.m_topRow + i == g.m_curRow) PaintRowFocusRect(dc, i);
    if (g.m_pixelScroll && g.m_indWidth > 0) PaintIndicatorCell(dc, i);
  }
}

void CGridView::PaintEmptyRow(HDC dc, LONG i) {
  if (i >= g.m_rowsOnScreen) return;
  if (g.m_fillArea) {
    LONG x = 0;
    if (g.m_indWidth > 0) {
      PaintIndicatorCell(dc, i);
      x = g.m_indWidth;
    }
    const int columns = static_cast<int>(g.m_columns.size());
    auto paint_column = [&](int col) {
      if (!IsColumnVisible(col)) return;
      PaintCell(dc, x, i, col);
      x += g.m_columns[col].m_width;
    };
    for (int col = 0; col < g.model_.m_fixedColCount && x < g.m_clientWidth; ++col) {
      paint_column(col);
    }
    int col = g.m_leftCol;
    for (; col < columns && x < g.m_clientWidth; ++col) paint_column(col);
    if (col >= columns && x < g.m_clientWidth) PaintCell(dc, x, i, columns);
    return;
  }
  const LONG top = RowTop(i);
  LONG bottom = g.m_clientHeight;
  if (g.m_viewSummary == 1) {
    bottom = std::min<LONG>(top + RowHeight(), g.m_clientHeight - SummaryBandHeight());
    bottom = std::max(bottom, top);
  }
  FillRectColor(0, top, g.m_clientWidth, bottom, dc,
                ColorProp(kDispEmptyAreaColor, GetSysColor(COLOR_WINDOW)));
}

void CGridView::DrawHeadEdge(HDC dc, RECT rect) {
  switch (g.m_headBorder) {
    case 0:
      DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
      break;
    case 1:
      DrawEdge(dc, &rect, BDR_SUNKENINNER, BF_RECT);
      break;
    case 2:
      DrawEdge(dc, &rect, EDGE_RAISED, BF_RECT);
      break;
    case 3:
      DrawEdge(dc, &rect, EDGE_SUNKEN, BF_RECT);
      break;
    case 4: {
      const COLORREF line = HeadLineColor();
      if (line == 0xFFFFFFFFu) {
        DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_BOTTOM | BF_RIGHT);
      } else if (!IsNoLine(line)) {
        FillRectColor(rect.left, rect.bottom - 1, rect.right, rect.bottom, dc, line);
        FillRectColor(rect.right - 1, rect.top, rect.right, rect.bottom, dc, line);
        if (g.m_borderStyle == 0 && g.StoredBool(kDispHeadLeftTopLine, true) && rect.left == 0) {
          FillRectColor(0, rect.top, 1, rect.bottom, dc, line);
        }
      }
      break;
    }
    default:
      break;
  }
}

void CGridView::PaintIndicatorCell(HDC dc, LONG row) {
  if (row >= 0 && row >= g.m_rowsOnScreen) return;
  if (row >= 0 && !g.m_fillArea && row >= g.m_rowCount - g.m_topRow) return;
  if (g.m_indWidth <= 0) return;
  RECT rect{0, 0, g.m_indWidth, 0};
  if (row == -1) {
    rect.bottom = g.m_headerHeight;
  } else if (row == -2) {
    if (g.m_viewSummary == 1) {
      rect.top = g.m_clientHeight - SummaryBandHeight();
      rect.bottom = g.m_clientHeight;
    } else {
      rect.top = g.m_headerHeight;
      rect.bottom = rect.top + SummaryBandHeight();
    }
  } else {
    rect.top = RowTop(row);
    rect.bottom = rect.top + RowHeight();
  }
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  FillRectColor(rect.left, rect.top, rect.right, rect.bottom, dc,
                row == -1 ? ColorProp(kDispIndicatorBkColor, face)
                          : ColorProp(kDispIndicatorColBkColor, face));
  if (row == -1) {
    PaintCornerPicture(dc);
  } else if (row >= 0 && g.m_pDataSet) {
    const LONG data_row = g.m_topRow + row;
    LONG status = 0;
    g.m_pDataSet->get_SysStatus(data_row + 1, &status);
    const bool current = data_row == g.m_curRow;
    int picture = 0, slot = -1;
    switch (status) {
      case 1:
        picture = current ? kBmpCurInserted : kBmpInserted;
        slot = current ? 1 : 0;
        break;
      case 3:
        picture = current ? kBmpCurUpdated : kBmpUpdated;
        slot = current ? 5 : 4;
        break;
      case 2:
        picture = current ? kBmpCurDeleted : kBmpDeleted;
        slot = current ? 3 : 2;
        break;
      default:
        picture = current ? kBmpCurrentRow : 0;
        slot = current ? 6 : -1;
    }
    if (picture && !DrawSlotPicture(dc, slot, rect)) DrawBuiltin(dc, picture, rect);
  }
  DrawHeadEdge(dc, rect);
}

void CGridView::PaintCornerPicture(HDC dc) {
  if (g.m_indWidth <= 0) return;
  RECT rect{0, 0, g.m_indWidth, g.m_headerHeight};
  LONG columns = 0;
  if (g.m_pDataSet) g.m_pDataSet->get_CountColumn(&columns);
  int picture = kBmpCornerFocusElsewhere, slot = 11;
  if (!g.m_pDataSet || columns <= 0) {
    picture = kBmpCornerNoColumns;
    slot = 9;
  } else if (FocusInGrid()) {
    picture = kBmpCornerFocus;
    slot = 10;
  }
  if (!DrawSlotPicture(dc, slot, rect)) DrawBuiltin(dc, picture, rect);
}

void CGridView::PaintRowFocusRect(HDC dc, LONG i) {
  if (i >= g.m_rowsOnScreen || g.m_topRow + i >= g.m_rowCount) return;
  RECT r;
  r.top = RowTop(i);
  r.bottom = r.top + RowHeight() - 1;
  if (g.m_viewSummary == 1) {
    r.bottom = std::min<LONG>(r.bottom, g.m_clientHeight - SummaryBandHeight() - 1);
  } else {
    r.bottom = std::min<LONG>(r.bottom, g.m_clientHeight - 1);
  }
  r.left = std::max<LONG>(g.m_indWidth, 0);
  if (g.m_indWidth <= 0 && g.m_borderStyle == 0) r.left += 1;
  LONG x = std::max<LONG>(g.m_indWidth, 0) + g.m_fixedWidth;
  const int columns = static_cast<int>(g.m_columns.size());
  for (int col = g.m_leftCol; col < columns && x < g.m_clientWidth; ++col) {
    if (IsColumnVisible(col)) x += g.m_columns[col].m_width;
  }
  r.right = x >= g.m_clientWidth ? g.m_clientWidth - 1 : x - 2;
  DrawFocusRect(dc, &r);
}

void CGridView::PaintCellFocusRect(HDC dc, LONG i, LONG x, int col) {
  if (i >= g.m_rowsOnScreen || g.m_topRow + i >= g.m_rowCount) return;
  const CGridColumn& c = g.m_columns[col];
  RECT r;
  r.left = x;
  r.right = x + c.m_width - 1;
  r.top = RowTop(i);
  r.bottom = std::min<LONG>(r.top + RowHeight() - 1, g.m_clientHeight - 1);
  if (g.IsCellEditable(g.m_topRow + i, col) && FocusInGrid() &&
      (c.m_editStyle == EDITSTYLE_COMBO || c.m_editStyle == EDITSTYLE_LOOKUP ||
       c.m_editStyle == EDITSTYLE_POPUP)) {
    r.right -= 17;
  }
  if (col == 0 && g.m_indWidth <= 0 && g.m_borderStyle == 0) r.left += 1;
  const CGridColumnRare& rare = c.Rare();
  if (rare.m_leftLineWidth > 1 || rare.m_leftLineColor != kGridNoColor) {
    r.left -= rare.m_leftLineWidth;
  }
  if (c.m_rightLine && (rare.m_rightLineWidth > 1 || rare.m_rightLineColor != kGridNoColor)) {
    r.right += 1 - rare.m_rightLineWidth;
  }
  DrawFocusRect(dc, &r);
}
