// The bands that frame the body: the header (X band, G band and the column titles, with the
// corner cell) and the one or two summary rows with their per-column totals and texts.
// Summary aggregates are computed once and kept until the rows change.
#include <algorithm>

#include "common/wide_string.h"
#include "grid/view/grid_view.h"
#include "platform/gdi/objects.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

constexpr DISPID kDispEnableFixedColumn = 476;
constexpr DISPID kDispFixedHeadBgColor = 477;
constexpr DISPID kDispHeadLeftTopLine = 475;
constexpr DISPID kDispViewMultiSummary = 497;
constexpr DISPID kDispEmptyAreaColor = 322;
constexpr DISPID kDispToolTipMarkShow = 469;
constexpr LONG kMoveButtonWidth = 18;
constexpr COLORREF kNoLine = 0xFF000000u;

enum SummaryKind { kSumNone, kSumInt, kSumReal, kSumInt64, kSumDate, kSumText };

}  // namespace

std::u16string CGridView::TitleText(int kind, int expr, std::u16string_view text,
                                    std::u16string_view mask) {
  std::u16string title = g.HeaderElementText(kind, expr, text, text, 0);
  if (!mask.empty()) title = g.ApplyDisplayMask(title, mask);
  return title;
}

// The move button at the right end of a header cell: the slot-8 picture when loaded (the
// cell then ends at its left edge), else picture 228 on the background, its height that of
// the band (at most 18), with a raised edge. The cell's rectangle ends at the button.
void CGridView::DrawHeadMoveButton(HDC dc, RECT* rect, COLORREF back, int band) {
  if (g.SlotPicture(8)) {
    RECT target = *rect;
    DrawSlotPicture(dc, 8, target);
    OLE_XSIZE_HIMETRIC him_w = 0;
    g.SlotPicture(8)->get_Width(&him_w);
    const LONG width = (him_w * GetDeviceCaps(dc, LOGPIXELSX) + 1270) / 2540;
    rect->right = std::max(rect->left, (rect->left + rect->right + width) / 2 - width);
    return;
  }
  const LONG band_height = band == 1 ? TitleRowHeight() : band == 2 ? GBandHeight() : XBandHeight();
  const LONG width = std::min<LONG>(kMoveButtonWidth, rect->right - rect->left);
  const LONG height = std::min<LONG>(kMoveButtonWidth, band_height);
  RECT button{rect->right - width, rect->top + (rect->bottom - rect->top - height) / 2, rect->right,
              0};
  button.bottom = button.top + height;
  FillRectColor(button.left, button.top, button.right, button.bottom, dc, back);
  DrawBuiltin(dc, kBmpMoveButton, button);
  DrawEdge(dc, &button, EDGE_RAISED, BF_RECT);
  rect->right = button.left;
}

int CGridView::PaintHeader(HDC dc) {
  if (!g.m_viewHeader) return 1;
  LONG x = 0;
  if (g.m_indWidth != 0) {
    if (!g.m_pixelScroll) PaintIndicatorCell(dc, -1);
    x = g.m_indWidth;
  }
  const int columns = static_cast<int>(g.m_columns.size());
  auto pass = [&](int from, int to) {
    int last_x = -1, last_g = -1;
    int col = from;
    for (; col < to && x < g.m_clientWidth; ++col) {
      if (!IsColumnVisible(col)) continue;
      const CGridColumn& c = g.m_columns[col];
      if (c.m_xCell != last_x) {
        if (c.m_xCell >= 0) PaintXCell(dc, x, c.m_xCell, col);
        last_x = c.m_xCell;
      }
      if (c.m_gCell != last_g) {
        if (c.m_gCell >= 0) PaintGCell(dc, x, c.m_gCell, col);
        last_g = c.m_gCell;
      }
      PaintColumnTitle(dc, x, col);
      x += c.m_width;
    }
    return col;
  };
  pass(0, std::min(g.model_.m_fixedColCount, columns));
  pass(g.m_leftCol, columns);
  const COLORREF head_line = static_cast<COLORREF>(g.m_headLineColor);
  if (g.m_borderStyle == 0 && g.m_headBorder == 4 && head_line != kNoLine &&
      g.StoredBool(kDispHeadLeftTopLine, true) &&
      StrICmpW(g.m_headLineColorText.c_str(), u"none") != 0) {
    FillRectColor(0, 0, x, 1, dc, head_line);
  }
  if (x < g.m_clientWidth) PaintColumnTitle(dc, x, columns);
  if (g.m_pixelScroll && g.m_indWidth != 0) PaintIndicatorCell(dc, -1);
  return 0;
}

