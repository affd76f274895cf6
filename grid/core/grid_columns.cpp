// The grid's columns (grid_columns.h).
#include "grid/core/grid_columns.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "support/ascii.h"

namespace {

using plat::CComBSTR;
using plat::CComVariant;

// Header levels of HeaderText.
constexpr LONG kHeaderTitle = -3;
constexpr LONG kHeaderGCell = -4;
constexpr LONG kHeaderXCell = -5;
// The dataset column type whose decimals the dataset gives.
constexpr LONG kDecimalType = 3;
// The dataset's column property of a key-value column.
constexpr LONG kKeyColumnProp = 2;

}  // namespace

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
  for (int i = col - 1; i >= 0 && m_columns[i].Rare().m_suppress > 0; --i) *first = i;
  for (int i = col + 1; i < count && m_columns[i].Rare().m_suppress == m_columns[col].Rare().m_suppress; ++i)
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
    const bool carried = std::any_of(m_columns.begin(), m_columns.end(), [&](const CGridColumn& c) {
      return c.Rare().m_topId == named[i];
    });
    if (!carried) return false;
  }
  std::vector<CGridColumn> rest = std::move(m_columns);
  std::vector<CGridColumn> placed;
  const size_t fixed_names = lists.size() == 2 ? lists[0].size() : 0;
  size_t fixed_count = 0;
  for (size_t n = 0; n < named.size(); ++n) {
    auto first = std::find_if(rest.begin(), rest.end(),
                              [&](const CGridColumn& c) { return c.Rare().m_topId == named[n]; });
    auto last = std::find_if(first, rest.end(),
                             [&](const CGridColumn& c) { return c.Rare().m_topId != named[n]; });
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

// ---- Widths ----

void CGridColumns::SpreadPercentWidths(LONG width) {
  int shares = 0;
  LONG total = 0;
  for (const CGridColumn& c : m_columns) {
    if (!c.m_visible) continue;
    if (c.Rare().m_widthPercent > 0) {
      ++shares;
      total += c.Rare().m_widthPercent;
    } else {
      width -= c.m_width;
    }
  }
  if (width < 0 || shares == 0) return;
  for (CGridColumn& c : m_columns) {
    if (!c.m_visible || c.Rare().m_widthPercent <= 0) continue;
    c.m_width = total > 100 ? width / shares : c.Rare().m_widthPercent * width / 100;
  }
}

// ---- The bound dataset ----

int CGridColumns::Bind(IDataSetU* data_set) {
  // Expressions take the column indexes of the dataset now bound (none without one).
  for (const auto& expr : m_exprList) expr->Bind(data_set);
  if (!data_set) return 1;
  for (CGridColumn& column : m_columns) {
    if (column.m_valueKind != SOURCE_COLUMN) continue;
    LONG index = 0;
    CComBSTR name(column.m_valueSource);
    if (SUCCEEDED(data_set->get_ColumnIndex(name, &index)) && index > 0) {
      column.m_valueIndex = index;
      LONG type = 0;
      data_set->get_ColumnType(index, &type);
      column.m_dataType = type;
      LONG dec = 0;
      if (type == kDecimalType) data_set->get_ColumnDec(index, &dec);
      column.m_dataDecimals = type == kDecimalType ? dec : 0;
    } else {
      column.m_valueIndex = -1;
      column.m_dataType = 1;
      column.m_dataDecimals = 0;
    }
  }
  return 0;
}

void CGridColumns::CountKeyColumns(IDataSetU* data_set, bool* missing) {
  if (!data_set) return;
  for (const CGridColumn& column : m_columns) {
    LONG index = 0;
    CComBSTR id(column.m_id);
    if (FAILED(data_set->get_ColumnIndex(id, &index)) || index <= 0) {
      *missing = true;
      continue;
    }
    LONG prop = 0;
    data_set->get_ColumnProp(index, &prop);
    m_keyCountPending = false;
    if (prop == kKeyColumnProp && column.m_editKind != EDIT_NONE) ++m_nonEditableColCount;
  }
}

void CGridColumns::ElementValue(IDataSetU* data_set, LONG row, int kind, int index,
                                std::u16string_view text, VARIANT* out) const {
  if (!data_set || !out) return;
  if (index < 0 || index >= static_cast<int>(m_exprList.size())) return;
  VariantClear(out);
  if (kind == SOURCE_EXPR) {
    m_exprList[index]->Evaluate(data_set, nullptr, row, 0, 0, out, 0);
  } else if (kind == SOURCE_CONST) {
    CComVariant(text).Detach(out);
  }
}

// ---- Header texts ----

std::u16string CGridColumns::ElementText(IDataSetU* data_set, int kind, int expr,
                                         std::u16string_view key, std::u16string_view text,
                                         LONG row) const {
  switch (kind) {
    case SOURCE_EXPR: {
      CComVariant value;
      ElementValue(data_set, row, SOURCE_EXPR, expr, key, &value);
      // The display mask of expression and column texts comes with the cell services.
      return value.vt == VT_BSTR ? std::u16string(plat::BstrView(value.bstrVal)) : u"";
    }
    case SOURCE_COLUMN: {
      if (!data_set) return {};
      CComBSTR name(text);
      CComBSTR got;
      if (FAILED(data_set->get_NameString(0, name, &got))) return {};
      return std::u16string(got.view());
    }
    case SOURCE_CONST:
      return std::u16string(text);  // as stored, no mask
    default:
      return {};
  }
}

std::u16string CGridColumns::CellText(IDataSetU* data_set,
                                      const std::vector<CGridHeaderCell>& cells, int index,
                                      LONG row) const {
  if (index < 0 || index >= static_cast<int>(cells.size())) return {};
  const CGridHeaderCell& cell = cells[index];
  return ElementText(data_set, cell.m_textKind, cell.m_textExpr, cell.m_id, cell.m_text, row);
}

std::u16string CGridColumns::HeaderText(IDataSetU* data_set, LONG level, int col) const {
  if (col < 0 || col >= Count()) return {};
  const CGridColumn& column = m_columns[col];
  switch (level) {
    case kHeaderXCell:
      return CellText(data_set, m_xCells, column.m_xCell, -1);
    case kHeaderGCell:
      return CellText(data_set, m_gCells, column.m_gCell, -1);
    case kHeaderTitle:
      return ElementText(data_set, column.m_titleKind, column.m_titleExpr, column.m_id,
                         column.m_title, 0);
    default:
      return {};
  }
}

// ---- The header-move list ----

std::u16string CGridColumns::MoveTargetEntry(IDataSetU* data_set, int index, int kind) const {
  const char* format = nullptr;
  std::u16string name;
  auto usable = [&](const auto& list) {
    if (index < 0 || index >= static_cast<int>(list.size())) return false;
    const auto& item = list[index];
    return !item.m_fixed && item.m_visible;
  };
  switch (kind) {
    case 1:
      if (!usable(m_columns)) return {};
      format = "%d,c:";
      name = HeaderText(data_set, kHeaderTitle, index);
      break;
    case 2:
      if (!usable(m_gCells)) return {};
      format = "%d,g:";
      name = CellText(data_set, m_gCells, index, -1);
      break;
    case 3:
      if (!usable(m_xCells)) return {};
      format = "%d,x:";
      name = CellText(data_set, m_xCells, index, index);
      break;
    default:
      return {};
  }
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, format, index);
  std::u16string entry(prefix, prefix + std::char_traits<char>::length(prefix));
  return entry + name;
}

