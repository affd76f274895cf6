// The engine's life, its expression context (cell values, row variables, group aggregates
// with their cache), the dataset wrappers, the page lookups, pictures and errors, and the
// rewrite of the stored ColumnInfo.
#include "mgrid/engine/mgrid_engine.h"

#include "common/msg_resource.h"
#include "mgrid/layout/layout_text.h"
#include "mgrid/layout/pictures.h"
#include "platform/com/bstr.h"
#include "platform/gdi/objects.h"
#include "platform/sys/utf8.h"
#include "platform/web/container.h"
#include "platform/web/page.h"
#include "support/ascii.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

// The pictures the engine loads once and shares read-only.
constexpr int kPictureIds[] = {208, 211, 212, 213, 214, 215, 217, 218, 219,
                               220, 221, 222, 223, 224, 225, 226, 227};

HRESULT Number(VARIANT* out, double value) {
  VariantClear(out);
  out->vt = VT_R8;
  out->dblVal = value;
  return S_OK;
}

// The status letter of RowStatus and SysStatus.
const char16_t* StatusLetter(long status) {
  switch (status) {
    case 1:
      return u"I";
    case 2:
      return u"D";
    case 3:
      return u"U";
    case 4:
      return u"L";
    default:
      return u"N";
  }
}

double AsDouble(const VARIANT& v) {
  CComVariant copy;
  if (FAILED(VariantChangeType(&copy, &v, 0, VT_R8))) return 0;
  return copy.dblVal;
}

}  // namespace

CMGridEngine::CMGridEngine() {
  expr_host_.context = this;
  expr_host_.errors = this;
  compiler_.SetContext(this);
  for (int id : kPictureIds) pictures_[id] = LoadMGridPicture(id);
}

CMGridEngine::~CMGridEngine() {
  // Records that share the pictures and expressions go first.
  columns_.RemoveAll();
  menu_.clear();
  screen_rows_.clear();
  selected_rows_.clear();
  expressions_.clear();
  ClearPictureCache();
  for (auto& [id, picture] : pictures_) {
    if (picture) DeleteObject(picture);
  }
}

HBITMAP CMGridEngine::GetPicture(int id) {
  auto it = pictures_.find(id);
  return it == pictures_.end() ? nullptr : it->second;
}

// ---- Expressions ----

CMGridExpr* CMGridEngine::CompileExpression(std::u16string_view text) {
  auto expression = std::make_unique<CMGridExpr>(&expr_host_);
  XExprParserException error;
  if (!compiler_.Compile(text, expression.get(), &error)) {
    FireError(kErrorExpression);
    return nullptr;
  }
  expressions_.push_back(std::move(expression));
  return expressions_.back().get();
}

void CMGridEngine::ClearExpressions() { expressions_.clear(); }

void CMGridEngine::RegisterDataSetColumns() {
  if (!dataset_) return;
  compiler_.ClearColumnNames();
  LONG count = 0;
  dataset_->get_CountColumn(&count);
  for (LONG i = 1; i <= count; ++i) {
    CComBSTR id;
    if (FAILED(dataset_->get_ColumnID(i, &id.m_str)) || !id) continue;
    std::u16string_view name = id.view();
    if (!compiler_.IsColumnName(name, name.size())) compiler_.AddColumnName(name);
  }
}

void CMGridEngine::OnExpressionError(CMGridExpr*) { FireError(kErrorExpression); }

long CMGridEngine::GetColumnIndex(std::u16string_view column_id) {
  if (!dataset_) return -1;
  LONG index = -1;
  if (FAILED(dataset_->get_ColumnIndex(CComBSTR(column_id), &index))) return -1;
  return index;
}

HRESULT CMGridEngine::GetValue(long row, long column, VARIANT* out) {
  if (!dataset_) return E_NOTIMPL;
  if (row == -1) row = expr_row_;
  CComVariant v;
  HRESULT hr = dataset_->get_ColumnValue(row, column, &v);
  if (FAILED(hr)) return hr;
  // A 64-bit value stays whole: the expressions read it as a number where they compute,
  // and COLVAL and TOSTRING keep every digit of a 64-bit key.
  if (v.vt == VT_I4 || v.vt == VT_R4) VariantChangeType(&v, &v, 0, VT_R8);
  VariantClear(out);
  v.Detach(out);
  return S_OK;
}

