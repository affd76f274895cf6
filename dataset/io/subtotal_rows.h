// Subtotal rows of a dataset: the level list read from SubsumExpr, and the rows of status 4
// with a level above 0 that repeat a group's key values and carry the sums of its numeric
// columns, placed below (or above) each group, with an optional grand total row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dataset/table/data_table.h"
#include "dataset/table/row_set.h"

// The level a "total" item gets; the outermost group level of a list starts below it.
constexpr int kGrandTotalLevel = CRowSet::kGrandTotalLevel;
// The level the first group item gets unless it names a smaller one.
constexpr int kFirstSubtotalLevel = 100;

// Items separated by ",", blanks dropped, quotes not honoured. "total" (any case) puts a grand
// total entry at the front (at the end when the list already starts with one); any other item
// is an optional level number and ":"-separated column ids, one entry per id, all with the
// item's level. Levels count down from 100 per item; a number written before the first ":"
// replaces the running level only when it is smaller. Columns are looked up in the table.
std::vector<CSubsumItem> ParseSubsumExpr(std::u16string_view text, CDataTable& table);

// The texts written into the text columns of group rows after the key columns.
struct CSubtotalLabels {
  std::u16string subtotal;  // message 901
  std::u16string total;     // message 902
};

// Inserts the subtotal rows for the items into the table's row list and returns how many
// (0 for an empty list or table). Data rows are those with a level of 0; rows compare by
// their cell texts, exactly. `top` puts each group's row above the group instead of below.
// Entries with level 0 or less take no part in the grouping.
int BuildSubtotalRows(CDataTable& table, const std::vector<CSubsumItem>& items, bool top,
                      const CSubtotalLabels& labels);
