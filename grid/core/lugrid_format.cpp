// Format and ColumnProp on the grid: the parse with what the grid does after it (current
// column, crosstab sort marks, the pictures of image columns), and ColumnProp's reads and
// writes with the refresh each write asks for.
#include "common/variant_type.h"
#include "grid/core/lugrid_control.h"
#include "grid/expr/grid_values.h"
#include "grid/format/column_prop.h"
#include "grid/format/format_parser.h"
#include "platform/com/bstr.h"

namespace {

using plat::CComVariant;

// Script's value as text: truth values as "TRUE"/"FALSE", numbers in decimal; null for
// nothing or a value without text.
bool ValueText(const VARIANT& value, std::u16string* out) {
  CComVariant copy;
  if (FAILED(CopyVariantOrError(&copy, &value))) return false;
  if (copy.vt == (VT_BYREF | VT_VARIANT) && copy.pvarVal) {
    CComVariant inner(*copy.pvarVal);
    copy = inner;
  }
  switch (copy.vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:
      return false;
    case VT_BOOL:
      *out = copy.boolVal ? u"TRUE" : u"FALSE";
      return true;
    case VT_BSTR:
      if (!copy.bstrVal) return false;
      *out = plat::BstrView(copy.bstrVal);
      return true;
    case VT_I8:
      if (VariantChangeTypeI8(&copy, VT_BSTR) != 0) return false;
      *out = plat::BstrView(copy.bstrVal);
      return true;
    default:
      if (FAILED(ChangeVariantType(&copy, VT_BSTR))) return false;
      *out = plat::BstrView(copy.bstrVal);
      return true;
  }
}

}  // namespace

void CLuGridU::ParseColumnFormat() { ParseColumnFormat(m_format.Text()); }

void CLuGridU::ParseColumnFormat(std::u16string_view format) {
  ::ParseColumnFormat(format, m_pDataSet.get(), &model_);
  if (format.empty()) return;
  if (HasWindow()) RefreshLayout(FALSE);
  m_leftCol = model_.m_minLeftCol;
  m_curCol = model_.m_minCurCol;
  CComVariant sort_view = StoredProperty(114);  // SortView
  if (sort_view.vt == VT_BSTR && !plat::BstrView(sort_view.bstrVal).empty() &&
      plat::BstrView(sort_view.bstrVal) != u"0") {
    model_.ClearCrosstabSortFlags();
  }
  ReloadImageColumnPictures();
}

void CLuGridU::ReloadImageColumnPictures() {
  ClearImageCache();
  for (const CGridColumn& column : m_columns) {
    if (column.Rare().m_imageColumn) LoadImageColumnPictures(std::u16string(column.m_id));
  }
}

HRESULT CLuGridU::get_ColumnProp(BSTR colid, BSTR propid, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantClear(value);
  const PropTarget target = FindPropTarget(&model_, plat::BstrView(colid));
  if (!target) return S_OK;
  bool visible = false;
  if (target.column)
    visible = IsColumnVisible(static_cast<int>(target.column - m_columns.data()), FALSE);
  GetColumnProp(model_, target, plat::BstrView(propid), visible).Detach(value);
  return S_OK;
}

HRESULT CLuGridU::put_ColumnProp(BSTR colid, BSTR propid, VARIANT value) {
  if (RefuseWhileExporting()) return E_ACCESSDENIED;
  const PropTarget target = FindPropTarget(&model_, plat::BstrView(colid));
  if (!target) return S_OK;
  std::u16string text;
  const bool has_text = ValueText(value, &text);
  const PropPutResult result =
      PutColumnProp(&model_, target, plat::BstrView(propid), has_text ? &text : nullptr);
  if (result.width_set) model_.m_widthSet = true;
  if (result.rebind) BindColumnsToDataSet();
  if (result.reload_images) ReloadImageColumnPictures();
  if (result.refresh_current_cell) RefreshCurrentCell();
  ApplyPropRefresh(result.refresh);
  return S_OK;
}

void CLuGridU::ApplyPropRefresh(PropRefresh refresh) {
  if (refresh == PropRefresh::kNone) return;
  if (refresh == PropRefresh::kImmediate) {
    RedrawNow(TRUE, FALSE, 0, -1);
    return;
  }
  if (refresh == PropRefresh::kEdit) {
    CComVariant block = StoredProperty(495);  // BlockInvalidateGridForEdit
    if (block.vt == VT_BOOL && block.boolVal) return;
    refresh = PropRefresh::kFull;
  }
  if (!m_redraw) return;
  m_redraw = VARIANT_FALSE;
  switch (refresh) {
    case PropRefresh::kHeader:
      RedrawNow(TRUE, FALSE, 0, 0);
      break;
    case PropRefresh::kFull:
      RedrawNow(TRUE, FALSE, 0, -1);
      break;
    case PropRefresh::kLayout:
      RefreshLayout(TRUE);
      break;
    default:
      RefreshLayout(FALSE);
      break;
  }
  m_redraw = VARIANT_TRUE;
}
