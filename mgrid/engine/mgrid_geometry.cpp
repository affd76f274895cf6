// Layout application and geometry: ApplyLayout's steps, the record and header heights, the
// body and cell rectangles, the fixed area and its boundaries, the hit test, the window
// border, the flat row build and the screen rows.
#include <algorithm>
#include <set>
#include <utility>

#include "mgrid/engine/mgrid_engine.h"
#include "mgrid/layout/helpers.h"
#include "mgrid/layout/layout_readers.h"
#include "platform/com/bstr.h"
#include "platform/gdi/ole_font.h"
#include "platform/web/page.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "support/ascii.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

template <class F>
void EachColumn(CMGridColumnList& list, F&& f) {
  for (auto* n = list.GetHead(); n; n = n->next) f(*n->value());
}
template <class F>
void EachColumn(const CMGridColumnList& list, F&& f) {
  for (auto* n = list.GetHead(); n; n = n->next) f(*static_cast<const CMGridColumn*>(n->value()));
}

// Every cell format of a column that draws in the records: view, summary and group cells.
template <class F>
void EachRecordCell(CMGridColumn& c, F&& f) {
  f(static_cast<CMGridCellFormat&>(c.view));
  f(static_cast<CMGridCellFormat&>(c.summary));
  for (auto* g = c.groups.GetHead(); g; g = g->next) f(static_cast<CMGridCellFormat&>(*g->value()));
}

bool Contains(const CMGridCellRect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool UnicodeCodePage(UINT cp) { return cp == 1200 || cp == 1201 || cp == 65000 || cp == 65001; }

}  // namespace

// ---- ApplyLayout ----

void CMGridEngine::ApplyLayout() {
  if (layout_holds_ > 0) {
    layout_pending_ = true;
    return;
  }
  CancelBlockSelection();
  columns_.RemoveAll();
  screen_rows_.clear();
  ClearSelection();
  ClearExpressions();
  RegisterDataSetColumns();
  if (!ParseColumnInfo(props_.column_info, &columns_, &tree_, this)) {
    record_height_ = -1;
    Redraw(nullptr);
    FireError(kErrorColumnInfo);
    return;
  }
  horizontal_position_ = 1;
  record_height_ = CalcRecordHeight();
  header_height_ = CalcHeaderHeight();
  if (indicator_.width > 0) OffsetColumns(indicator_.width);
  BuildSublineTops();
  UpdateFixedColumns();
  BindSuppressColumns();
  if (dataset_) ApplyDataSetDecimals();
  ApplyAmbientFont();
  ApplyBackgroundMode();
  AssignSortMarks();
  LoadImageColumns();
  BuildRows();
  if (!EngineWindow()) return;
  UpdateScrollBars(3);
  if (CountRow() > 0) RebuildRowList();
  ApplyWindowBorder(-1);
  Redraw(nullptr);
}

int CMGridEngine::CalcRecordHeight() const {
  int top = kScanStart, bottom = 0;
  EachColumn(columns_, [&](const CMGridColumn& c) {
    if (!c.IsVisible()) return;
    top = std::min(top, c.view.rect.top);
    bottom = std::max(bottom, c.view.rect.bottom);
  });
  return bottom - top;
}

int CMGridEngine::CalcHeaderHeight() const {
  int top = kScanStart, bottom = 0;
  EachColumn(columns_, [&](const CMGridColumn& c) {
    top = std::min(top, c.header.rect.top);
    bottom = std::max(bottom, c.header.rect.bottom);
  });
  return bottom - top;
}

int CMGridEngine::GetTotalWidth() const {
  int right = 0;
  EachColumn(columns_,
             [&](const CMGridColumn& c) { right = std::max(right, c.header.rect.right); });
  return right;
}

void CMGridEngine::ReleaseLayout() {
  if (layout_holds_ > 0 && --layout_holds_ == 0 && std::exchange(layout_pending_, false))
    ApplyLayout();
}

void CMGridEngine::OffsetColumns(int pixels) {
  EachColumn(columns_, [&](CMGridColumn& c) {
    c.header.rect.left += pixels;
    c.header.rect.right += pixels;
    c.view.rect.left += pixels;
    c.view.rect.right += pixels;
  });
}

void CMGridEngine::BuildSublineTops() {
  std::vector<int> tops;
  EachColumn(columns_, [&](const CMGridColumn& c) { tops.push_back(c.view.rect.top); });
  std::sort(tops.begin(), tops.end());
  tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
  subline_tops_ = std::move(tops);
  subline_index_ = 0;
}

