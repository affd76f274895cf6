// The grid's side of its tooltips: the ToolTip property (the settings text, read into the
// settings the tooltip window uses), and the text of the tip for a point: from OnToolTip
// (which may also change the look of that one tip) and OnToolTipText, else the column's or
// band cell's tooltip text or title, the summary text, the cut-off cell text (alt) or the
// text of a named tooltip column.
#include <algorithm>

#include "grid/core/grid_events.h"
#include "grid/core/lugrid_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"

namespace {

using plat::CComVariant;

constexpr DISPID kDispToolTip = 370;
constexpr int kAreaSummaryLast = -2;
constexpr int kAreaTitle = -3;
constexpr int kAreaGCell = -4;
constexpr int kAreaXCell = -5;
constexpr int kAreaCorner = -6;

}  // namespace

HRESULT CLuGridU::get_ToolTip(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(StoredText(kDispToolTip));
  return S_OK;
}

HRESULT CLuGridU::put_ToolTip(BSTR value) {
  if (!value) return S_OK;
  const std::u16string_view text = plat::BstrView(value);
  PutStoredProperty(kDispToolTip, CComVariant(text));
  m_toolTipSettings = ToolTipSettings{};
  m_toolTipMargins = ToolTipMargins{};
  ParseToolTipSettings(text, &m_toolTipSettings, &m_toolTipMargins, &m_toolTipUse, nullptr);
  return S_OK;
}

std::u16string CLuGridU::GetToolTipText(LONG x, LONG y, ToolTipSettings* settings,
                                        ToolTipMargins* margins, bool* semicolon_break) {
  *settings = m_toolTipSettings;
  *margins = m_toolTipMargins;
  *semicolon_break = false;
  int area = 0, col = -1;
  HitTestCell(x, y, &area, &col);
  const int columns = static_cast<int>(m_columns.size());
  if (area < kAreaCorner || col >= columns) return {};
  if (area <= kAreaTitle && col >= 0 && !m_toolTipSettings.header) return {};
  if (area < kAreaSummaryLast) *semicolon_break = true;
  std::u16string id = u"__INDICATOR__";
  const CGridColumn* c = col >= 0 ? &m_columns[col] : nullptr;
  const CGridHeaderCell* cell = nullptr;
  if (c) {
    id = c->m_id;
    if (area == kAreaGCell && c->m_gCell >= 0 && c->m_gCell < static_cast<int>(m_gCells.size())) {
      cell = &m_gCells[c->m_gCell];
    } else if (area == kAreaXCell && c->m_xCell >= 0 &&
               c->m_xCell < static_cast<int>(m_xCells.size())) {
      cell = &m_xCells[c->m_xCell];
    }
    if (cell) id = cell->m_id;
  }
  const CComVariant row_arg(LONG{area >= 0 ? area + 1 : area});
  const CComVariant col_arg(LONG{col + 1});
  const CComVariant id_arg(std::u16string_view{id});
  const CComVariant look = events_.Fire(GRIDEVENT_OnToolTip, {row_arg, col_arg, id_arg});
  const CComVariant text = events_.Fire(GRIDEVENT_OnToolTipText, {row_arg, col_arg, id_arg});
  const std::u16string look_text(look.vt == VT_BSTR ? plat::BstrView(look.bstrVal) : u"");
  const std::u16string script_text(text.vt == VT_BSTR ? plat::BstrView(text.bstrVal) : u"");
  if (!look_text.empty()) {
    // The settings of this one tip; the grid's own stay as they are.
    std::u16string tip;
    ParseToolTipSettings(look_text, settings, margins, nullptr, &tip);
    if (!script_text.empty()) tip = script_text;
    return tip.substr(0, kToolTipTextChars);
  }
  if (!script_text.empty()) return script_text.substr(0, kToolTipTextChars);
  if (!c) return {};
  std::u16string out;
  if (cell) {
    out = !cell->m_toolTipText.empty() ? cell->m_toolTipText : cell->m_text;
  } else if (area == kAreaTitle) {
    out = !c->Rare().m_toolTipText.empty() ? c->Rare().m_toolTipText : c->m_title;
  } else if (area < 0) {
    return {};  // summary rows: their text is the view's
  } else if (m_toolTipSettings.alt) {
    BSTR shown = nullptr;
    get_VirtualString2(area + 1, plat::CComBSTR(c->m_id), 0, &shown);
    out = plat::BstrView(shown);
    SysFreeString(shown);
    if (IsPasswordData(area, col)) out.assign(out.size(), u'*');
    // Only a text cut off by its column gets a tip.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GridFont());
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, out.c_str(), static_cast<int>(out.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (size.cx <= c->m_width - c->Rare().m_leftMargin - c->Rare().m_rightMargin) return {};
  } else if (!c->Rare().m_toolTipColumn.empty() && m_pDataSet) {
    plat::CComBSTR value;
    m_pDataSet->get_NameString(area + 1, plat::CComBSTR(c->Rare().m_toolTipColumn), &value);
    out = value.view();
  }
  return out.substr(0, kToolTipTextChars);
}
