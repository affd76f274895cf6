// The paint driver: the background, every column's cells through the renderer, the
// indicator column with its pictures, and the selection overlay (the current cell or the
// selected records, blended in SelectedColor, with the focus rectangle and the buttons of
// drop-down and popup cells).
#include <algorithm>
#include <string>

#include "mgrid/engine/cell_draw.h"
#include "mgrid/engine/mgrid_engine.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"

namespace {

// Pictures of the indicator column and of the current cell's buttons.
constexpr int kCornerFocused = 212;
constexpr int kCornerUnbound = 213;
constexpr int kCornerBound = 214;
constexpr int kPopupButton = 222;
constexpr int kDropDownButton = 225;

std::u16string Number(long n) {
  std::u16string out;
  for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
  return out;
}

// The part of r that the indicator draws with a picture on the key colour.
void DrawIndicatorPicture(CMGridIndicator* indicator, HDC dc, const RECT& r, HBITMAP picture) {
  const int draw_type = indicator->GetDrawType();
  const int align = indicator->GetAlign();
  const COLORREF key = indicator->GetTransparentColor();
  indicator->SetImageHandle(picture);
  indicator->SetDrawType(9);
  indicator->SetTransparentColor(kMGridKeyColour);
  indicator->SetAlign(18);
  DrawCellText(*indicator, dc, r, u"", -1);
  indicator->SetImageHandle(nullptr);
  indicator->SetDrawType(draw_type);
  indicator->SetAlign(align);
  indicator->SetTransparentColor(key);
}

void DrawIndicatorText(CMGridIndicator* indicator, HDC dc, const RECT& r,
                       std::u16string_view text) {
  const int draw_type = indicator->GetDrawType();
  indicator->SetDrawType(0);
  DrawCellText(*indicator, dc, r, text, -1);
  indicator->SetDrawType(draw_type);
}

}  // namespace

int CMGridEngine::Paint(HDC dc) {
  if (!props_.draw || props_.column_info.empty()) return 0;
  const RECT client = GetBodyRect(false);
  const RECT body = GetBodyRect(true);
  const int hh = ShownHeaderHeight();
  const int rh = record_height_;

  // Background, then the background record's picture over the data area.
  HBRUSH back = CreateSolidBrush(background_.GetBgColor());
  FillRect(dc, &client, back);
  DeleteObject(back);
  if (background_.GetDrawType() != 0) {
    const RECT area{IndicatorWidth(), hh, std::min<LONG>(GetTotalWidth(), client.right),
                    client.bottom};
    DrawCellText(background_, dc, area, u"", -1);
  }

  // Cells of the columns that reach the body.
  auto reaches = [&](const CMGridColumn& c) {
    const int clip = ClipEdgeOf(c);
    const bool header = c.header.rect.left < body.right && c.header.rect.right > clip;
    const bool view = c.view.rect.left < body.right && c.view.rect.right > clip;
    return header || view;
  };
  if (dataset_ && rh > 0) {
    for (const CMGridColumn* c : ColumnsTreeFirst())
      if (c->IsVisible() && reaches(*c)) DrawViewCells(*c, dc, hh, ClipEdgeOf(*c), body.bottom);
  }
  if (props_.view_header) {
    for (auto* n = columns_.GetHead(); n; n = n->next) {
      const CMGridColumn& c = *n->value();
      if (reaches(c)) DrawHeaderCell(c, dc, ClipEdgeOf(c));
    }
  }
  if (dataset_ && rh > 0 && (props_.view_summary == 1 || props_.view_summary == 2)) {
    const int top = props_.view_summary == 2 ? hh : body.bottom;
    for (auto* n = columns_.GetHead(); n; n = n->next) {
      const CMGridColumn& c = *n->value();
      if (c.IsVisible() && reaches(c)) DrawSummaryCell(c, dc, top, ClipEdgeOf(c));
    }
  }

  PaintIndicator(dc, body);
  PaintSelection(dc, body);
  PaintDrag(dc);
  PaintBlock(dc);
  return 1;
}

void CMGridEngine::PaintIndicator(HDC dc, const RECT& body) {
  const int width = IndicatorWidth();
  if (width <= 0) return;
  const int hh = ShownHeaderHeight();
  const int rh = record_height_;
  const int corner = !dataset_ ? kCornerUnbound : focus_state_ == 1 ? kCornerBound : kCornerFocused;
  DrawIndicatorPicture(&indicator_, dc, RECT{0, 0, width, hh}, GetPicture(corner));
  if (rh <= 0) return;
  int y = hh;
  const std::u16string summary_text = indicator_.index_number ? u"S" : u"";
  if (props_.view_summary == 2) {
    DrawIndicatorText(&indicator_, dc, RECT{0, y, width, y + rh}, summary_text);
    y += rh;
  }
  for (CMGridRowNode* node : screen_rows_) {
    if (y >= body.bottom) break;
    const RECT r{0, y, width, y + rh};
    const long row = GetRowIndex(node);
    if (indicator_.index_number) {
      DrawIndicatorText(&indicator_, dc, r, Number(row));
    } else {
      LONG status = 0;
      if (dataset_) dataset_->get_SysStatus(row, &status);
      const bool selected = cell_mode_ ? current_row_ == node
                                       : std::find(selected_rows_.begin(), selected_rows_.end(),
                                                   node) != selected_rows_.end();
      int picture = 0;
      if (dataset_ && status == 1) picture = selected ? 219 : 218;
      if (dataset_ && status == 2) picture = selected ? 215 : 217;
      if (dataset_ && status == 3) picture = selected ? 221 : 220;
      if (picture) {
        DrawIndicatorPicture(&indicator_, dc, r, GetPicture(picture));
      } else {
        DrawIndicatorText(&indicator_, dc, r, u"");
      }
    }
    y += rh;
  }
  if (props_.view_summary == 1)
    DrawIndicatorText(&indicator_, dc, RECT{0, body.bottom, width, body.bottom + rh}, summary_text);
}