void CGridView::PaintXCell(HDC dc, LONG x, int cell, int start) {
  if (!g.m_viewHeader || !g.model_.m_hasXBand) return;
  if (cell < 0 || cell >= static_cast<int>(g.m_xCells.size())) return;
  PaintBandCell(dc, x, g.m_xCells[cell], start, 0, XBandHeight(), 3);
}

void CGridView::PaintGCell(HDC dc, LONG x, int cell, int start) {
  if (!g.m_viewHeader || !g.model_.m_hasGBand) return;
  if (cell < 0 || cell >= static_cast<int>(g.m_gCells.size())) return;
  const CGridHeaderCell& c = g.m_gCells[cell];
  const LONG x_band = g.model_.m_hasXBand ? XBandHeight() : 0;
  // A G cell under an X cell starts below the X band; one under none reaches the top.
  const LONG top = g.model_.m_hasXBand && c.m_xCell >= 0 ? x_band : 0;
  PaintBandCell(dc, x, c, start, top, x_band + GBandHeight(), 2);
}

void CGridView::PaintBandCell(HDC dc, LONG x, const CGridHeaderCell& cell, int start, LONG top,
                              LONG bottom, int band) {
  const int columns = static_cast<int>(g.m_columns.size());
  RECT rect{x, top, x, bottom};
  if (cell.m_fixAlign) {
    for (int i = cell.m_firstCol; i < start && i < columns; ++i) {
      rect.left -= g.m_columns[i].m_width;
    }
    for (int i = start; i <= cell.m_lastCol && i < columns; ++i) {
      rect.right += g.m_columns[i].m_width;
    }
  } else {
    const bool fixed_start = start < columns && g.m_columns[start].m_fixed;
    for (int i = start; i <= cell.m_lastCol && i < columns; ++i) {
      if (!IsColumnVisible(i)) continue;
      if (fixed_start && !g.m_columns[i].m_fixed) break;
      rect.right += g.m_columns[i].m_width;
    }
    rect.right = std::min<LONG>(rect.right, g.m_clientWidth + 1);
  }
  if (rect.top >= rect.bottom || rect.left >= rect.right) return;
  const bool fixed_colour = g.StoredBool(kDispEnableFixedColumn, false) && cell.m_fixed &&
                            start < columns && g.m_columns[start].m_fixed;
  const COLORREF back =
      fixed_colour ? ColorProp(kDispFixedHeadBgColor, cell.m_backColor) : cell.m_backColor;
  // Only the part from x on is drawn: columns left of x were drawn by an earlier pass.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, x, rect.top, rect.right, rect.bottom);
  const std::u16string text = TitleText(cell.m_textKind, cell.m_textExpr, cell.m_text, cell.m_mask);
  const int align = cell.m_align == 1 || cell.m_align == 3 ? cell.m_align : 2;
  RECT text_rect = rect;
  if (g.StoredLong(kDispHeadMoveMode, 0) > 0 && cell.m_headMove && !cell.m_fixed &&
      cell.m_visible) {
    DrawHeadMoveButton(dc, &text_rect, back, band);
  }
  DrawCellTextLines(dc, text_rect, text, align, back, cell.m_textColor, StyleFont(cell.m_fontStyle),
                    cell.m_vAlign);
  DrawHeadEdge(dc, rect);
  RestoreDC(dc, saved);
}

