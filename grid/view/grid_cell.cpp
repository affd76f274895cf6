// Painting one body cell: whether its value shows, its colours with the selection highlight,
// alignment, font, its text by value and column type, suppressed repeats with group bars,
// the cell's grid lines, buttons, check boxes, pictures and the tooltip mark.
#include <algorithm>

#include "common/colour.h"
#include "common/wide_string.h"
#include "grid/expr/grid_values.h"
#include "grid/format/column_keys.h"
#include "grid/view/grid_view.h"
#include "platform/gdi/objects.h"
#include "platform/win/window.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

constexpr DISPID kDispIgnoreSelectionColor = 457;
constexpr DISPID kDispToolTipMarkShow = 469;
constexpr DISPID kDispEmptyAreaColor = 322;
constexpr DISPID kDispEdgeLLineColor = 9;
constexpr COLORREF kNoLine = 0xFF000000u;
constexpr int kButtonWidth = 18;

bool IsNumericType(int type) { return type == 2 || type == 3 || type == 9; }

bool IsDropStyle(int style) {
  return style == EDITSTYLE_COMBO || style == EDITSTYLE_LOOKUP || style == EDITSTYLE_POPUP;
}

bool TruthOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I4:
      return v.lVal != 0;
    case VT_I8:
      return v.llVal != 0;
    case VT_R8:
      return v.dblVal != 0;
    case VT_R4:
      return v.fltVal != 0;
    case VT_BOOL:
      return v.boolVal != 0;
    case VT_BSTR:
      return !StrICmpW(v.bstrVal ? v.bstrVal : u"", u"1") ||
             !StrICmpW(v.bstrVal ? v.bstrVal : u"", u"true");
    default:
      return false;
  }
}

}  // namespace

bool CGridView::IsPasswordCell(LONG row, int col) {
  const CGridColumn& c = g.m_columns[col];
  if (c.Rare().m_password) return true;
  if (c.Rare().m_passwordExpr < 0 ||
      c.Rare().m_passwordExpr >= static_cast<int>(g.m_exprList.size()) || !g.m_pDataSet) {
    return false;
  }
  CComVariant v;
  g.m_exprList[c.Rare().m_passwordExpr]->Evaluate(g.m_pDataSet.get(), nullptr, row, 0, 0, &v, 0);
  return TruthOf(v);
}

int CGridView::CellAlignment(LONG row, int col, const VARIANT& value) {
  const CGridColumn& c = g.m_columns[col];
  if (c.Rare().m_alignExpr >= 0 && c.Rare().m_alignExpr < static_cast<int>(g.m_exprList.size()) &&
      g.m_pDataSet) {
    CComVariant v;
    g.m_exprList[c.Rare().m_alignExpr]->Evaluate(g.m_pDataSet.get(), nullptr, row, 0, 0, &v, 0);
    if (v.vt == VT_BSTR && v.bstrVal) {
      if (!StrICmpW(v.bstrVal, u"right")) return 3;
      if (!StrICmpW(v.bstrVal, u"center")) return 2;
    }
    return 1;
  }
  const bool check = c.m_editStyle == EDITSTYLE_CHECKBOX;
  if (c.m_align) return (check && c.m_align == 2 && !c.Rare().m_checkText.empty()) ? 1 : c.m_align;
  if (check) return c.Rare().m_checkText.empty() ? 2 : 1;
  if (c.m_dataType == 4) return 2;
  if (IsNumericType(c.m_dataType) || value.vt == VT_I4 || value.vt == VT_R8 ||
      value.vt == VT_R4 || value.vt == VT_I8) {
    return 3;
  }
  return 1;
}

