// The grid's columns: the column model its Format builds (columns, the header cells of the G
// and X bands, expressions, colour names) with what the grid itself keeps about its columns.
// Every grid owns one (CLuGridU::Model); the grid's script members, its mouse and keys and its
// painter read and change the columns here.
#pragma once

#include <string>
#include <vector>

#include "grid/format/column_model.h"
#include "platform/win/defs.h"

class CGridColumns : public CColumnModel {
 public:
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