void CGridView::PaintColumnTitle(HDC dc, LONG x, int col) {
  const int columns = static_cast<int>(g.m_columns.size());
  const LONG t = TitleRowHeight();
  const LONG xb = XBandHeight();
  const LONG gb = GBandHeight();
  const bool has_x = g.model_.m_hasXBand, has_g = g.model_.m_hasGBand;
  if (col >= columns) {
    // The filler right of the last column.
    RECT rect{x, 0, g.m_clientWidth, g.m_headerHeight};
    DrawCellText(dc, rect, u"", 2, ColorProp(kDispEmptyAreaColor, GetSysColor(COLOR_WINDOW)),
                 GetSysColor(COLOR_WINDOWTEXT), nullptr, nullptr);
    return;
  }
  const CGridColumn& c = g.m_columns[col];
  if (c.m_width < 1) return;
  LONG top = 0, bottom = t;
  if (has_x && has_g) {
    top = c.m_gCell >= 0 ? xb + gb : (c.m_xCell >= 0 ? xb : 0);
    bottom = xb + gb + t;
  } else if (has_x) {
    top = c.m_xCell >= 0 ? xb : 0;
    bottom = xb + t;
  } else if (has_g) {
    top = c.m_gCell >= 0 ? gb : 0;
    bottom = gb + t;
  }
  RECT rect{x, top, x + c.m_width, bottom};
  if (g.m_pixelScroll) OffsetRect(&rect, -g.m_pixelScrollPos, 0);
  if (top == bottom) return;
  const bool check = c.m_editStyle == EDITSTYLE_CHECKBOX && c.Rare().m_headCheckShow;
  const std::u16string text =
      TitleText(c.m_titleKind, c.m_titleExpr, c.m_title, c.Rare().m_titleMask);
  int align = 2;
  if (c.m_titleAlign == 1 || c.m_titleAlign == 3) {
    align = c.m_titleAlign;
  } else if (check) {
    align = text.empty() ? 2 : 1;
  }
  const bool fixed_colour = g.StoredBool(kDispEnableFixedColumn, false) && c.m_fixed;
  const COLORREF back =
      fixed_colour ? ColorProp(kDispFixedHeadBgColor, c.m_headBackColor) : c.m_headBackColor;
  RECT text_rect = rect;
  const SIZE box = BuiltinSize(kBmpCheckMark);
  if (g.StoredLong(kDispHeadMoveMode, 0) > 0 && c.Rare().m_headMove && !c.m_fixed && c.m_visible) {
    DrawHeadMoveButton(dc, &text_rect, back, 1);
  }
  DrawSortMark(dc, &text_rect, col, back);
  if (check) {
    FillRectColor(rect.left, rect.top, rect.right, rect.bottom, dc, back);
    if (align == 3) {
      text_rect.right -= box.cx + 5;
    } else {
      text_rect.left += box.cx + 5;
    }
  }
  DrawCellTextLines(dc, text_rect, text, align, back, c.m_headTextColor,
                    StyleFont(c.m_headFontStyle), c.Rare().m_titleVAlign);
  DrawHeadEdge(dc, rect);
  if (check) {
    // The header check box: the check mark's size plus 2, centred on the header height.
    const LONG size = box.cx + 2;
    // Right-aligned, the box stands left of the sort mark and move button, where a press
    // finds it.
    LONG left = align == 1 ? x + 3
                           : (align == 3 ? rect.right - HeadCheckRightInset(col) - box.cx - 5
                                         : x + (c.m_width - size) / 2);
    const LONG y = (g.m_headerHeight - size) / 2 - 1;
    if (left > g.m_clientWidth) return;
    const COLORREF fill = g.m_editable && c.Rare().m_headCheckEnable ? GetSysColor(COLOR_WINDOW)
                                                                     : GetSysColor(COLOR_BTNFACE);
    FillRectColor(left, y, left + size, y + size, dc,
                  c.Rare().m_headCheckColor != kGridNoColor &&
                          (g.m_editable || c.Rare().m_changeDisabledCheckColor)
                      ? static_cast<COLORREF>(c.Rare().m_headCheckColor)
                      : fill);
    if (c.Rare().m_headCheck) DrawBuiltinAt(dc, kBmpCheckMark, left + 1, y + 1);
    RECT edge{left, y, left + size, y + size};
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  }
}

