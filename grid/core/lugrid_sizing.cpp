// Column sizing, auto-sizing, percentage widths, Rearrange by topid and the fixed part:
// SetColSizing, AutoResizeAllCol and SetAutoResizing with the best width of a column (its
// cells as painted, measured in the font they are painted with), the header geometry the
// mouse and the painter share (RightEdgeOf, HitTestHeaderBand, HitTestColumnBorder,
// RowsBottom), and the properties of header sizing, moving and the fixed line.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/colour.h"
#include "common/split.h"
#include "common/variant_type.h"
#include "grid/core/grid_events.h"
#include "grid/core/lugrid_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"

namespace {

using plat::CComVariant;

constexpr DISPID kDispHeaderLineSpace = 490;
constexpr DISPID kDispXTitleHeight = 448;
constexpr DISPID kDispGTitleHeight = 449;
constexpr DISPID kDispDisableNoVScroll = 257;
constexpr DISPID kDispPercentWidthMode = 493;
constexpr DISPID kDispAutoResizingWithHeader = 468;
// A column is never made narrower than this by SetColSizing.
constexpr LONG kMinColumnWidth = 12;
// A check box beside a cell's text.
constexpr LONG kCheckBoxWidth = 16;
// Space around a measured text.
constexpr LONG kTextPadding = 8;
// Texts whose widths a column's measuring keeps (about 10 MB at most); more empty the store.
constexpr size_t kMaxMeasuredTexts = size_t{1} << 17;
// Texts looked up by view, kept as strings.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view text) const {
    return std::hash<std::u16string_view>{}(text);
  }
};

// How near a column's right edge the pointer counts as on the border.
constexpr LONG kBorderReach = 5;

}  // namespace

// ---- Header geometry ----

LONG CLuGridU::TitleBandHeight() const {
  if (m_titleHeight == -1) return 0;
  return m_titleHeight > 0 ? m_titleHeight : m_rowHeight;
}

LONG CLuGridU::BandHeight(DISPID id) const {
  const LONG own = StoredLong(id, 0);
  return own > 0 ? own : TitleBandHeight();
}

LONG CLuGridU::RightEdgeOf(int col) const {
  LONG x = std::max<LONG>(m_indWidth, 0);
  const int count = static_cast<int>(m_columns.size());
  if (col < 0 || col >= count) return x;
  const int fixed = model_.m_fixedColCount;
  for (int i = 0; i < std::min(fixed, count); ++i) {
    if (m_columns[i].m_visible) x += m_columns[i].m_width;
    if (i == col) return x;
  }
  for (int i = std::max(m_leftCol, fixed); i <= col; ++i) {
    if (m_columns[i].m_visible) x += m_columns[i].m_width;
  }
  return x;
}

int CLuGridU::HitTestHeaderBand(LONG y, int col) const {
  const LONG t = TitleBandHeight();
  const LONG xh = model_.m_hasXBand ? BandHeight(kDispXTitleHeight) : 0;
  const LONG gh = model_.m_hasGBand ? BandHeight(kDispGTitleHeight) : 0;
  if (y < 0 || y >= t + xh + gh) return -1;
  const bool under_x =
      col >= 0 && col < static_cast<int>(m_columns.size()) && m_columns[col].m_xCell >= 0;
  const bool under_g =
      col >= 0 && col < static_cast<int>(m_columns.size()) && m_columns[col].m_gCell >= 0;
  LONG top = 0;
  if (xh > 0) {
    if (y < xh) return under_x ? 3 : 1;
    top = xh;
  }
  if (gh > 0 && y < top + gh) return under_g ? 2 : 1;
  return 1;
}