int CMGridEngine::FindRightBoundary(int x, bool header, bool fixed, int min_left) const {
  for (bool moved = true; moved;) {
    moved = false;
    EachColumn(columns_, [&](const CMGridColumn& c) {
      const bool chosen =
          fixed ? (ColumnFixed(c) || c.header.rect.left >= min_left) : !ColumnFixed(c);
      const CMGridCellRect& r = header ? c.header.rect : c.view.rect;
      if (!moved && chosen && r.left < x && x < r.right) {
        x = r.right;
        moved = true;
      }
    });
  }
  return x;
}

int CMGridEngine::FindLeftBoundary(int x, bool header, bool fixed, int min_left) const {
  for (bool moved = true; moved;) {
    moved = false;
    EachColumn(columns_, [&](const CMGridColumn& c) {
      const bool chosen =
          fixed ? (ColumnFixed(c) || c.header.rect.left >= min_left) : !ColumnFixed(c);
      const CMGridCellRect& r = header ? c.header.rect : c.view.rect;
      if (!moved && chosen && r.left < x && x < r.right) {
        x = r.left;
        moved = true;
      }
    });
  }
  return x;
}

void CMGridEngine::UpdateFixedColumns() {
  any_fixed_ = false;
  int boundary = 0;
  EachColumn(columns_, [&](const CMGridColumn& c) {
    if (!ColumnFixed(c)) return;
    any_fixed_ = true;
    boundary = std::max(boundary, c.header.rect.right);
  });
  if (!any_fixed_) return;
  boundary = FindRightBoundary(boundary, true, false, 0);
  EachColumn(columns_, [&](CMGridColumn& c) {
    if (c.header.rect.right <= boundary) c.header.fix = 1;
  });
}

bool CMGridEngine::GetFixedExtent(int* left, int* right, int* width) const {
  if (!any_fixed_) return false;
  int l = kScanStart, r = 0;
  EachColumn(columns_, [&](const CMGridColumn& c) {
    if (!ColumnFixed(c)) return;
    l = std::min(l, c.header.rect.left);
    r = std::max(r, c.header.rect.right);
  });
  *left = l;
  *right = r;
  *width = r - l;
  return true;
}

void CMGridEngine::BindSuppressColumns() {
  EachColumn(columns_, [&](CMGridColumn& c) {
    if (c.suppress.IsEmpty()) return;
    const bool has_own = c.suppress.FindIf(
        [&](const CMGridSuppressEntry& e) { return e.column_id == c.ref_column_id; });
    if (!has_own) c.suppress.AddTail(CMGridSuppressEntry{c.ref_column_id, nullptr, -1});
  });
  EachColumn(columns_, [&](CMGridColumn& c) {
    for (auto* n = c.suppress.GetHead(); n;) {
      auto* next = n->next;
      CMGridSuppressEntry& e = *n->value();
      e.column = nullptr;
      EachColumn(columns_, [&](const CMGridColumn& other) {
        if (!e.column && support::EqualNoCaseAscii(other.ref_column_id, e.column_id))
          e.column = &other;
      });
      e.column_index = GetColumnIndex(e.column_id);
      if (e.column_index <= 0) c.suppress.Remove(n);
      n = next;
    }
  });
}

void CMGridEngine::ApplyDataSetDecimals() {
  EachColumn(columns_, [&](CMGridColumn& c) {
    if (c.ref_column_id.empty()) return;
    LONG decimals = 0;
    dataset_->get_ColumnDec(GetColumnIndex(c.ref_column_id), &decimals);
    EachRecordCell(c, [&](CMGridCellFormat& f) { f.SetDecimals(decimals); });
  });
}

void CMGridEngine::ApplyAmbientFont() {
  int flags = 0;
  if (plat::web::ClientSite* site = EngineSite()) {
    CComVariant ambient;
    plat::CComPtr<IFont> font;
    if (SUCCEEDED(site->GetAmbientProperty(DISPID_AMBIENT_FONT, &ambient)) &&
        (ambient.vt == VT_DISPATCH || ambient.vt == VT_UNKNOWN)) {
      font = plat::ComQuery<IFont>(
          ambient.vt == VT_DISPATCH ? static_cast<IUnknown*>(ambient.pdispVal) : ambient.punkVal);
    }
    if (font) {
      CY size{};
      if (SUCCEEDED(font->get_Size(&size))) font_size_ = static_cast<int>(size.int64 / 10000);
      CComBSTR name;
      if (!UnicodeCodePage(code_page_) && SUCCEEDED(font->get_Name(&name.m_str)) && name)
        font_face_ = name.view();
      BOOL italic = FALSE, underline = FALSE;
      SHORT weight = 0;
      font->get_Italic(&italic);
      font->get_Underline(&underline);
      font->get_Weight(&weight);
      flags = (italic ? 2 : 0) | (weight == 700 ? 1 : 0) | (underline ? 4 : 0);
    }
  }
  auto fill = [&](CMGridCellFormat& f) {
    if (f.GetStoredFontSize() == 0) f.SetFontSize(font_size_);
    if (f.GetStoredFontName().empty()) f.SetFontName(font_face_);
    if (f.GetStoredFontStyle() == 0 && flags != 0) f.SetFontStyle(flags);
  };
  EachColumn(columns_, [&](CMGridColumn& c) {
    fill(c.header);
    EachRecordCell(c, fill);
  });
  fill(indicator_);
}