// The sort mark before a sortable title: the slot picture (12 ascending, 13 unsorted, 14
// descending) when loaded, else the built-in one, in an area 10 pixels wider than it at the
// title's left (mode 1) or right (mode 2), filled with the title's background; the title's
// text rectangle then ends or starts beside it.
void CGridView::DrawSortMark(HDC dc, RECT* rect, int col, COLORREF back) {
  const int mark = g.SortMarkOf(col);
  if (mark == 0) return;
  const int slot = mark == CLuGridU::kSortMarkAscending  ? 12
                   : mark == CLuGridU::kSortMarkUnsorted ? 13
                                                         : 14;
  LONG width = BuiltinSize(mark).cx;
  if (IPicture* picture = g.SlotPicture(slot)) {
    OLE_XSIZE_HIMETRIC him_w = 0;
    picture->get_Width(&him_w);
    width = (him_w * GetDeviceCaps(dc, LOGPIXELSX) + 1270) / 2540;
  }
  RECT area = *rect;
  if (g.SortViewMode() == 1) {
    area.right = std::min<LONG>(rect->right, rect->left + width + 10);
    rect->left = area.right;
  } else {
    area.left = std::max<LONG>(rect->left, rect->right - width - 10);
    rect->right = area.left;
  }
  FillRectColor(area.left, area.top, area.right, area.bottom, dc, back);
  if (!g.SlotPicture(slot) || !DrawSlotPicture(dc, slot, area)) DrawBuiltin(dc, mark, area);
}

// ---- Summary rows ----

int CGridView::PaintSummaryRows(HDC dc) {
  if (g.m_viewSummary != 1 && g.m_viewSummary != 2) return 1;
  LONG x = 0;
  if (g.m_indWidth >= 1) {
    if (!g.m_pixelScroll) PaintIndicatorCell(dc, -2);
    x = g.m_indWidth;
  }
  const int columns = static_cast<int>(g.m_columns.size());
  for (int col = 0; col < g.model_.m_fixedColCount && col < columns && x < g.m_clientWidth; ++col) {
    if (!IsColumnVisible(col)) continue;
    PaintSummaryCell(dc, x, col);
    x += g.m_columns[col].m_width;
  }
  int col = g.m_leftCol;
  for (; col < columns && x < g.m_clientWidth; ++col) {
    if (!IsColumnVisible(col)) continue;
    PaintSummaryCell(dc, x, col);
    x += g.m_columns[col].m_width;
  }
  if (col >= columns && x < g.m_clientWidth) PaintSummaryCell(dc, x, columns);
  if (g.m_pixelScroll && g.m_indWidth > 0) PaintIndicatorCell(dc, -2);
  return 0;
}

// An "@" aggregate over all rows of the column's dataset column, computed once per data
// state: painting and scrolling do not recompute it.
CComVariant CGridView::Aggregate(int col, std::u16string_view word, int* kind) {
  const CGridColumn& c = g.m_columns[col];
  const LONG type = c.m_dataType;
  const bool numeric = type == 2 || type == 3 || type == 9;
  *kind = type == 2   ? kSumInt
          : type == 3 ? kSumReal
          : type == 9 ? kSumInt64
          : type == 4 ? kSumDate
                      : kSumText;
  enum Op { kSum, kMax, kMin, kAvg, kCount, kNoOp } op = kNoOp;
  if (!StrICmpW(std::u16string(word).c_str(), u"sum") && numeric) op = kSum;
  if (!StrICmpW(std::u16string(word).c_str(), u"max")) op = kMax;
  if (!StrICmpW(std::u16string(word).c_str(), u"min")) op = kMin;
  if (!StrICmpW(std::u16string(word).c_str(), u"avg") && numeric) op = kAvg;
  if (!StrICmpW(std::u16string(word).c_str(), u"cnt") ||
      !StrICmpW(std::u16string(word).c_str(), u"count")) {
    op = kCount;
  }
  if (op == kNoOp || !g.m_pDataSet) {
    *kind = kSumNone;
    return {};
  }
  if (op == kAvg) *kind = kSumReal;
  if (op == kCount) *kind = kSumInt;
  const int key = col * 8 + static_cast<int>(op);
  auto found = summary_cache_.find(key);
  if (found != summary_cache_.end()) return found->second.second;
  CComVariant value;
  const LONG rows = g.GetRowCount();
  ++aggregate_calls_;
  switch (op) {
    case kSum:
      g.m_pDataSet->get_Sum(c.m_valueIndex, 1, rows, &value);
      break;
    case kMax:
      g.m_pDataSet->get_Max(c.m_valueIndex, 1, rows, &value);
      break;
    case kMin:
      g.m_pDataSet->get_Min(c.m_valueIndex, 1, rows, &value);
      break;
    case kAvg: {
      DOUBLE avg = 0;
      g.m_pDataSet->get_Avg(c.m_valueIndex, 1, rows, &avg);
      value = CComVariant(avg);
      break;
    }
    case kCount: {
      LONG n = 0;
      g.m_pDataSet->get_RealCount(1, rows, &n);
      value = CComVariant(n);
      break;
    }
    default:
      break;
  }
  summary_cache_[key] = {true, value};
  return value;
}