int CLuGridU::HitTestColumnBorder(LONG x, LONG y) const {
  const LONG header = TitleBandHeight() + (model_.m_hasXBand ? BandHeight(kDispXTitleHeight) : 0) +
                      (model_.m_hasGBand ? BandHeight(kDispGTitleHeight) : 0);
  if (y < 0 || y >= header || x < 0 || x >= m_clientWidth) return -1;
  const int count = static_cast<int>(m_columns.size());
  const int fixed = std::min(model_.m_fixedColCount, count);
  auto near = [&](int col) {
    const LONG edge = RightEdgeOf(col);
    return m_columns[col].m_visible && x >= edge - kBorderReach && x <= edge + kBorderReach;
  };
  for (int i = 0; i < fixed; ++i) {
    if (near(i)) return i;
  }
  for (int i = std::max(m_leftCol, fixed); i < count; ++i) {
    if (!near(i)) continue;
    // Fixing the columns up to this one must leave the scrolling part some width.
    return RightEdgeOf(i) >= m_clientWidth ? -1 : i;
  }
  return -1;
}

LONG CLuGridU::RowsBottom() const {
  LONG header = TitleBandHeight();
  if (model_.m_hasXBand) header += BandHeight(kDispXTitleHeight);
  if (model_.m_hasGBand) header += BandHeight(kDispGTitleHeight);
  LONG rows = std::clamp<LONG>(GetRowCount() - m_topRow, 0, m_rowsOnScreen);
  if (m_viewSummary == 2) ++rows;
  return header + m_rowHeight * rows;
}

// ---- Measuring ----

// The font a column's cells are painted with: the grid font with the column's style.
HFONT CLuGridU::MeasureFont(int style, HFONT* owned) {
  *owned = nullptr;
  HFONT base = GridFont();
  if (style < 1 || style > 7 || !base) return base;
  LOGFONTW lf;
  GetObjectW(base, sizeof lf, &lf);
  lf.lfWeight = (style == 1 || style == 4 || style == 6 || style == 7) ? 700 : 400;
  lf.lfItalic = (style == 2 || style == 4 || style == 5 || style == 7) ? 1 : 0;
  lf.lfUnderline = (style == 3 || style == 5 || style == 6 || style == 7) ? 1 : 0;
  *owned = CreateFontIndirectW(&lf);
  return *owned ? *owned : base;
}

LONG CLuGridU::BestColumnWidth(HDC dc, int col, bool with_header) {
  if (!m_pDataSet || col < 0 || col >= static_cast<int>(m_columns.size())) return 0;
  const CGridColumn& c = m_columns[col];
  HFONT owned = nullptr;
  HGDIOBJ old = SelectObject(dc, MeasureFont(c.m_fontStyle, &owned));
  const bool check = c.m_editStyle == EDITSTYLE_CHECKBOX;
  LONG best = 0;
  plat::CComBSTR id(c.m_id);
  const LONG rows = GetRowCount();
  // A column's values repeat (codes, names, dates, amounts): each text is measured once.
  std::unordered_map<std::u16string, LONG, TextHash, std::equal_to<>> widths;
  for (LONG row = 1; row <= rows; ++row) {
    BSTR text = nullptr;
    get_VirtualString2(row, id, 0, &text);
    const UINT n = text ? SysStringLen(text) : 0;
    LONG cx = 0;
    if (n) {
      const std::u16string_view key(text, n);
      if (auto it = widths.find(key); it != widths.end()) {
        cx = it->second;
      } else {
        SIZE size{0, 0};
        GetTextExtentPoint32W(dc, text, static_cast<int>(n), &size);
        cx = size.cx;
        if (widths.size() >= kMaxMeasuredTexts) widths.clear();
        widths.emplace(key, cx);
      }
    }
    SysFreeString(text);
    best = std::max<LONG>(best, cx + (check ? kCheckBoxWidth : 0) + kTextPadding);
  }
  SelectObject(dc, old);
  if (owned) DeleteObject(owned);
  if (with_header) {
    HGDIOBJ old_font = SelectObject(dc, MeasureFont(c.m_headFontStyle, &owned));
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, c.m_title.c_str(), static_cast<int>(c.m_title.size()), &size);
    SelectObject(dc, old_font);
    if (owned) DeleteObject(owned);
    LONG header = size.cx + kTextPadding;
    if (SortMarkOf(col) != 0) header += 10 + 10;  // the mark and its margin
    best = std::max(best, header);
  }
  return best;
}

// ---- Script sizing ----

void CLuGridU::AfterWidthChange(bool reset_columns) {
  RecalcLayout();
  FollowLayoutOrigin(reset_columns);
  UpdateScrollBars();
  Repaint(true);
}