void CMGridEngine::ApplyBackgroundMode() {
  const bool image = background_.HasBackImage();
  EachColumn(columns_, [&](CMGridColumn& c) {
    EachRecordCell(c, [&](CMGridCellFormat& f) {
      if (image) {
        if (f.GetDrawType() == 0) f.SetDrawType(4);
        f.SetAlphaRate(background_.GetAlphaRate());
      } else if (f.GetDrawType() == 4) {
        f.SetDrawType(0);
      }
    });
  });
  if (image) {
    background_.SetDrawType((background_.GetAlign() == -1 ? 2 : 1) +
                            (background_.transparent ? 8 : 0));
  } else {
    background_.SetDrawType(0);
  }
}

void CMGridEngine::AssignSortMarks() {
  HBITMAP up = GetPicture(kPictureSortUp), down = GetPicture(kPictureSortDown);
  EachColumn(columns_, [&](CMGridColumn& c) {
    c.header.sort_up_picture = up;
    c.header.sort_down_picture = down;
  });
}

// ---- Rectangles and hits ----

RECT CMGridEngine::GetBodyRect(bool leave_out_summary) const {
  RECT r{};
  if (HWND hwnd = EngineWindow()) GetClientRect(hwnd, &r);
  if (leave_out_summary && record_height_ > 0) {
    if (props_.view_summary == 2) r.top += record_height_;
    if (props_.view_summary == 1) r.bottom -= record_height_;
  }
  return r;
}

long CMGridEngine::GetRowsPerPage() const {
  if (!EngineWindow()) return -1;
  // A record height of 0 or less (no layout, or no visible column) means no records.
  if (record_height_ <= 0) return 0;
  const RECT body = GetBodyRect(true);
  const long n = (body.bottom - ShownHeaderHeight() - body.top - 1) / record_height_;
  return std::max<long>(n, 1);
}

long CMGridEngine::ScreenIndexOf(const CMGridRowNode* node) const {
  for (size_t i = 0; i < screen_rows_.size(); ++i)
    if (screen_rows_[i] == node) return static_cast<long>(i);
  return -1;
}

bool CMGridEngine::GetCellRect(const CMGridColumn& column, const CMGridRowNode* node,
                               RECT* out) const {
  const long index = ScreenIndexOf(node);
  if (index < 0 || record_height_ <= 0 || !column.IsVisible()) return false;
  const CMGridCellRect& v = column.view.rect;
  RECT r;
  r.top = ShownHeaderHeight() + index * record_height_ + v.top;
  if (props_.view_summary == 2) r.top += record_height_;
  r.bottom = r.top + v.GetHeight();
  r.left = v.left;
  r.right = v.right;
  int clip = IndicatorWidth();
  int fixed_left = 0, fixed_right = 0, fixed_width = 0;
  if (!ColumnFixed(column) && GetFixedExtent(&fixed_left, &fixed_right, &fixed_width))
    clip = fixed_right;
  if (r.left < clip) r.left = std::min<LONG>(clip, r.right);
  *out = r;
  return true;
}