std::u16string CGridView::SummaryText(int col, int kind_in, int expr, std::u16string_view source,
                                      std::u16string_view suffix, int* align) {
  const CGridColumn& c = g.m_columns[col];
  CComVariant value;
  int kind = kSumNone;
  if (kind_in == SOURCE_EXPR && expr >= 0 && expr < static_cast<int>(g.m_exprList.size()) &&
      g.m_pDataSet) {
    g.m_exprList[expr]->Evaluate(g.m_pDataSet.get(), nullptr, -1, 0, 0, &value, 0);
    kind = value.vt == VT_I4                        ? kSumInt
           : value.vt == VT_R8 || value.vt == VT_R4 ? kSumReal
           : value.vt == VT_I8                      ? kSumInt64
                                                    : kSumText;
  } else if (kind_in == SOURCE_COLUMN) {
    if (g.m_pDataSet) {
      CComBSTR name(source), text;
      g.m_pDataSet->get_NameString(0, name, &text);
      value = CComVariant(text.view());
    }
    kind = kSumText;
  } else if (!source.empty() && source[0] == u'@') {
    value = Aggregate(col, source.substr(1), &kind);
  } else if (!source.empty()) {
    value = CComVariant(source);
    kind = kSumText;
  }
  // Alignment: sumtextalign, else numbers right (or the column's align), dates centre.
  if (*align == 0) {
    if (kind == kSumInt || kind == kSumReal || kind == kSumInt64) {
      *align = c.m_align ? c.m_align : 3;
    } else if (kind == kSumDate) {
      *align = c.m_align ? c.m_align : 2;
    } else {
      *align = 2;
    }
  }
  std::u16string text;
  switch (kind) {
    case kSumInt:
      if (value.vt == VT_I4) text = g.FormatDouble(value.lVal, 0, kPrecisionOneMore);
      if (value.vt == VT_R8) text = g.FormatDouble(value.dblVal, 0, kPrecisionOneMore);
      break;
    case kSumInt64:
      if (value.vt == VT_I8) text = g.FormatInt64(value.llVal, 0);
      break;
    case kSumReal:
      if (value.vt == VT_R8 || value.vt == VT_R4 || value.vt == VT_I4) {
        CComVariant real(value);
        VariantChangeType(&real, &real, 0, VT_R8);
        text = g.FormatCellValue(real, col, false, 0);
      }
      break;
    case kSumDate:
      if (value.vt == VT_BSTR) {
        text =
            g.ApplyDisplayMask(plat::BstrView(value.bstrVal),
                               c.Rare().m_dateMask.empty() ? u"XXXX/XX/XX" : c.Rare().m_dateMask);
      }
      break;
    case kSumText:
      if (value.vt == VT_BSTR) {
        text = c.Rare().m_mask.empty()
                   ? std::u16string(plat::BstrView(value.bstrVal))
                   : g.ApplyDisplayMask(plat::BstrView(value.bstrVal), c.Rare().m_mask);
      }
      break;
    default:
      return {};
  }
  if (kind != kSumNone) text += suffix;
  return text;
}

