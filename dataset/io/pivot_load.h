// The pivot of a logical dataset: GroupExpr ("keys,group,values") read into its column lists,
// and the cross tabulation of a source dataset into a table: one row per run of source rows
// with equal keys, and one set of value columns per distinct value of the group column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dataset/table/data_table.h"
#include "interfaces/dataset.h"

// A key or value column: its id and what the source says of it.
struct CPivotColumn {
  std::u16string id;
  LONG source = 0;  // 1-based source column, 0 or less when the source has none
  LONG type = CDataTable::kTypeString;
  LONG size = 8;
  LONG decimals = 0;
};

struct CGroupExpr {
  std::vector<CPivotColumn> keys;
  std::u16string group;
  std::vector<CPivotColumn> values;
};

// Three parts separated by ",", blanks dropped, quotes not honoured: key ids separated by
// ":", the group column id, value ids separated by ":"; empty ids are skipped. Anything but
// three parts, or no key, leaves both lists empty. True when the result is unusable.
bool ParseGroupExpr(std::u16string_view text, CGroupExpr* out);

// The rebuild, in the steps the dataset tells its sinks about between them.
class CPivotLoad {
 public:
  enum class Layout {
    kNoGroupColumn,  // the source has no group column: only its constants were copied
    kNoGroupValues,  // the group column holds no text: no key or value columns
    kColumns,        // the table has its columns
  };
  CPivotLoad(IDataSetU& source, CGroupExpr& expr, CDataTable& table)
      : source_(source), expr_(expr), table_(table) {}

  // Copies the source's constant columns and, when the group column has values, adds the
  // "xkeyname_<n>" constants, the key columns and the value columns of every group value.
  Layout BuildColumns();
  // Appends a row (status 4, level 0) whenever the source's keys change and writes each
  // source row's values into the columns of its group value.
  void FillRows();

  // The distinct non-empty group texts in ascending order of their UTF-16 code units.
  const std::vector<std::u16string>& GroupValues() const { return group_values_; }

 private:
  std::u16string SourceText(LONG row, LONG column);
  void Describe(CPivotColumn& column);

  IDataSetU& source_;
  CGroupExpr& expr_;
  CDataTable& table_;
  LONG group_source_ = 0;
  int value_base_ = 0;  // table column of the first value column
  std::vector<std::u16string> group_values_;
  std::vector<int> key_column_;  // per key: its table column, -1 for a constant of the source
};
