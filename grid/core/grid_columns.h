// The grid's columns: the column model its Format builds (columns, the header cells of the G
// and X bands, expressions, colour names) with what the grid itself keeps about its columns,
// the look-ups by id, and the changes of order (header moves, Rearrange). Every grid owns one
// (CLuGridU::Model); the grid's script members, its mouse and keys and its painter read and
// change the columns here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "grid/format/column_model.h"
#include "platform/win/defs.h"

class CGridColumns : public CColumnModel {
 public:
  // ---- Look-ups ----
  int Count() const { return static_cast<int>(m_columns.size()); }
  // The index of the column with that id (exact, or ignoring ASCII case), -1 for none.
  int IndexOf(std::u16string_view id) const;
  int FindNoCase(std::u16string_view id) const;
  // The last column's index, 0 without columns.
  int LastIndex() const;
  // A column's id, empty for an index out of range.
  std::u16string IdOf(int col) const;
  // The merge range of a suppressed column: *first moves left over the suppressed columns
  // before it, *last right over the following ones of its suppress level.
  void GroupRange(int col, int* first, int* last) const;
  // Crosstab columns ("{crosstab...") do not sort from the header.
  void ClearCrosstabSortFlags();

  // ---- Order ----
  // G and X cells span the runs of columns that name them.
  void ReSpanHeaderCells();
  // The columns a column moves with among the top-level elements: its X cell's run, else its
  // G cell's, else the column alone.
  void TopLevelBlock(int col, int* first, int* last) const;
  // The first and last column of a move target: kind 'c' a column, 'g' or 'x' a cell's run.
  // False for another kind or an index out of range.
  bool TargetBlock(LONG index, char16_t kind, int* first, int* last) const;
  // Columns first .. last go before column `before` (counted before the move); nothing
  // changes when `before` lies within the block or just after it.
  void MoveBlockBefore(int first, int last, int before);
  // Two disjoint blocks trade places, each keeping its own order; overlapping ones stay.
  void ExchangeBlocks(int a0, int a1, int b0, int b1);
  // Rearrange's order "topid,...[:topid,...]": the columns of the named topids in that order
  // (those before ":" fixed), the others hidden after them. False, with nothing changed, for
  // an empty text, topids that are not unique, more than one ":", a topid named twice or
  // carried by no column.
  bool Rearrange(std::u16string_view order);

  // The entries of the header-move list ("index,kind:name") the last press built.
  std::vector<std::u16string> m_moveTargets;
  // ColIDAdjustMode: a column change reports the new column's id, not the old one's.
  SHORT m_colIdAdjustMode = 0;
  // A width was set explicitly (percent widths no longer spread).
  bool m_widthSet = false;
  // The key-value columns are still to be counted as read-only ones; a column of the Format
  // was missing from the dataset when they were counted.
  bool m_keyCountPending = true;
  bool m_allColumnsFound = true;
};