int CGridColumns::BuildMoveTargets(IDataSetU* data_set, int mode, int col, bool skip_next,
                                   bool insert_mode) {
  if (m_columns.empty()) return 1;
  m_moveTargets.clear();
  if (col < 0 || col >= Count()) return 0;
  auto add = [&](int index, int kind) {
    std::u16string entry = MoveTargetEntry(data_set, index, kind);
    if (!entry.empty()) m_moveTargets.push_back(std::move(entry));
  };
  auto add_range = [&](int from, int to, int moved, int kind, auto&& wanted) {
    for (int i = from; i <= to; ++i) {
      if (i == moved || (skip_next && i == moved + 1) || !wanted(i)) continue;
      add(i, kind);
    }
  };
  const int g = m_columns[col].m_gCell;
  const int x = m_columns[col].m_xCell;
  switch (mode) {
    case 1:
      if (g >= 0 && g < static_cast<int>(m_gCells.size())) {
        add_range(m_gCells[g].m_firstCol, m_gCells[g].m_lastCol, col, 1, [](int) { return true; });
      } else if (x >= 0 && x < static_cast<int>(m_xCells.size())) {
        add_range(m_xCells[x].m_firstCol, m_xCells[x].m_lastCol, col, 1,
                  [&](int i) { return m_columns[i].m_gCell < 0; });
      } else {
        AddTopLevelMoveTargets(data_set, col, insert_mode);
      }
      break;
    case 2:
      if (x >= 0) {
        add_range(0, static_cast<int>(m_gCells.size()) - 1, g, 2,
                  [&](int i) { return m_gCells[i].m_xCell == x; });
      } else {
        AddTopLevelMoveTargets(data_set, col, insert_mode);
      }
      break;
    case 3:
      AddTopLevelMoveTargets(data_set, col, insert_mode);
      break;
    default:
      break;
  }
  return 0;
}

void CGridColumns::AddTopLevelMoveTargets(IDataSetU* data_set, int p, bool insert) {
  if (p < 0 || p >= Count()) return;
  const int g = m_columns[p].m_gCell, x = m_columns[p].m_xCell;
  int first = p, last = p;
  TopLevelBlock(p, &first, &last);
  int last_x = -1, last_g = -1;
  auto offer = [&](int index, int kind) {
    std::u16string entry = MoveTargetEntry(data_set, index, kind);
    if (!entry.empty()) m_moveTargets.push_back(std::move(entry));
  };
  for (int b = 0; b < Count(); ++b) {
    const int gb = m_columns[b].m_gCell, xb = m_columns[b].m_xCell;
    if (b != p && gb < 0 && xb < 0) {
      if (!(insert && b == last + 1)) offer(b, 1);
    } else if (xb >= 0 && xb != x && xb != last_x && xb < static_cast<int>(m_xCells.size())) {
      if (!(insert && m_xCells[xb].m_firstCol == last + 1)) {
        offer(xb, 3);
        last_x = xb;
      }
    } else if (xb < 0 && gb >= 0 && gb != g && gb != last_g &&
               gb < static_cast<int>(m_gCells.size())) {
      if (!(insert && m_gCells[gb].m_firstCol == last + 1)) {
        offer(gb, 2);
        last_g = gb;
      }
    }
  }
}