MGridHit CMGridEngine::HitTest(int x, int y) const {
  MGridHit hit;
  const int hh = ShownHeaderHeight();
  const int rh = record_height_;
  const RECT client = GetBodyRect(false);
  if (x >= GetTotalWidth()) return hit;
  int boundary = IndicatorWidth();
  int fixed_left = 0, fixed_width = 0;
  if (any_fixed_) GetFixedExtent(&fixed_left, &boundary, &fixed_width);
  const bool summary_top = props_.view_summary == 2 && rh > 0;
  const bool summary_bottom = props_.view_summary == 1 && rh > 0;
  // The screen row under y, or null (no records while the record height is 0 or less).
  auto screen_row = [&]() -> CMGridRowNode* {
    if (rh <= 0) return nullptr;
    long index = (y - hh) / rh - (summary_top ? 1 : 0);
    if (index < 0 || index >= static_cast<long>(screen_rows_.size())) return nullptr;
    return screen_rows_[index];
  };
  if (x < IndicatorWidth()) {
    hit.area = kHitIndicator;
    if (y < hh) {
      hit.row = kHitRowAboveRecords;
    } else if ((summary_top && y < hh + rh) || (summary_bottom && y >= client.bottom - rh)) {
      hit.row = kHitRowSummary;
    } else if (CMGridRowNode* node = screen_row()) {
      hit.node = node;
      hit.row = GetRowIndex(node);
    } else {
      hit.area = kHitNothing;
    }
    return hit;
  }
  if (y < hh) {
    hit.area = kHitHeader;
    for (auto* n = columns_.GetHead(); n; n = n->next) {
      const CMGridColumn& c = *n->value();
      if (!ColumnFixed(c) && c.header.rect.right <= boundary) continue;
      if (Contains(c.header.rect, x, y)) {
        hit.column = &c;
        break;
      }
    }
    return hit;
  }
  if ((summary_top && y < hh + rh) || (summary_bottom && y >= client.bottom - rh)) {
    hit.area = kHitSummary;
    return hit;
  }
  CMGridRowNode* node = screen_row();
  if (!node) return hit;
  hit.node = node;
  hit.row = GetRowIndex(node);
  hit.area = GetRowLevel(hit.row) > 0 ? kHitSubtotal : kHitCell;
  const int y_in_record = (y - hh) % rh;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (!c.IsVisible()) continue;
    if (!ColumnFixed(c) && c.view.rect.right <= boundary) continue;
    if (Contains(c.view.rect, x, y_in_record)) {
      hit.column = &c;
      break;
    }
  }
  return hit;
}

int CMGridEngine::CountFittingStops() const {
  const RECT body = GetBodyRect(false);
  std::set<int> lefts;
  EachColumn(columns_, [&](const CMGridColumn& c) {
    if (c.header.rect.left >= IndicatorWidth() && c.header.rect.right <= body.right)
      lefts.insert(c.header.rect.left);
  });
  return static_cast<int>(lefts.size());
}

// ---- Window ----

void CMGridEngine::Redraw(const RECT* rect) {
  HWND hwnd = EngineWindow();
  if (!props_.draw || !hwnd) return;
  // Invalidated without erasing; the paint follows once per turn of the message loop, so a
  // run of dataset notices (a bulk write, a load) paints once.
  if (!rect) {
    if (whole_invalid_ == hwnd) return;
    if (InvalidateRect(hwnd, nullptr, FALSE)) whole_invalid_ = hwnd;
    return;
  }
  InvalidateRect(hwnd, rect, FALSE);
}

void CMGridEngine::ApplyWindowBorder(int style) {
  if (style >= 0) window_border_ = style;
  HWND hwnd = EngineWindow();
  if (!hwnd) return;
  LONG_PTR s = GetWindowLongPtrW(hwnd, GWL_STYLE);
  s = window_border_ == 1 ? (s | WS_BORDER) : (s & ~static_cast<LONG_PTR>(WS_BORDER));
  SetWindowLongPtrW(hwnd, GWL_STYLE, s);
  LONG_PTR ex = 0;
  switch (window_border_) {
    case 0:
    case 1:
      break;
    case 3:
      ex = WS_EX_DLGMODALFRAME;
      break;
    case 4:
      ex = WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME;
      break;
    default:
      ex = WS_EX_CLIENTEDGE;
      break;
  }
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// ---- Rows ----

void CMGridEngine::BuildRows() {
  const long count = CountRow();
  if (tree_.type == 1 || tree_.type == 2) {
    // Group and level trees; a build stopped by its checks keeps the rows shown.
    if (tree_.type == 1 ? BuildGroupTree() : BuildLevelTree()) flat_rows_ = false;
    return;
  }
  if (tree_.type != 0) return;
  // A flat tree that already holds rows 1..n, one node each and in order, with n up to the
  // count, is the start of what a rebuild would make: it is kept and the rows after n are
  // appended (a load's progress notices have built it up to the last notice, and its last
  // rows come with the load's end).
  const long kept = static_cast<long>(tree_.GetNodeCount());
  if (flat_rows_ && tree_.GetVisibleCount() == static_cast<size_t>(kept) &&
      (kept == count || (kept < count && tree_.GetLastRow() == kept))) {
    tree_.AppendRows(kept + 1, count);
    top_row_ = std::clamp<long>(top_row_, 1, std::max<long>(count, 1));
    return;
  }
  tree_.Reset();
  flat_rows_ = true;
  // Every row at once: their nodes in one piece.
  tree_.AppendRows(1, count);
  tree_.MakeWaitingNodes();
  const long visible = static_cast<long>(tree_.GetVisibleCount());
  top_row_ = std::clamp<long>(top_row_, 1, std::max<long>(visible, 1));
}
