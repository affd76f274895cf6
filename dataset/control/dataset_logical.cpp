// A logical dataset: Reset rebuilds the table as the pivot of the source dataset that DataID
// names (the link binds it), with the notices of a load, and the source's completed loads and
// row-set changes start the rebuild again.
#include "dataset/control/dataset_control.h"

using plat::CComBSTR;

bool CLuDataSetU::ParseGroupExpr() { return ::ParseGroupExpr(group_expr_.view(), &group_); }

HRESULT CLuDataSetU::ResetLogical() {
  data_id_ = CComBSTR(data_id_copy_.view());
  error_code_ = 0;
  error_msg_ = CComBSTR(u"");
  status_ = kDataSetStatusLoading;
  load_state_.ResetNotices();
  table_.ClearAll();
  row_pos_ = -1;
  IDataSetU* source = linked_.get();
  if (!source) return S_OK;
  // Held for the rebuild: a handler of the notices below may drop the link.
  plat::CComPtr<IDataSetU> hold(source);
  NotifyLoadStarted();

  CPivotLoad pivot(*source, group_, table_);
  const CPivotLoad::Layout layout = pivot.BuildColumns();
  if (layout != CPivotLoad::Layout::kNoGroupColumn) {
    if (layout == CPivotLoad::Layout::kColumns) {
      NotifyLayoutChanged(table_.CountColumn());
      pivot.FillRows();
    }
    if (use_filter_) FilterPass();
    if (!sort_expr_.view().empty()) SplitSortExpr(sort_expr_.view(), false);
    if (!sort_expr2_.view().empty()) SplitSortExpr(sort_expr2_.view(), true);
    if (table_.CountIndex() > 0) table_.Sort();
    RebuildSubtotals(true);
    table_.ClearAllMark();
    if (table_.CountRow() > 0) {
      row_pos_ = 0;
      table_.SetRowMark(0, 1);
    }
  }
  // A rebuild ends as a load does, with Status 4: nothing of it is still running.
  BufferLoadComplete(true);
  return S_OK;
}