// The evaluation row's cells in one read of the dataset's row, in place: the numbers
// GetValue would give (VT_I4 and VT_R8, and VT_I8 which the expression reads as a number).
bool CMGridEngine::ReadNumbers(const long* columns, size_t count, double* numbers,
                               bool* is_number) {
  if (!dataset_ || expr_row_ < 1) return false;
  if (expr_cells_of_ != dataset_.get()) {
    expr_cells_ = plat::ComQuery<IDataSetUCells>(dataset_.get());
    expr_cells_of_ = dataset_.get();
  }
  if (!expr_cells_) return false;
  expr_cell_columns_.resize(count);
  expr_cell_values_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    if (columns[i] < 1 || columns[i] > INT32_MAX) return false;
    expr_cell_columns_[i] = static_cast<LONG>(columns[i]);
  }
  DataSetCellRef* cells = expr_cell_values_.data();
  if (FAILED(expr_cells_->ReadRowCells(expr_row_, static_cast<LONG>(count),
                                       expr_cell_columns_.data(), cells)))
    return false;
  for (size_t i = 0; i < count; ++i) {
    const VARTYPE vt = cells[i].vt;
    is_number[i] = vt == VT_R8 || vt == VT_I4 || vt == VT_I8;
    numbers[i] = vt == VT_R8 ? cells[i].number : static_cast<double>(cells[i].integer);
  }
  return true;
}

void CMGridEngine::ReleaseExpressionCells() {
  expr_cells_.Release();
  expr_cells_of_ = nullptr;
}

HRESULT CMGridEngine::GetVariable(long index, VARIANT* out) {
  if (!dataset_) return E_NOTIMPL;
  const long r = expr_row_;
  LONG value = 0;
  switch (index) {
    case 0:
      return Number(out, GetRowLevel(r));
    case 1:
      return Number(out, r);
    case 2:
      return Number(out, CountRow() > 0 ? 1 : 0);
    case 3:
    case 7:
      return Number(out, CountRow());
    case 4:
    case 5:
      dataset_->get_NextRow(r, index == 4 ? 1 : -1, &value);
      return Number(out, value);
    case 6:
      dataset_->get_RealCount(0, 0, &value);
      return Number(out, value);
    case 8:
    case 9: {
      if (index == 8) {
        dataset_->get_RowStatus(r, &value);
      } else {
        dataset_->get_SysStatus(r, &value);
      }
      VariantClear(out);
      out->vt = VT_BSTR;
      out->bstrVal = SysAllocString(StatusLetter(value));
      return S_OK;
    }
    default:
      return E_NOTIMPL;
  }
}

double CMGridEngine::GroupAggregate(long code, long column, long start, long end) {
  const auto key = std::make_tuple(code, column, start, end);
  if (auto it = group_cache_.find(key); it != group_cache_.end()) return it->second;
  CComVariant v;
  double result = 0;
  switch (code) {
    case 1:
    case 4: {
      DOUBLE avg = 0;
      dataset_->get_Avg(column, start, end, &avg);
      result = avg;
      break;
    }
    case 2:
    case 6:
      dataset_->get_Max(column, start, end, &v);
      result = AsDouble(v);
      break;
    case 3:
    case 7:
      dataset_->get_Min(column, start, end, &v);
      result = AsDouble(v);
      break;
    case 5:
      result = static_cast<double>(end) - start + 1;
      break;
    case 8: {
      LONG count = 0;
      dataset_->get_RealCount(start, end, &count);
      result = count;
      break;
    }
    case 9:
    case 10:
      dataset_->get_Sum(column, start, end, &v);
      result = AsDouble(v);
      break;
    default:
      break;
  }
  group_cache_[key] = result;
  return result;
}

HRESULT CMGridEngine::GetGroupValue(long code, std::u16string_view column_id, long, VARIANT* out) {
  if (!dataset_) return E_NOTIMPL;
  if (code < 1 || code > 10) return E_NOTIMPL;
  const long column = GetColumnIndex(column_id);
  const bool whole = code == 1 || code == 2 || code == 3 || code == 10;
  LONG start = 0, end = 0;
  if (!whole) {
    const long level = GetRowLevel(expr_row_);
    dataset_->get_LevelStartRow(expr_row_, level, &start);
    dataset_->get_LevelEndRow(expr_row_, level, &end);
  }
  return Number(out, GroupAggregate(code, column, start, end));
}