std::u16string CGridView::CellText(LONG row, int col, const VARIANT& value, int32_t decimals,
                                   int level) {
  const CGridColumn& c = g.m_columns[col];
  std::u16string text;
  const int declared = std::max(c.m_dataDecimals, 0);
  switch (value.vt) {
    case VT_I4:
      text = g.FormatDouble(value.lVal, 0, kPrecisionOneMore);
      break;
    case VT_I8:
      text = g.FormatInt64(value.llVal, 0);
      break;
    case VT_R4:
    case VT_R8: {
      const double d = value.vt == VT_R8 ? value.dblVal : value.fltVal;
      text = decimals < 0 ? g.FormatDouble(d, c.m_decimals < 0 ? declared : c.m_decimals,
                                           kPrecisionOneMore)
                          : g.FormatDouble(d, decimals, kPrecisionExact - declared);
      break;
    }
    case VT_BSTR: {
      const std::u16string_view raw = plat::BstrView(value.bstrVal);
      if (c.m_dataType == 4) {
        text = g.ApplyDisplayMask(raw, c.Rare().m_mask.empty() ? u"XXXX/XX/XX" : c.Rare().m_mask);
      } else if (level == 0 && c.Rare().m_useDateMask) {
        text = ReorderDateText(raw, c.Rare().m_dateMask, c.Rare().m_dateOrder, false);
      } else if (!g.FormatMaskedText(raw, col, row, &text)) {
        text.clear();
      }
      break;
    }
    case VT_BOOL:
      text = value.boolVal ? u"TRUE" : u"FALSE";
      break;
    default:
      break;
  }
  if (!text.empty() && IsPasswordCell(row, col)) text.assign(text.size(), u'*');
  return text;
}

// Repeated values: compares the suppress range of the column on this row with the rows
// above and below.
void CGridView::CompareSuppressed(LONG row, LONG i, int col, const VARIANT& value,
                                  COLORREF back, COLORREF fore, bool* hide_text,
                                  bool* bottom_suppressed) {
  int first = col, last = col;
  g.GetColumnGroupRange(col, &first, &last);
  const int level = g.GetRowLevel(row);
  if (level < 0) return;
  auto same_as = [&](LONG other) {
    if (other < 0 || other >= g.m_rowCount) return false;
    if (g.GetRowLevel(other) != level) return false;
    for (int k = first; k <= last; ++k) {
      CComVariant mine, theirs;
      g.GetCellCompareValue(row, k, col, value, &mine);
      COLORREF b1 = back, t1 = fore, b2 = 0, t2 = 0;
      g.GetCellTextColor(row, k, col, mine, back, fore, &b1, &t1);
      g.GetCellValue(0, other, k, &theirs);
      g.GetCellBackColor(0, other, k, theirs, &b2, &t2);
      bool types = false, values = false;
      g.CellValuesEqual(b1, b2, t1, t2, &mine, &theirs, &types, &values);
      if (types || values) {
        if (other > row && suppress_bottom_col_ < 0) suppress_bottom_col_ = k;
        return false;
      }
    }
    return true;
  };
  if (i > 0 && same_as(row - 1)) *hide_text = true;
  if (same_as(row + 1)) *bottom_suppressed = true;
}