void CGridView::PaintSummaryCell(HDC dc, LONG x, int col) {
  const LONG s = std::max<LONG>(g.SummaryHeight() > 0 ? g.SummaryHeight() : RowHeight(), 0);
  const bool two = g.m_viewSummary == 1 && g.StoredBool(kDispViewMultiSummary, false);
  LONG top = g.m_viewSummary == 2 ? g.m_headerHeight : g.m_clientHeight - s;
  const int columns = static_cast<int>(g.m_columns.size());
  if (col >= columns) {
    const COLORREF empty = ColorProp(kDispEmptyAreaColor, GetSysColor(COLOR_WINDOW));
    FillRectColor(x, two ? top - s : top, g.m_clientWidth, top + s, dc, empty);
    return;
  }
  const CGridColumn& c = g.m_columns[col];
  RECT rect{x, top, x + c.m_width, top + s};
  if (c.Rare().m_sumLeftLineWidth > 1 || c.Rare().m_sumLeftLineColor != kGridNoColor) {
    rect.left += c.Rare().m_sumLeftLineWidth;
  }
  if (c.m_rightLine &&
      (c.Rare().m_sumRightLineWidth > 1 || c.Rare().m_sumRightLineColor != kGridNoColor)) {
    rect.right -= c.Rare().m_sumRightLineWidth - 1;
  }
  const COLORREF line = LineColor();
  auto draw_row = [&](const RECT& r, const std::u16string& text, int align, COLORREF back,
                      COLORREF fore) {
    DrawCellText(dc, r, text, align, back, fore, &c, StyleFont(c.Rare().m_sumFontStyle));
    RECT edge = r;
    if (line == 0xFFFFFFFFu) {
      DrawEdge(dc, &edge, BDR_SUNKENINNER, BF_BOTTOM | (c.m_rightLine ? BF_RIGHT : 0));
    } else if (line != kNoLine) {
      FillRectColor(r.left, r.bottom - 1, r.right, r.bottom, dc, line);
      if (c.m_rightLine) FillRectColor(r.right - 1, r.top, r.right, r.bottom, dc, line);
    }
  };
  int align = c.Rare().m_sumTextAlign;
  const std::u16string first = SummaryText(col, c.Rare().m_sumKind, c.Rare().m_sumExpr,
                                           c.Rare().m_sumText, c.Rare().m_sumPlusText, &align);
  draw_row(rect, first, align, c.Rare().m_sumBackColor, c.Rare().m_sumTextColor);
  if (two) {
    RECT second = rect;
    OffsetRect(&second, 0, -s);
    int align2 = c.Rare().m_sumTextAlign2;
    const std::u16string text2 = SummaryText(col, c.Rare().m_sumKind2, c.Rare().m_sumExpr2,
                                             c.Rare().m_sumText2, c.Rare().m_sumPlusText2, &align2);
    draw_row(second, text2, align2, c.Rare().m_sumBackColor2, c.Rare().m_sumTextColor2);
  }
  if (g.StoredBool(kDispToolTipMarkShow, false) && !c.Rare().m_toolTipText.empty()) {
    DrawBuiltinAt(dc, kBmpToolTipMark, rect.right - BuiltinSize(kBmpToolTipMark).cx, rect.top);
  }
  const LONG band_top = two ? top - s : top;
  if (c.Rare().m_sumLeftLineWidth > 1 || c.Rare().m_sumLeftLineColor != kGridNoColor) {
    const COLORREF colour = c.Rare().m_sumLeftLineColor != kGridNoColor
                                ? static_cast<COLORREF>(c.Rare().m_sumLeftLineColor)
                                : GetSysColor(COLOR_3DLIGHT);
    FillRectColor(rect.left - c.Rare().m_sumLeftLineWidth, band_top, rect.left, top + s, dc,
                  colour);
  }
  if (c.m_rightLine &&
      (c.Rare().m_sumRightLineWidth > 1 || c.Rare().m_sumRightLineColor != kGridNoColor)) {
    const COLORREF colour = c.Rare().m_sumRightLineColor != kGridNoColor
                                ? static_cast<COLORREF>(c.Rare().m_sumRightLineColor)
                                : GetSysColor(COLOR_3DLIGHT);
    FillRectColor(rect.right - 1, band_top, rect.right - 1 + c.Rare().m_sumRightLineWidth, top + s,
                  dc, colour);
  }
}
