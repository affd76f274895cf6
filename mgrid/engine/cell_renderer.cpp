// The cell renderer: a column's view cell in every screen row by editor type and row level
// (check and radio boxes, drop-down and popup room, password stars, pictures, bars, merged
// SUPPRESS runs, the tree column's indent), its header cell with an optional check box, and
// its summary cell. Formats it changes for one cell (margins, align, pictures) are copies.
#include <algorithm>
#include <cstdlib>

#include "mgrid/engine/cell_draw.h"
#include "mgrid/engine/mgrid_engine.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

// Room left for the drop-down and popup buttons of the current cell.
constexpr int kButtonRoom = 20;
// A box's distance from the cell's edge, and the label's from the box.
constexpr int kBoxInset = 3;
constexpr int kLabelGap = 6;

// Draws a picture centred in box through a temporary format on the key colour.
void DrawBox(HDC dc, const RECT& box, HBITMAP picture, COLORREF back) {
  CMGridCellFormat f;
  f.SetImageHandle(picture);
  f.SetDrawType(9);
  f.SetBorderStyle(0);
  f.SetTransparentColor(kMGridKeyColour);
  f.SetAlign(18);
  f.SetBgColor(back);
  DrawCellText(f, dc, box, u"", -1);
}

}  // namespace

bool CheckCellChecked(std::u16string_view text) {
  if (text.size() == 1 && (text[0] == u'F' || text[0] == u'f')) return false;
  return text.empty() || text[0] != u'0';
}

int CMGridEngine::ClipEdgeOf(const CMGridColumn& column) const {
  int left = 0, right = 0, width = 0;
  if (column.header.fix == 0 && GetFixedExtent(&left, &right, &width)) return right;
  return IndicatorWidth();
}