// ---- Dataset wrappers ----

long CMGridEngine::CountRow() const {
  LONG count = 0;
  if (dataset_) dataset_->get_CountRow(&count);
  return count;
}

long CMGridEngine::GetRowLevel(long row) const {
  LONG level = 0;
  if (dataset_) dataset_->get_RowLevel(row, &level);
  return level;
}

long CMGridEngine::DataSetRowPosition() const {
  LONG row = -1;
  if (!dataset_ || FAILED(dataset_->get_RowPosition(&row))) return -1;
  return row;
}

void CMGridEngine::PutRowMark(long row, long mark) {
  if (dataset_ && row > 0) dataset_->put_RowMark(row, mark);
}

long CMGridEngine::GetRowMark(long row) const {
  LONG mark = 0;
  if (dataset_) dataset_->get_RowMark(row, &mark);
  return mark;
}

void CMGridEngine::GetNameValue(long row, std::u16string_view colid, VARIANT* out) const {
  if (dataset_) dataset_->get_NameValue(row, CComBSTR(colid), out);
}

std::u16string CMGridEngine::GetNameText(long row, std::u16string_view colid) const {
  if (!dataset_) return {};
  LONG index = 0;
  dataset_->get_ColumnIndex(CComBSTR(colid), &index);
  CComBSTR text;
  if (FAILED(dataset_->get_ColumnString(row, index, &text.m_str)) || !text) return {};
  return std::u16string(text.view());
}

void CMGridEngine::PutNameValue(long row, std::u16string_view colid, const VARIANT& value) {
  if (!dataset_) return;
  LONG index = 0;
  dataset_->get_ColumnIndex(CComBSTR(colid), &index);
  dataset_->put_ColumnValue(row, index, value);
}

void CMGridEngine::PutNameText(long row, std::u16string_view colid, std::u16string_view text) {
  if (!dataset_) return;
  LONG index = 0;
  dataset_->get_ColumnIndex(CComBSTR(colid), &index);
  dataset_->put_ColumnString(row, index, CComBSTR(text));
}

void CMGridEngine::PutColumnValueAll(std::u16string_view colid, const VARIANT& value) {
  if (!dataset_) return;
  LONG index = 0;
  dataset_->get_ColumnIndex(CComBSTR(colid), &index);
  const long count = CountRow();
  for (long row = 1; row <= count; ++row) dataset_->put_ColumnValue(row, index, value);
}

CMGridRowNode* CMGridEngine::GridRow() const {
  if (cell_mode_) return current_row_;
  return selected_rows_.empty() ? nullptr : selected_rows_.front();
}

void CMGridEngine::SyncDataSetRow(bool guard) {
  if (!dataset_) return;
  CMGridRowNode* node = GridRow();
  if (!node) return;
  const long row = GetRowIndex(node);
  if (row == DataSetRowPosition()) return;
  const bool before = suppress_notices_;
  if (guard) suppress_notices_ = true;
  dataset_->put_RowPosition(row);
  suppress_notices_ = before;
}

void CMGridEngine::SelectFromRowMarks() {
  selected_rows_.clear();
  const long count = CountRow();
  const long position = DataSetRowPosition();
  auto take = [&](long row) {
    if (row == position) return;
    if (CMGridRowNode* node = tree_.FindByRow(row)) selected_rows_.push_back(node);
  };
  // The marked rows in one call where the dataset lists them (no call per row of a large
  // dataset), else each row's mark.
  LONG marked = 0;
  LONG* rows = nullptr;
  plat::CComPtr<IDataSetUMarks> marks = plat::ComQuery<IDataSetUMarks>(dataset_.get());
  if (marks && SUCCEEDED(marks->GetMarkedRows(&marked, &rows))) {
    for (LONG i = 0; i < marked; ++i)
      if (rows[i] >= 1 && rows[i] <= count) take(rows[i]);
    CoTaskMemFree(rows);
  } else {
    for (long row = 1; row <= count; ++row)
      if (GetRowMark(row) == 1) take(row);
  }
  // The dataset's current row comes last, marked or not.
  if (CMGridRowNode* current = tree_.FindByRow(position)) selected_rows_.push_back(current);
}

void CMGridEngine::ClearSelection() {
  current_row_ = nullptr;
  current_column_ = nullptr;
  selected_rows_.clear();
}

// ---- Page, pictures, errors ----