HRESULT CLuGridU::SetColSizing(LONG index, LONG org_width, LONG new_width) {
  if (index < 0 || index >= static_cast<LONG>(m_columns.size())) return S_OK;
  if (new_width > 0 && new_width < m_clientWidth) {
    CGridColumn& c = m_columns[index];
    c.m_width = std::max<LONG>(c.m_width + new_width - org_width, kMinColumnWidth);
  }
  if (org_width == new_width) return S_OK;
  const bool editing = EditorVisible();
  if (editing) CommitEditor(TRUE, FALSE, TRUE);
  AfterWidthChange(false);
  if (m_editable && editing) ShowEditor(FALSE, FALSE);
  return S_OK;
}

HRESULT CLuGridU::AutoResizeAllCol(SHORT fit) {
  if (!m_pDataSet) return S_OK;
  HDC dc = GetDC(nullptr);
  const bool with_header = StoredBool(kDispAutoResizingWithHeader, false);
  LONG count = 0;
  for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
    CGridColumn& c = m_columns[i];
    if (!IsColumnVisible(i, FALSE) || (c.m_fixed && !m_fixSizing)) continue;
    const LONG old = c.m_width;
    c.m_width = fit ? BestColumnWidth(dc, i, with_header) : c.m_origWidth;
    ++count;
    events_.Fire(GRIDEVENT_OnColSizing,
                 {CComVariant(LONG{i}), CComVariant(old), CComVariant(LONG{c.m_width})});
  }
  ReleaseDC(nullptr, dc);
  if (count == 0) return S_OK;
  RecalcLayout();
  UpdateScrollBars();
  Repaint(true);
  events_.Fire(GRIDEVENT_OnAllColSizing, {CComVariant(count)});
  return S_OK;
}

HRESULT CLuGridU::SetAutoResizing(BSTR list) {
  CStrArray items;
  if (list) SplitStringExW(list, items, u";", 0, true, true, true);
  HDC dc = GetDC(nullptr);
  const int fixed = model_.m_fixedColCount;
  for (int i = std::max(m_leftCol, fixed); i < static_cast<int>(m_columns.size()); ++i) {
    bool named = items.GetCount() == 0;
    for (int k = 0; k < items.GetCount() && !named; ++k) {
      named = items[k] && m_columns[i].m_id == items[k];
    }
    if (named) m_columns[i].m_width = BestColumnWidth(dc, i, false);
  }
  ReleaseDC(nullptr, dc);
  AfterWidthChange(true);
  return S_OK;
}

void CLuGridU::ApplyPercentWidths(LONG window_width) {
  if (!StoredBool(kDispPercentWidthMode, false) || model_.m_widthSet) return;
  LONG free_width = window_width - std::max<LONG>(m_indWidth, 0);
  if (m_vScrollShown || StoredBool(kDispDisableNoVScroll, false)) free_width -= 16;
  constexpr LONG kBorder[] = {0, 1, 4, 4, 8};
  if (m_borderStyle >= 1 && m_borderStyle <= 4) free_width -= kBorder[m_borderStyle];
  model_.SpreadPercentWidths(free_width);
}

// ---- Rearrange ----

HRESULT CLuGridU::Rearrange(BSTR order, SHORT* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  if (!model_.Rearrange(plat::BstrView(order))) return S_OK;
  AfterWidthChange(true);
  *changed = VARIANT_TRUE;
  return S_OK;
}

// ---- Properties of sizing, moving and the fixed line ----

HRESULT CLuGridU::PutLayoutProperty(DISPID id, const VARIANT& value) {
  if (id == kDispHeaderLineSpace) {
    CComVariant v(value);
    if (SUCCEEDED(ChangeVariantType(&v, VT_I4)) && v.lVal < 0) return S_OK;
  }
  const LONG old = StoredLong(id, 0);
  PutStoredProperty(id, value);
  if (id == kDispXTitleHeight || id == kDispGTitleHeight) {
    if (StoredLong(id, 0) == old) return S_OK;
    if (HasWindow()) AfterWidthChange(false);
    return S_OK;
  }
  Repaint(true);
  return S_OK;
}