void CMGridEngine::DrawViewCells(const CMGridColumn& column, HDC dc, int y_origin, int clip,
                                 int bottom) {
  const CMGridViewCell& view = column.view;
  RECT r{view.rect.left, view.rect.top + y_origin, view.rect.right, view.rect.bottom + y_origin};
  if (props_.view_summary == 2) OffsetRect(&r, 0, record_height_);
  const long data_column = DataColumnOf(column);
  const bool tree_column = column.IsTreeColumn() && tree_.type != 0;
  const bool enabled = props_.enable != 0;
  for (size_t i = 0; i < screen_rows_.size() && r.top < bottom; ++i) {
    CMGridRowNode* node = screen_rows_[i];
    const long row = GetRowIndex(node);
    SetExpressionRow(row);
    const long left = static_cast<long>(screen_rows_.size() - i);
    if (tree_column) {
      const long text_column = node->tag != 0 ? node->tag : data_column;
      MGridMergedText m = MergedText(column, row, text_column, left, nullptr);
      // The text stands right of the tree's indentation for the node's depth.
      const int t = tree_.thumb_size, ic = tree_.icon_size, d = tree_.indent_width;
      const int k = node->depth, margin = view.GetMargin(0);
      const int w = (t + ic + 2 * d) / 2;
      int x0 = t + ic + w * (k - 1) + 2 * margin + d + (((t + ic) % 2) ? k / 2 + 1 : 0);
      const std::u16string& image_column =
          node->state == 2 ? tree_.image_e_column : tree_.image_c_column;
      if (image_column.empty()) x0 -= ic;
      if (m.level == 0 && node->state == 1) x0 -= t / 2;
      if (m.level > 0) {
        auto* g =
            column.groups.FindIf([&](const CMGridGroupCell& c) { return c.level == m.level; });
        if (g) {
          CMGridGroupCell group = *g->value();
          group.SetMargin(0, x0);
          DrawCellText(group, dc, r, m.text, clip);
        }
      } else {
        CMGridViewCell copy = view;
        copy.SetMargin(0, x0);
        DrawCellText(copy, dc, r, m.text, clip);
      }
      if (r.right > clip) DrawTreeLines(column, dc, r, node, std::abs(view.GetLogFont().lfHeight));
      OffsetRect(&r, 0, record_height_);
      continue;
    }
    MGridMergedText m = MergedText(column, row, data_column, left, node);
    if (m.level < 0) continue;
    if (m.level > 0) {
      auto* g = column.groups.FindIf([&](const CMGridGroupCell& c) { return c.level == m.level; });
      if (g) DrawCellText(*g->value(), dc, r, m.text, clip);
      OffsetRect(&r, 0, record_height_);
      continue;
    }
    const bool current = cell_mode_ && current_row_ == node && current_column_ == &column;
    long span = 1;
    switch (column.edit.type) {
      case 4:
      case 6: {
        const bool check = column.edit.type == 4;
        CMGridViewCell copy = view;
        const std::u16string& label_column =
            check ? column.edit.GetCheckText() : column.edit.GetRadioText();
        std::u16string label;
        if (!label_column.empty()) {
          CComVariant value;
          GetNameValue(row, label_column, &value);
          label = FormatCellValue(view, value);
          if (copy.GetAlign() & 2) copy.SetAlign((copy.GetAlign() & ~7) | 1);
        }
        const bool on = CheckCellChecked(m.text);
        HBITMAP picture = check
                              ? (on ? column.edit.checked_picture : column.edit.unchecked_picture)
                              : (on ? column.edit.radio_on_picture : column.edit.radio_off_picture);
        const SIZE size = BitmapSize(picture);
        const int mid = (r.top + r.bottom) / 2;
        RECT box{0, mid - size.cy / 2, 0, mid + size.cy / 2};
        if (copy.GetAlign() & 4) {
          box.left = r.right - kBoxInset - size.cx;
          box.right = r.right - kBoxInset;
          copy.SetMargin(2, size.cx + kLabelGap);
        } else if ((copy.GetAlign() & 2) && label_column.empty()) {
          box.left = (r.left + r.right) / 2 - size.cx / 2;
          box.right = box.left + size.cx;
        } else {
          box.left = r.left + kBoxInset;
          box.right = box.left + size.cx;
          copy.SetMargin(0, size.cx + kLabelGap);
        }
        DrawCellText(copy, dc, r, label, clip);
        const bool window_back = !check || (enabled && column.edit.IsEditable());
        DrawBox(dc, box, picture, GetSysColor(window_back ? COLOR_WINDOW : COLOR_BTNFACE));
        break;
      }
      case 2:
      case 3:
        if (current && column.edit.IsEditable()) {
          CMGridViewCell copy = view;
          copy.SetMargin(2, view.GetMargin(2) + kButtonRoom);
          DrawCellText(copy, dc, r, m.text, clip);
        } else {
          DrawCellText(view, dc, r, m.text, clip);
        }
        break;
      case 1: {
        std::u16string text = m.text;
        if (column.edit.input_type & 8) text.assign(text.size(), u'*');
        if (current && (column.edit.subtype == 1 || column.edit.subtype == 2)) {
          CMGridViewCell copy = view;
          copy.SetMargin(2, view.GetMargin(2) + kButtonRoom);
          DrawCellText(copy, dc, r, text, clip);
        } else {
          DrawCellText(view, dc, r, text, clip);
        }
        break;
      }
      case 5: {
        CComVariant key;
        GetNameValue(row, column.ref_column_id, &key);
        if (key.vt != VT_BSTR) break;  // no text, no picture: the cell stays undrawn
        CMGridViewCell copy = view;
        copy.SetImageHandle(CachedPicture(plat::BstrView(key.bstrVal)));
        copy.SetDrawType(view.GetAlign() == -1 ? 2 : 1);
        DrawCellText(copy, dc, r, u"", clip);
        break;
      }
      case 7: {
        const CMGridEditInfo& e = column.edit;
        std::u16string label;
        CComVariant value;
        if (e.HasExpression(kSlotText) && e.GetTextValue(&value)) {
          label = FormatCellValue(view, value);
        } else if (!e.GetStoredText().empty()) {
          GetNameValue(row, e.GetStoredText(), &value);
          label = FormatCellValue(view, value);
        }
        DrawCellText(view, dc, r, label, clip);
        if (e.min >= e.max) break;
        long v = 0;
        for (char16_t c : m.text) {
          if (c < u'0' || c > u'9') break;
          v = std::min<long>(v * 10 + (c - u'0'), 1L << 30);
        }
        if (!m.text.empty() && m.text[0] == u'-') v = -1;
        if (v <= e.min) break;
        v = std::min<long>(v, e.max);
        RECT inner{r.left + view.GetMargin(0), r.top + view.GetMargin(1),
                   r.right - view.GetMargin(2), r.bottom - view.GetMargin(3)};
        if (inner.right <= inner.left || inner.bottom <= inner.top) break;
        const int p = MulDiv(v - e.min, 100, e.max - e.min);
        const int iw = inner.right - inner.left, ih = inner.bottom - inner.top;
        RECT bar{};
        switch (e.bar_side) {
          case 1:
            bar = RECT{inner.left, inner.top, inner.left + MulDiv(iw, p, 100), inner.bottom};
            break;
          case 4:
            bar = RECT{inner.right - MulDiv(iw, p, 100), inner.top, inner.right, inner.bottom};
            break;
          case 8:
            bar = RECT{inner.left, inner.top, inner.right, inner.top + MulDiv(ih, p, 100)};
            break;
          case 32:
            bar = RECT{inner.left, inner.bottom - MulDiv(ih, p, 100), inner.right, inner.bottom};
            break;
          default:
            break;
        }
        if (bar.right <= bar.left || bar.bottom <= bar.top) break;
        // The label once more in the bar's colours, seen only inside the bar.
        const int cw = r.right - r.left, ch = r.bottom - r.top;
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, cw, ch);
        HGDIOBJ old = SelectObject(memory, bitmap);
        CMGridViewCell bar_format = view;
        bar_format.SetColor(e.bar_text_color);
        bar_format.SetBgColor(e.bar_color);
        for (int slot : {kSlotColor, kSlotBgColor})
          bar_format.SetExprFlags(bar_format.GetExprFlags() & ~(1 << slot));
        DrawCellText(bar_format, memory, RECT{0, 0, cw, ch}, label, -1);
        BitBlt(dc, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, memory,
               bar.left - r.left, bar.top - r.top, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        break;
      }
      default: {
        span = std::max<long>(m.span, 1);
        RECT merged = r;
        merged.bottom += (span - 1) * record_height_;
        DrawCellText(view, dc, merged, m.text, clip);
        i += span - 1;
        break;
      }
    }
    OffsetRect(&r, 0, span * record_height_);
  }
}

