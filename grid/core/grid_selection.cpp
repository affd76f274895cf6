// The grid's selection (grid_selection.h).
#include "grid/core/grid_selection.h"

#include <algorithm>

#include "common/colour.h"
#include "common/tag_markup.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

namespace {

constexpr std::u16string_view kUseTypes[kSelectionUseTypes] = {
    u"FocusEditCol", u"EditCol",     u"FocusEditRow", u"EditRow",     u"FocusCurCol",
    u"CurCol",       u"FocusCurRow", u"CurRow",       u"FocusSelRow", u"SelRow"};

std::u16string HexOrEmpty(COLORREF colour) {
  if (colour == static_cast<COLORREF>(kNoColor)) return {};
  BSTR text = ColorToHtml(colour);
  std::u16string out(plat::BstrView(text));
  SysFreeString(text);
  return out;
}

}  // namespace

// ---- Colours ----

int CGridSelection::FindUseType(std::u16string_view name) {
  for (int i = 0; i < kSelectionUseTypes; ++i) {
    if (support::EqualNoCaseAscii(name, kUseTypes[i])) return i * 2;
  }
  return -1;
}

// Every tag ends the current type.
void CGridSelection::ReadColors(std::u16string_view text, int only_pair, bool block) {
  CTagItemArray items;
  const std::u16string copy(text);
  ParseTagMarkup(items, copy.c_str());
  int pair = only_pair;
  for (int i = 0; i < items.GetCount(); ++i) {
    const CTagItem& item = *items[i];
    if (item.kind != CTagItem::kAttribute) {
      if (only_pair < 0) pair = -1;
      continue;
    }
    const std::u16string_view name = plat::BstrView(item.name);
    if (only_pair < 0 && support::EqualNoCaseAscii(name, u"Type")) {
      const int found = FindUseType(plat::BstrView(item.value));
      pair = found < 0 ? -1 : found / 2;
      continue;
    }
    if (pair < 0 || !item.value) continue;
    const bool back = support::EqualNoCaseAscii(name, u"BgColor");
    if (!back && !support::EqualNoCaseAscii(name, u"TextColor")) continue;
    const COLORREF colour = static_cast<COLORREF>(ParseColor(item.value, FALSE));
    (back ? m_selColors[pair].back : m_selColors[pair].text) = colour;
    if (block) (back ? m_blockBackColor : m_blockTextColor) = colour;
  }
}

void CGridSelection::ResetColors() {
  for (SelectionPair& p : m_selColors) p = SelectionPair{};
  m_blockBackColor = m_blockTextColor = kNoColor;
}

std::u16string CGridSelection::PairText(int pair) const {
  const SelectionPair& p = m_selColors[pair];
  return u"BgColor='" + HexOrEmpty(p.back) + u"', TextColor='" + HexOrEmpty(p.text) + u"'";
}

std::u16string CGridSelection::PairColorText(int pair, std::u16string_view property) const {
  const SelectionPair& p = m_selColors[pair];
  if (support::EqualNoCaseAscii(property, u"BgColor")) return HexOrEmpty(p.back);
  if (support::EqualNoCaseAscii(property, u"TextColor")) return HexOrEmpty(p.text);
  return {};
}

bool CGridSelection::SetPairColor(int pair, std::u16string_view property,
                                  std::u16string_view text) {
  const std::u16string copy(text);
  const COLORREF colour = static_cast<COLORREF>(ParseColor(copy.c_str(), FALSE));
  if (support::EqualNoCaseAscii(property, u"BgColor")) {
    m_selColors[pair].back = colour;
  } else if (support::EqualNoCaseAscii(property, u"TextColor")) {
    m_selColors[pair].text = colour;
  } else {
    return false;
  }
  return true;
}

// ---- The block ----

bool CGridSelection::InBlock(LONG row, int col, bool block_mode) const {
  const LONG r0 = std::min(m_blockStartRow, m_blockEndRow);
  const LONG r1 = std::max(m_blockStartRow, m_blockEndRow);
  const int c0 = std::min(m_blockStartCol, m_blockEndCol);
  const int c1 = std::max(m_blockStartCol, m_blockEndCol);
  const bool indicator_mode = m_indicatorBlockSelectMode && r0 != r1;
  if (!block_mode && !indicator_mode) return false;
  if (r0 == r1 && c0 == c1) return false;  // a single cell is no block
  return row >= r0 && row <= r1 && col >= c0 && col <= c1;
}

void CGridSelection::ClearBlock() {
  m_blockStartRow = m_blockEndRow = 0;
  m_blockStartCol = m_blockEndCol = 0;
}

// ---- Marked rows ----

void CGridSelection::AddSelectedRows(LONG first, LONG end) {
  auto add = [&](LONG row) {
    if (std::find(m_selectedRows.begin(), m_selectedRows.end(), row) == m_selectedRows.end())
      m_selectedRows.push_back(row);
  };
  if (end < 0) {
    m_selectedRows.push_back(first);  // appended even when listed already
    return;
  }
  for (LONG row = first; row < end; ++row) add(row);
}