int CGridView::PaintCell(HDC dc, LONG x, LONG i, int col) {
  const int columns = static_cast<int>(g.m_columns.size());
  if (col < columns && g.m_columns[col].m_width < 1) return 1;
  const LONG row = g.m_topRow + i;
  if (i >= g.m_rowsOnScreen || (!g.m_fillArea && row >= g.m_rowCount)) return 1;
  const LONG top = RowTop(i);
  if (col >= columns) {
    if (g.m_pixelScroll) return 0;
    RECT filler{x, top, g.m_clientWidth, top + RowHeight()};
    DrawCellText(dc, filler, u"", 1, ColorProp(kDispEmptyAreaColor, GetSysColor(COLOR_WINDOW)),
                 GetSysColor(COLOR_WINDOWTEXT), nullptr, nullptr);
    return 0;
  }
  CGridColumn& c = g.m_columns[col];
  RECT rect{x, top, x + c.m_width, top + RowHeight()};
  const bool data_row = row < g.m_rowCount;
  const bool shown = data_row && g.EvalShowExpr(row, col);

  CComVariant value;
  COLORREF back = GetSysColor(COLOR_WINDOW), fore = GetSysColor(COLOR_WINDOWTEXT);
  const int32_t decimals = g.GetCellDecimals(row, col);
  const int level = data_row ? g.GetRowLevel(row) : 0;
  if (data_row) {
    g.GetCellValue(level, row, col, &value);
    g.GetCellBackColor(level, row, col, value, &back, &fore);
  }
  bool hide_text = false, bottom_suppressed = false;
  if (data_row && c.Rare().m_suppress > 0 && c.m_editStyle != EDITSTYLE_CHECKBOX) {
    CompareSuppressed(row, i, col, value, back, fore, &hide_text, &bottom_suppressed);
  }

  // Selection highlight of the marked current row (or the current cell).
  const bool ignore_sel = g.StoredBool(kDispIgnoreSelectionColor, false);
  if (data_row && (!ignore_sel || g.m_multiRowSelect) && g.GetRowMark(row) == 1 &&
      (!(g.m_colSelect || g.m_editable) || col == g.m_curCol) && FocusInGrid()) {
    back = GetSysColor(COLOR_HIGHLIGHT);
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  // A block of cells in the block colours (the system highlight when not set), then the
  // use type's selection colours of a marked row.
  if (data_row && g.InBlock(row, col)) {
    back = g.Selection().m_blockBackColor != kGridNoColor ? g.Selection().m_blockBackColor : GetSysColor(COLOR_HIGHLIGHT);
    fore = g.Selection().m_blockTextColor != kGridNoColor ? g.Selection().m_blockTextColor
                                              : GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  if (data_row) g.GetCellHighlight(i, col, &back, &fore);

  const int align = CellAlignment(row, col, value);
  RECT content = rect;
  const CGridColumnRare& rare = c.Rare();
  if (rare.m_leftLineWidth > 1 || rare.m_leftLineColor != kGridNoColor) {
    content.left += rare.m_leftLineWidth;
  }
  if (c.m_rightLine && (rare.m_rightLineWidth > 1 || rare.m_rightLineColor != kGridNoColor)) {
    content.right -= rare.m_rightLineWidth - 1;
  }
  if (g.m_pixelScroll) {
    OffsetRect(&rect, -g.m_pixelScrollPos, 0);
    OffsetRect(&content, -g.m_pixelScrollPos, 0);
  }
  const bool current_editable = data_row && row == g.m_curRow && col == g.m_curCol &&
                                g.IsCellEditable(row, col) && IsDropStyle(c.m_editStyle);
  if (current_editable && !c.Rare().m_imageColumn && shown) {
    FillRectColor(rect.left, rect.top, rect.right, rect.bottom, dc, back);
    if (FocusInGrid()) content.right -= kButtonWidth + 1;
  }
  if (c.m_editStyle == EDITSTYLE_CHECKBOX) {
    DrawCellText(dc, rect, u"", align, back, fore, &c, nullptr);
    const LONG room = BuiltinSize(kBmpCheckMark).cx + 2 + 6;
    if (align == 1) content.left += room;
    if (align == 3) content.right -= room;
  }

  // Font by style, condition and style expression.
  HFONT font = nullptr;
  if (c.m_fontStyle) {
    bool use = true;
    if (c.Rare().m_fontExpr >= 0 && c.Rare().m_fontExpr < static_cast<int>(g.m_exprList.size()) &&
        data_row) {
      CComVariant v;
      g.m_exprList[c.Rare().m_fontExpr]->Evaluate(g.m_pDataSet.get(), nullptr, row, 0, 0, &v, 0);
      use = TruthOf(v);
    }
    if (use) font = StyleFont(c.m_fontStyle);
  }
  if (c.Rare().m_fontStyleExpr >= 0 &&
      c.Rare().m_fontStyleExpr < static_cast<int>(g.m_exprList.size()) && data_row) {
    CComVariant v;
    g.m_exprList[c.Rare().m_fontStyleExpr]->Evaluate(g.m_pDataSet.get(), nullptr, row, 0, 0, &v, 0);
    if (v.vt == VT_BSTR) {
      int style = 0;
      ParseFontStyle(plat::BstrView(v.bstrVal), &style);
      if (style) font = StyleFont(style);
    }
  }

  if (c.Rare().m_imageColumn) {
    DrawCellText(dc, rect, u"", align, back, fore, &c, nullptr);
    if (shown && !hide_text && value.vt == VT_BSTR && value.bstrVal && value.bstrVal[0]) {
      const int index = FindImageKey(plat::BstrView(value.bstrVal));
      if (index >= 0) {
        DrawCellImage(pictures_[index], dc, rect, back, c.Rare().m_imageFitStyle,
                      c.Rare().m_imageVAlign, c.Rare().m_imageHAlign);
      }
    }
  } else {
    std::u16string text;
    bool translated = false;
    if (data_row && shown && !hide_text &&
        (c.m_editStyle == EDITSTYLE_COMBO || c.m_editStyle == EDITSTYLE_LOOKUP ||
         c.m_editStyle == EDITSTYLE_CHECKBOX)) {
      translated = g.GetCellDisplayText(value, i, col, true, level, &text) == 0;
      if (!translated && c.m_editStyle == EDITSTYLE_LOOKUP &&
          !c.Rare().m_lookupDefaultString.empty()) {
        text = c.Rare().m_lookupDefaultString;  // the default text stands for a code not found
        translated = true;
      }
    }
    if (!translated && data_row && shown && !hide_text &&
        c.m_editStyle != EDITSTYLE_CHECKBOX) {
      text = CellText(row, col, value, decimals, level);
    }
    if (c.m_editStyle == EDITSTYLE_CHECKBOX) {
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);
      if (!text.empty()) {
        DrawCellText(dc, content, text, align == 2 ? 1 : align, back, fore, &c, font);
      }
      RestoreDC(dc, saved);
    } else {
      DrawCellText(dc, content, text, align, back, fore, &c, font);
    }
  }
  DrawCellFrame(dc, rect, i, col, bottom_suppressed);
  if (data_row && IsDropStyle(c.m_editStyle) && !c.Rare().m_imageColumn && shown &&
      ((current_editable && FocusInGrid()) || c.Rare().m_alwaysShowEditStyle)) {
    DrawCellButton(dc, x, i, col);
  }
  if (c.m_editStyle == EDITSTYLE_CHECKBOX && !c.Rare().m_imageColumn && shown) {
    DrawCheckCell(dc, x, i, col, align, IsCheckValueTrue(value), row);
  }
  if (data_row && g.StoredBool(kDispToolTipMarkShow, false) && c.Rare().m_toolTipShow) {
    bool mark = true;
    if (!c.Rare().m_toolTipColumn.empty() && g.m_pDataSet) {
      LONG index = 0;
      CComBSTR name(c.Rare().m_toolTipColumn), text;
      g.m_pDataSet->get_ColumnIndex(name, &index);
      if (index > 0) g.m_pDataSet->get_ColumnString(row + 1, index, &text);
      mark = !text.view().empty();
    }
    if (mark) DrawBuiltinAt(dc, kBmpToolTipMark, rect.right - BuiltinSize(kBmpToolTipMark).cx,
                            rect.top);
  }
  return 0;
}

void CGridView::DrawCellFrame(HDC dc, const RECT& rect, LONG i, int col,
                              bool bottom_suppressed) {
  const CGridColumn& c = g.m_columns[col];
  const bool suppressed =
      bottom_suppressed && g.m_rowCount > 1 && g.SuppressHideLines();
  // A group bar under the last merged cell of a group named by SuppressLineExpr.
  const SuppressLineRecord* bar = nullptr;
  if (!suppressed && suppress_bottom_col_ >= 0 &&
      suppress_bottom_col_ < static_cast<int>(g.m_columns.size())) {
    const int group = g.m_columns[suppress_bottom_col_].Rare().m_suppress;
    for (const SuppressLineRecord& record : g.SuppressLines()) {
      if (record.group == group) {
        bar = &record;
        break;
      }
    }
  }
  (void)i;
  const COLORREF line = LineColor();
  RECT edge = rect;
  if (line == 0xFFFFFFFFu) {
    if (c.m_rightLine) {
      if (suppressed) {
        DrawEdge(dc, &edge, BDR_SUNKENINNER, BF_RIGHT);
      } else if (bar) {
        DrawEdge(dc, &edge, BDR_SUNKENINNER, BF_RIGHT);
      } else {
        DrawEdge(dc, &edge, BDR_SUNKENINNER, BF_BOTTOM | BF_RIGHT);
      }
    } else if (!suppressed && !bar) {
      DrawEdge(dc, &edge, BDR_SUNKENINNER, BF_BOTTOM);
    }
  } else if (line != kNoLine) {
    if (!suppressed && !bar) FillRectColor(rect.left, rect.bottom - 1, rect.right, rect.bottom, dc, line);
    if (c.m_rightLine) FillRectColor(rect.right - 1, rect.top, rect.right, rect.bottom, dc, line);
  }
  if (bar) {
    const LONG right = rect.right - (c.m_rightLine && line == 0xFFFFFFFFu ? 1 : 0);
    FillRectColor(rect.left, rect.bottom - bar->thickness, right, rect.bottom, dc, bar->colour);
  }
  const CGridColumnRare& rare = c.Rare();
  // The left edge line of a borderless grid without indicator; compared as text ("none").
  // The stored text is read only for the cells that may show the line.
  if (g.m_indWidth <= 0 && g.m_borderStyle == 0 && col == 0 &&
      (line == 0xFFFFFFFFu ||
       (rare.m_leftLineWidth == 1 && rare.m_leftLineColor == kGridNoColor))) {
    const std::u16string edge_text = g.StoredText(kDispEdgeLLineColor);
    const LONG colour =
        StrICmpW(edge_text.c_str(), u"none") != 0 ? ParseColor(edge_text.c_str(), TRUE) : -1;
    if (colour != -1) FillRectColor(rect.left, rect.top, rect.left + 1, rect.bottom, dc, colour);
  }
  if (rare.m_leftLineWidth > 1 || rare.m_leftLineColor != kGridNoColor) {
    FillRectColor(rect.left - rare.m_leftLineWidth, rect.top, rect.left, rect.bottom, dc,
                  rare.m_leftLineColor != kGridNoColor ? static_cast<COLORREF>(rare.m_leftLineColor)
                                                       : GetSysColor(COLOR_3DLIGHT));
  }
  if (c.m_rightLine && (rare.m_rightLineWidth > 1 || rare.m_rightLineColor != kGridNoColor)) {
    FillRectColor(rect.right - 1, rect.top, rect.right - 1 + rare.m_rightLineWidth, rect.bottom, dc,
                  rare.m_rightLineColor != kGridNoColor
                      ? static_cast<COLORREF>(rare.m_rightLineColor)
                      : GetSysColor(COLOR_3DLIGHT));
  }
}

void CGridView::DrawCellButton(HDC dc, LONG x, LONG i, int col) {
  if (i >= g.m_rowsOnScreen || (!g.m_fillArea && g.m_topRow + i >= g.m_rowCount)) return;
  const CGridColumn& c = g.m_columns[col];
  LONG right = x + c.m_width - 1;
  const CGridColumnRare& rare = c.Rare();
  if (c.m_rightLine && (rare.m_rightLineWidth > 1 || rare.m_rightLineColor != kGridNoColor)) {
    right -= rare.m_rightLineWidth - 1;
  }
  const LONG left = right - kButtonWidth;
  if (left > g.m_clientWidth) return;
  const LONG top = RowTop(i) + (RowHeight() - kButtonWidth) / 2;
  RECT button{left, top, right, top + kButtonWidth};
  FillRectColor(button.left, button.top, button.right, button.bottom, dc,
                GetSysColor(COLOR_BTNFACE));
  RECT inner = button;
  InflateRect(&inner, -1, -1);
  const bool popup = c.m_editStyle == EDITSTYLE_POPUP;
  if (!DrawSlotPicture(dc, popup ? 7 : 8, inner)) {
    DrawBuiltin(dc, popup ? kBmpPopupButton : kBmpComboButton, inner);
  }
  DrawEdge(dc, &button, EDGE_RAISED, BF_RECT);
}

void CGridView::DrawCheckCell(HDC dc, LONG x, LONG i, int col, int align, bool ticked,
                              LONG row) {
  if (i >= g.m_rowsOnScreen || (!g.m_fillArea && row >= g.m_rowCount)) return;
  const CGridColumn& c = g.m_columns[col];
  const SIZE mark = BuiltinSize(kBmpCheckMark);
  const LONG size = mark.cx + 2;
  const LONG top = RowTop(i) + (RowHeight() - size) / 2 - 1;
  LONG left = x + 3;
  if (align == 2) left = x + (c.m_width - size) / 2;
  if (align == 3) left = x + c.m_width - mark.cx - 5;
  if (left > g.m_clientWidth || row >= g.m_rowCount) return;
  const bool editable = g.IsCellEditable(row, col) != 0;
  COLORREF fill = editable ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE);
  if (c.Rare().m_checkColorSrc != CHECKCOLOR_NONE &&
      (editable || c.Rare().m_changeDisabledCheckColor)) {
    if (c.Rare().m_checkColorSrc == CHECKCOLOR_FIXED) {
      // A constant check-box colour fills the box.
      if (c.Rare().m_checkColor != kGridNoColor)
        fill = static_cast<COLORREF>(c.Rare().m_checkColor);
    } else {
      CComVariant value;
      const COLORREF resolved = g.ResolveTextColor(c.Rare().m_checkColorSrc, c.Rare().m_checkColor,
                                                   GetSysColor(COLOR_WINDOW), row, value);
      if (resolved != kGridNoColor && resolved != 0xFFFFFFFFu) fill = resolved;
    }
  }
  FillRectColor(left, top, left + size, top + size, dc, fill);
  if (ticked) DrawBuiltinAt(dc, kBmpCheckMark, left + 1, top + 1);
  RECT edge{left, top, left + size, top + size};
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
}
