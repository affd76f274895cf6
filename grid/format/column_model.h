// The grid's column model as one object: the columns, the header cells of the group (G)
// and title (X) bands, the expression list (one entry per distinct text, never shrinking),
// the colour-source names, and the flags a Format parse sets. The grid control owns one;
// the Format parser and the attribute keys write it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grid/expr/grid_expr.h"
#include "grid/format/grid_column.h"

class CColumnModel {
 public:
  CColumnModel() = default;
  CColumnModel(const CColumnModel&) = delete;
  CColumnModel& operator=(const CColumnModel&) = delete;

  // The index of the expression with that text (A to Z folded), added when new; -1 for an
  // empty text. Found through a hash of the folded text.
  LONG AddExpression(std::u16string_view text);
  // The index of a colour-source name, added when new (exact comparison).
  int AddColorName(std::u16string_view name);
  // What a new parse starts from: lists emptied, band and crosstab flags cleared. The
  // expression list, the user-fixed flag and the topid flag stay.
  void ClearForParse();

  std::vector<CGridColumn> m_columns;
  std::vector<CGridHeaderCell> m_gCells;
  std::vector<CGridHeaderCell> m_xCells;
  std::vector<std::unique_ptr<CGridExpr>> m_exprList;
  std::vector<std::u16string> m_colorNames;
  bool m_hasGBand = false;
  bool m_hasXBand = false;
  bool m_hasCrosstab = false;
  int m_fixedColCount = 0;
  int m_userFixedCols = 0;
  int m_topIdsUnique = 1;
  int m_nonEditableColCount = 0;
  int m_minLeftCol = 0;
  int m_minCurCol = 0;

 private:
  std::unordered_map<std::u16string, LONG> expr_index_;
};