void CMGridEngine::DrawHeaderCell(const CMGridColumn& column, HDC dc, int clip) {
  const CMGridHeaderCell& h = column.header;
  const RECT r{h.rect.left, h.rect.top, h.rect.right, h.rect.bottom};
  const MGridIcons icons{h.sort_up_picture, h.sort_down_picture};
  const std::u16string text = h.GetText();
  if (!h.check) {
    DrawCellTextLines(h, dc, r, text, clip, &icons);
    return;
  }
  CMGridHeaderCell copy = h;
  HBITMAP picture = h.check_state ? h.checked_picture : h.unchecked_picture;
  const SIZE size = BitmapSize(picture);
  const int mid = (r.top + r.bottom) / 2;
  if (copy.GetAlign() & 2) copy.SetAlign((copy.GetAlign() & ~7) | 1);
  RECT box{0, mid - size.cy / 2, 0, mid + size.cy / 2};
  if (copy.GetAlign() & 4) {
    box.left = r.right - kBoxInset - size.cx;
    copy.SetMargin(2, size.cx + kLabelGap);
  } else {
    box.left = r.left + kBoxInset;
    copy.SetMargin(0, size.cx + kLabelGap);
  }
  box.right = box.left + size.cx;
  DrawCellTextLines(copy, dc, r, text, clip, &icons);
  DrawBox(dc, box, picture, GetSysColor(props_.enable ? COLOR_WINDOW : COLOR_BTNFACE));
}

void CMGridEngine::DrawSummaryCell(const CMGridColumn& column, HDC dc, int band_top, int clip) {
  const CMGridViewCell& v = column.view;
  const RECT r{v.rect.left, band_top + v.rect.top, v.rect.right,
               band_top + v.rect.top + v.rect.GetHeight()};
  const CMGridSummaryCell& s = column.summary;
  std::u16string text = s.GetStoredText();
  CComVariant value;
  if (s.HasExpression(kSlotText)) text = s.GetTextValue(&value) ? FormatCellValue(s, value) : u"";
  DrawCellText(s, dc, r, text, clip);
}

void CMGridEngine::DrawTreeLines(const CMGridColumn& column, HDC dc, const RECT& cell,
                                 const CMGridRowNode* node, int text_height) {
  const int t = tree_.thumb_size, ic = tree_.icon_size, d = tree_.indent_width;
  const int k = node->depth, state = node->state;
  const int m = column.view.GetMargin(0);
  const int w = (t + ic + 2 * d) / 2;
  const bool odd = (t + ic) % 2 != 0;
  const bool lines = tree_.hasline != 0;
  const int mid = (cell.top + cell.bottom) / 2;
  const bool first_top = node->parent == tree_.GetRoot() && !node->prev;
  const std::u16string& image_column = state == 2 ? tree_.image_e_column : tree_.image_c_column;
  const int h = image_column.empty() ? text_height : ic;
  HPEN gray = CreatePen(PS_SOLID, 1, 0x808080);
  HPEN black = CreatePen(PS_SOLID, 1, 0x000000);
  HGDIOBJ old = SelectObject(dc, gray);
  auto line = [&](int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
  };
  for (int j = 1; j <= k; ++j) {
    const int x = cell.left + m + t / 2 + (j - 1) * w + (odd && j % 2 == 0 ? 1 : 0);
    if (j < k) {
      const CMGridRowNode* ancestor = node;
      while (ancestor && ancestor->depth > j) ancestor = ancestor->parent;
      if (lines && ancestor && ancestor->next) line(x, cell.top, x, cell.bottom);
      continue;
    }
    if (state == 1) {
      if (!lines) continue;
      line(x, mid, x + d, mid);
      if (first_top) {
        line(x, mid, x, cell.bottom);
      } else {
        line(x, cell.top, x, node->next ? cell.bottom : mid);
      }
      continue;
    }
    const int left = x - t / 2, right = left + t - 1;
    const int top = mid - t / 2, bottom = top + t - 1;
    if (lines && !first_top) line(x, cell.top, x, top);
    const POINT box[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    Polyline(dc, box, 5);
    SelectObject(dc, black);
    line(left + 2, mid, right - 1, mid);
    if (state == 3) line(x, top + 2, x, bottom - 1);
    SelectObject(dc, gray);
    if (lines) {
      if (state == 2) {
        const int shift = odd ? (j % 2 ? 1 : -1) : 0;
        line(x + w + shift, mid + h / 2 + 2, x + w + shift, cell.bottom);
      }
      line(right, mid, right + d, mid);
      if (node->next) line(x, bottom, x, cell.bottom);
    }
  }
  SelectObject(dc, old);
  DeleteObject(gray);
  DeleteObject(black);
}