BYTE CMGridEngine::SelectionAlpha() const {
  const int rate = std::clamp<int>(props_.selected_color_rate, 0, 100);
  return static_cast<BYTE>(focus_state_ == 1 ? rate : rate * 255 / 100);
}

void CMGridEngine::PaintSelection(HDC dc, const RECT& body) {
  // A colour that did not parse (-1) blends nothing.
  if (props_.selected_color < 0) return;
  const COLORREF colour = static_cast<COLORREF>(props_.selected_color);
  const BYTE alpha = SelectionAlpha();
  const int hh = ShownHeaderHeight();
  const int rh = record_height_;
  const int width = IndicatorWidth();
  const int shift = props_.view_summary == 2 ? 1 : 0;
  auto blend = [&](int x, int y, int w, int h) {
    BlendRect(dc, RECT{x, y, x + w, y + h}, colour, alpha);
  };
  auto indicator_cell = [&](int y) {
    const int h = std::min<int>(rh, body.bottom - y);
    if (width <= 0 || h <= 0) return;
    switch (indicator_.GetBorderStyle()) {
      case 1:
        blend(2, y + 1, width - 4, h - 3);
        break;
      case 4:
        blend(1, y + 1, width - 2, h - 2);
        break;
      default:
        blend(1, y + 1, width - 3, h - 3);
        break;
    }
  };
  auto focus = [&](RECT r) {
    if (props_.focus_rect) DrawFocusRect(dc, &r);
  };
  if (cell_mode_ && current_row_ && current_column_) {
    const CMGridColumn& c = *current_column_;
    if (props_.view_header) {
      RECT h{c.header.rect.left, c.header.rect.top, c.header.rect.right, c.header.rect.bottom};
      h.left = std::max<LONG>(h.left, ClipEdgeOf(c));
      const int less = c.header.GetBorderStyle() == 4 ? 2 : 3;
      blend(h.left + 1, h.top + 1, h.right - h.left - less, h.bottom - h.top - less);
    }
    const long index = ScreenIndexOf(current_row_);
    if (index >= 0 && rh > 0) indicator_cell(hh + (index + shift) * rh);
    RECT r{};
    if (GetCellRect(c, current_row_, &r)) {
      r.bottom = std::min(r.bottom, body.bottom);
      if (r.bottom > r.top && r.right > r.left) {
        const long row = GetRowIndex(current_row_);
        const bool data_row = GetRowLevel(row) == 0;
        auto button = [&](int id) {
          HBITMAP picture = GetPicture(id);
          const SIZE size = BitmapSize(picture);
          RECT b{r.right - size.cx, r.top, r.right, r.bottom};
          CMGridCellFormat f;
          f.SetImageHandle(picture);
          f.SetDrawType(9);
          f.SetBorderStyle(0);
          f.SetTransparentColor(kMGridKeyColour);
          f.SetAlign(18);
          DrawCellText(f, dc, b, u"", -1);
          r.right -= size.cx;
        };
        if (c.edit.type == 1 && (c.edit.subtype == 1 || c.edit.subtype == 2) && data_row) {
          button(kPopupButton);
        } else if ((c.edit.type == 2 || c.edit.type == 3) && data_row) {
          SetExpressionRow(row);
          if (c.edit.IsEditable()) button(kDropDownButton);
        }
        const int w = r.right - r.left, h = r.bottom - r.top;
        switch (c.view.GetBorderStyle()) {
          case 1:
            blend(r.left + 1, r.top + 1, w - 2, h - 2);
            focus(RECT{r.left, r.top, r.right - 1, r.bottom - 1});
            break;
          case 4:
            blend(r.left + 2, r.top + 2, w - 4, h - 4);
            focus(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
            break;
          default:
            blend(r.left + 2, r.top + 2, w - 5, h - 5);
            focus(RECT{r.left + 1, r.top + 1, r.right - 2, r.bottom - 2});
            break;
        }
      }
    }
    return;
  }
  if (cell_mode_ || selected_rows_.empty() || rh <= 0) return;
  int band = 0;
  int style = 1;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    band = std::max(band, n->value()->view.rect.right);
    style = n->value()->view.GetBorderStyle();
  }
  band = std::min<int>(band, body.right - body.left);
  bool first = true;
  for (CMGridRowNode* node : selected_rows_) {
    const long index = ScreenIndexOf(node);
    if (index < 0) continue;
    const int y = hh + static_cast<int>(index + shift) * rh;
    if (y >= body.bottom) continue;
    const int h = std::min<int>(rh, body.bottom - y);
    switch (style) {
      case 1:
        blend(width, y, band - width - 2, h - 2);
        if (first) focus(RECT{width, y, band - 1, y + h - 1});
        break;
      case 4:
        blend(width + 2, y + 2, band - width - 4, h - 4);
        if (first) focus(RECT{width + 1, y + 1, band - 1, y + h - 1});
        break;
      default:
        blend(width + 2, y + 2, band - width - 5, h - 5);
        if (first) focus(RECT{width + 1, y + 1, band - 2, y + h - 2});
        break;
    }
    indicator_cell(y);
    first = false;
  }
}
