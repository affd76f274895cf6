// The grid's columns: the column model its Format builds (columns, the header cells of the G
// and X bands, expressions, colour names) with what the grid itself keeps about its columns,
// the look-ups by id, the changes of order (header moves, Rearrange), the binding to the
// dataset and the header texts read from it, and the list of places a header element may
// move to. Every grid owns one (CLuGridU::Model); the grid's script members, its mouse and
// keys and its painter read and change the columns here. The dataset is the grid's: the
// operations that read it take it as an argument (null when none is bound).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "grid/format/column_model.h"
#include "interfaces/dataset.h"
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
  // Whether a column is shown (false for an index out of range).
  bool Visible(int col) const { return col >= 0 && col < Count() && m_columns[col].m_visible; }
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

  // ---- Widths ----
  // Shares `width` less the widths of the shown columns without a percentage among the shown
  // ones with a percentage, by their percentages; equally when these add up to more than
  // 100. Nothing changes when no column has one or the rest is negative.
  void SpreadPercentWidths(LONG width);

  // ---- The bound dataset (rows 0-based) ----
  // Binds the expressions and the bound columns to the dataset's columns (type, decimals):
  // 1 without a dataset (the expressions unbound, the columns unchanged), else 0.
  int Bind(IDataSetU* data_set);
  // Counts the key-value columns that take edits as read-only columns; the pending mark
  // clears once the dataset knew a column, *missing is set for one it does not know.
  void CountKeyColumns(IDataSetU* data_set, bool* missing);
  // The value of an expression (kind SOURCE_EXPR, `index` in the expression list) for a row,
  // or the constant `text` (SOURCE_CONST); nothing without a dataset or for an index out of
  // range.
  void ElementValue(IDataSetU* data_set, LONG row, int kind, int index, std::u16string_view text,
                    VARIANT* out) const;

  // ---- Header texts ----
  // The text of one header element: an expression evaluated for the row (the element's key
  // passed along), the named dataset column's text of row 0, or the constant.
  std::u16string ElementText(IDataSetU* data_set, int kind, int expr, std::u16string_view key,
                             std::u16string_view text, LONG row) const;
  std::u16string CellText(IDataSetU* data_set, const std::vector<CGridHeaderCell>& cells, int index,
                          LONG row) const;
  // A column's header text by level: -3 the title, -4 its G cell, -5 its X cell.
  std::u16string HeaderText(IDataSetU* data_set, LONG level, int col) const;

  // ---- The header-move list ----
  // One entry "index,kind:name" (kind 1 a column, 2 a G cell, 3 an X cell), empty for an
  // element that is fixed, hidden or out of range.
  std::u16string MoveTargetEntry(IDataSetU* data_set, int index, int kind) const;
  // Fills m_moveTargets with the places the element pressed in band `mode` (1 title, 2 G,
  // 3 X) over column `col` may move to: 1 without columns, else 0. `insert_mode` is a
  // HeadMoveMode of 1 (the place right after the element is no move), `skip_next` the same
  // as the property holds it (a number 1).
  int BuildMoveTargets(IDataSetU* data_set, int mode, int col, bool skip_next, bool insert_mode);
  // The top-level elements other than the one over column `col`.
  void AddTopLevelMoveTargets(IDataSetU* data_set, int col, bool insert_mode);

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