bool CMGridEngine::FindDataSet(std::u16string_view id, IDataSetU** out) {
  *out = nullptr;
  plat::web::ClientSite* site = EngineSite();
  if (id.empty() || !site) return false;
  // The page's elements in document order, then an item container; objects of other
  // containers are not listed for this lookup.
  plat::CComPtr<IDataSetU> found;
  if (plat::web::Document* document = site->GetDocument()) {
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      if (!element || !support::EqualNoCaseAscii(element->Id(), id)) continue;
      found = plat::ComQuery<IDataSetU>(element->Object());
      break;
    }
  } else if (auto* container = site->GetObjectContainer();
             container && container->IsItemContainer()) {
    plat::CComPtr<IUnknown> object;
    if (SUCCEEDED(container->GetObject(id, &object))) found = plat::ComQuery<IDataSetU>(object);
  }
  if (!found) return false;
  *out = found.Detach();
  return true;
}

void CMGridEngine::FireError(long code) {
  if (events_) events_->Fire_OnError(code);
}

// ---- ColumnInfo rewrite ----

int CMGridEngine::SetColumnViewInXml(std::u16string_view colid, std::u16string_view attribute,
                                     std::u16string_view value) {
  plat::xml::Document doc;
  if (!LoadXmlText(&doc, PrepareXmlText(props_.column_info))) return 0;
  std::vector<plat::xml::Node> columns;
  std::vector<plat::xml::Node> stack{doc.Root()};
  while (!stack.empty()) {
    plat::xml::Node n = stack.back();
    stack.pop_back();
    if (n.IsElement() && n.HasName(u"COLUMN")) columns.push_back(n);
    // Children pushed in reverse so they come off in document order.
    std::vector<plat::xml::Node> children;
    for (plat::xml::Node c = n.FirstChild(); c; c = c.NextSibling())
      if (c.IsElement()) children.push_back(c);
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  if (columns.empty()) return 0;
  for (plat::xml::Node& c : columns) {
    bool present = false;
    if (c.Attribute(u"id", &present) == colid && present) c.SetAttribute(attribute, value);
  }
  std::string text;
  if (!doc.Serialize("UTF-8", &text)) return 0;
  props_.column_info = plat::utf8::ToUtf16(text);
  return 1;
}

std::u16string CharsetNameForExport(UINT code_page) {
  switch (code_page) {
    case 1200:
      return u"unicode";
    case 1201:
      return u"unicodeFFFE";
    case 65000:
      return u"utf-7";
    case 65001:
      return u"utf-8";
    default: {
      WCHAR buffer[32] = {};
      CodePageToCharsetName(code_page, buffer, 32);
      return std::u16string(buffer);
    }
  }
}

// ---- Columns ----

const CMGridColumn* CMGridEngine::FindColumn(std::u16string_view id) const {
  auto* n = columns_.FindIf([&](const CMGridColumn& c) { return c.id == id; });
  return n ? n->value() : nullptr;
}

const CMGridColumn* CMGridEngine::FindVisibleColumn(std::u16string_view id) const {
  auto* n = columns_.FindIf([&](const CMGridColumn& c) { return c.IsVisible() && c.id == id; });
  return n ? n->value() : nullptr;
}

const CMGridColumn* CMGridEngine::ColumnAt(size_t index) const {
  auto* n = columns_.GetHead();
  for (size_t i = 0; n && i < index; ++i) n = n->next;
  return n ? n->value() : nullptr;
}

std::vector<const CMGridColumn*> CMGridEngine::ColumnsTreeFirst() const {
  std::vector<const CMGridColumn*> out;
  out.reserve(columns_.GetCount());
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn* c = n->value();
    if (tree_.type != 0 && c->IsTreeColumn())
      out.insert(out.begin(), c);
    else
      out.push_back(c);
  }
  return out;
}

// ---- LayoutInfo's side effects ----

void CMGridEngine::OnColumnHidden(const CMGridColumn& column) {
  if (&column == current_column_) RebuildRowList(false);
}

void CMGridEngine::RebuildTreeRows() {
  BuildRows();
  UpdateScrollBars(2);
  RebuildRowList(false);
}

void CMGridEngine::RefixColumns() {
  while (ScrollLeftStop(false) != 0) {
  }
  UpdateFixedColumns();
  UpdateScrollBars(1);
  ScrollColumnIntoView(current_column_, nullptr);
}
