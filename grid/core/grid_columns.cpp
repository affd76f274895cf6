// The grid's columns (grid_columns.h).
#include "grid/core/grid_columns.h"

#include <algorithm>
#include <iterator>

#include "support/ascii.h"

int CGridColumns::IndexOf(std::u16string_view id) const {
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (m_columns[i].m_id == id) return static_cast<int>(i);
  }
  return -1;
}

int CGridColumns::FindNoCase(std::u16string_view id) const {
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (support::EqualNoCaseAscii(m_columns[i].m_id, id)) return static_cast<int>(i);
  }
  return -1;
}

int CGridColumns::LastIndex() const { return std::max(Count() - 1, 0); }

std::u16string CGridColumns::IdOf(int col) const {
  if (col < 0 || col >= Count()) return {};
  return m_columns[col].m_id;
}

void CGridColumns::GroupRange(int col, int* first, int* last) const {
  const int count = Count();
  if (col < 0 || col >= count) return;
  for (int i = col - 1; i >= 0 && m_columns[i].m_suppress > 0; --i) *first = i;
  for (int i = col + 1; i < count && m_columns[i].m_suppress == m_columns[col].m_suppress; ++i)
    *last = i;
}

void CGridColumns::ClearCrosstabSortFlags() {
  for (CGridColumn& column : m_columns) {
    if (support::StartsWithNoCaseAscii(column.m_valueSource, u"{crosstab")) column.m_sortable = 0;
  }
}

// ---- Order ----

void CGridColumns::ReSpanHeaderCells() {
  auto respan = [&](std::vector<CGridHeaderCell>& cells, int CGridColumn::*link) {
    std::vector<bool> seen(cells.size(), false);
    for (int i = 0; i < Count(); ++i) {
      const int cell = m_columns[i].*link;
      if (cell < 0 || cell >= static_cast<int>(cells.size())) continue;
      if (!seen[cell]) {
        seen[cell] = true;
        cells[cell].m_firstCol = i;
      }
      cells[cell].m_lastCol = i;
    }
  };
  respan(m_gCells, &CGridColumn::m_gCell);
  respan(m_xCells, &CGridColumn::m_xCell);
}

void CGridColumns::TopLevelBlock(int col, int* first, int* last) const {
  *first = *last = col;
  const CGridColumn& c = m_columns[col];
  const CGridHeaderCell* cell = nullptr;
  if (c.m_xCell >= 0 && c.m_xCell < static_cast<int>(m_xCells.size())) {
    cell = &m_xCells[c.m_xCell];
  } else if (c.m_gCell >= 0 && c.m_gCell < static_cast<int>(m_gCells.size())) {
    cell = &m_gCells[c.m_gCell];
  }
  if (cell) {
    *first = cell->m_firstCol;
    *last = cell->m_lastCol;
  }
}

bool CGridColumns::TargetBlock(LONG index, char16_t kind, int* first, int* last) const {
  const auto cell_block = [&](const std::vector<CGridHeaderCell>& cells) {
    if (index < 0 || index >= static_cast<LONG>(cells.size())) return false;
    *first = cells[index].m_firstCol;
    *last = cells[index].m_lastCol;
    return true;
  };
  switch (kind) {
    case u'c':
      if (index < 0 || index >= static_cast<LONG>(m_columns.size())) return false;
      *first = *last = static_cast<int>(index);
      return true;
    case u'g':
      return cell_block(m_gCells);
    case u'x':
      return cell_block(m_xCells);
    default:
      return false;
  }
}

void CGridColumns::MoveBlockBefore(int first, int last, int before) {
  if (before >= first && before <= last + 1) return;
  std::vector<CGridColumn> block(std::make_move_iterator(m_columns.begin() + first),
                                 std::make_move_iterator(m_columns.begin() + last + 1));
  m_columns.erase(m_columns.begin() + first, m_columns.begin() + last + 1);
  const int at = before > last ? before - (last - first + 1) : before;
  m_columns.insert(m_columns.begin() + at, std::make_move_iterator(block.begin()),
                   std::make_move_iterator(block.end()));
}

void CGridColumns::ExchangeBlocks(int a0, int a1, int b0, int b1) {
  if (!(a1 < b0 || b1 < a0)) return;
  if (b0 < a0) {
    std::swap(a0, b0);
    std::swap(a1, b1);
  }
  std::vector<CGridColumn> out;
  auto take = [&](int from, int to) {
    for (int i = from; i <= to; ++i) out.push_back(std::move(m_columns[i]));
  };
  take(0, a0 - 1);
  take(b0, b1);
  take(a1 + 1, b0 - 1);
  take(a0, a1);
  take(b1 + 1, Count() - 1);
  m_columns = std::move(out);
}

bool CGridColumns::Rearrange(std::u16string_view order) {
  if (order.empty() || !m_topIdsUnique) return false;
  std::vector<std::vector<std::u16string>> lists(1);
  std::u16string item;
  auto end_item = [&] {
    if (!item.empty()) lists.back().push_back(std::move(item));
    item.clear();
  };
  for (char16_t ch : order) {
    if (ch == u':') {
      end_item();
      lists.emplace_back();
    } else if (ch == u',') {
      end_item();
    } else {
      item += ch;
    }
  }
  end_item();
  if (lists.size() > 2 || (lists[0].empty() && lists.back().empty())) return false;
  // Every named topid once, each carried by some column.
  std::vector<std::u16string> named;
  for (const auto& list : lists) named.insert(named.end(), list.begin(), list.end());
  for (size_t i = 0; i < named.size(); ++i) {
    if (std::find(named.begin(), named.begin() + i, named[i]) != named.begin() + i) return false;
    const bool carried = std::any_of(m_columns.begin(), m_columns.end(),
                                     [&](const CGridColumn& c) { return c.m_topId == named[i]; });
    if (!carried) return false;
  }
  std::vector<CGridColumn> rest = std::move(m_columns);
  std::vector<CGridColumn> placed;
  const size_t fixed_names = lists.size() == 2 ? lists[0].size() : 0;
  size_t fixed_count = 0;
  for (size_t n = 0; n < named.size(); ++n) {
    auto first = std::find_if(rest.begin(), rest.end(),
                              [&](const CGridColumn& c) { return c.m_topId == named[n]; });
    auto last = std::find_if(first, rest.end(),
                             [&](const CGridColumn& c) { return c.m_topId != named[n]; });
    for (auto it = first; it != last; ++it) {
      it->m_visible = 1;
      it->m_fixed = n < fixed_names ? 1 : 0;
      if (n < fixed_names) ++fixed_count;
      placed.push_back(std::move(*it));
    }
    rest.erase(first, last);
  }
  for (CGridColumn& c : rest) {
    c.m_visible = 0;
    c.m_fixed = 0;
    placed.push_back(std::move(c));
  }
  m_columns = std::move(placed);
  m_fixedColCount = static_cast<int>(fixed_count);
  m_minLeftCol = static_cast<int>(fixed_count);
  m_minCurCol = 0;
  ReSpanHeaderCells();
  auto mark_cells = [&](std::vector<CGridHeaderCell>& cells) {
    for (CGridHeaderCell& cell : cells) {
      if (cell.m_firstCol < 0 || cell.m_firstCol >= Count()) continue;
      cell.m_fixed = m_columns[cell.m_firstCol].m_fixed;
      cell.m_visible = m_columns[cell.m_firstCol].m_visible;
    }
  };
  mark_cells(m_gCells);
  mark_cells(m_xCells);
  return true;
}
