// The column model's lists: expressions shared by text, colour names kept once.
#include "grid/format/column_model.h"

#include "support/ascii.h"

LONG CColumnModel::AddExpression(std::u16string_view text) {
  if (text.empty()) return -1;
  std::u16string key(text);
  for (char16_t& c : key) c = support::Fold(c);
  auto it = expr_index_.find(key);
  if (it != expr_index_.end()) return it->second;
  const LONG index = static_cast<LONG>(m_exprList.size());
  m_exprList.push_back(std::make_unique<CGridExpr>(text));
  expr_index_.emplace(std::move(key), index);
  return index;
}

int CColumnModel::AddColorName(std::u16string_view name) {
  for (size_t i = 0; i < m_colorNames.size(); ++i) {
    if (m_colorNames[i] == name) return static_cast<int>(i);
  }
  m_colorNames.emplace_back(name);
  return static_cast<int>(m_colorNames.size() - 1);
}

void CColumnModel::ClearForParse() {
  m_columns.clear();
  m_gCells.clear();
  m_xCells.clear();
  m_colorNames.clear();
  m_hasGBand = false;
  m_hasXBand = false;
  m_hasCrosstab = false;
  m_fixedColCount = 0;
}
