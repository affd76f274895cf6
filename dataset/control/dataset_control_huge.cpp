// The dataset control's side of Huge mode: the ExtProp names that configure it, the entry
// points that reach the row set and the row store, and the Huge forms of Sort and Filter.
#include <algorithm>
#include <string>

#include "dataset/control/dataset_control.h"
#include "formats/crt_numbers.h"
#include "platform/com/bstr.h"
#include "platform/sys/prompt.h"
#include "support/ascii.h"

namespace {

constexpr UINT kMsgTotal = 902;  // the grand-total row's text
constexpr int kTotalTextLimit = 2048;

std::u16string_view View(BSTR text) { return plat::BstrView(text); }

}  // namespace

// ---- IRowSetOwner ----

bool CLuDataSetU::FilterRow(int row) { return events_.OnFilter(row); }

void CLuDataSetU::ShowFilterError(std::u16string_view message) {
  const std::u16string text(message);
  MessageBoxW(nullptr, text.c_str(), u"Filter Error", MB_OK);
}

// ---- Configuration ----

int CLuDataSetU::SetRecordType(std::u16string_view type, std::u16string_view option) {
  const bool huge = support::EqualNoCaseAscii(type, u"Huge");
  table_.SetHuge(huge);
  if (huge) table_.RowSet().Store().SetReuse(support::EqualNoCaseAscii(option, u"Reuse"));
  return huge ? 1 : 0;
}

void CLuDataSetU::SetHugeRecordPath(std::u16string_view path) {
  if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  if (path.empty()) return;
  table_.RowSet().Store().SetPath(path);
}

void CLuDataSetU::SetHugeRecordFile(std::u16string_view name) {
  table_.RowSet().Store().SetFileName(name, !name.empty());
}

void CLuDataSetU::StoreSetFileName(std::u16string_view url) {
  CRowStore& store = table_.RowSet().Store();
  if (store.NameSet()) return;
  const size_t cut = url.find_last_of(u"/\\");
  store.SetFileName(cut == std::u16string_view::npos ? url : url.substr(cut + 1), false);
}

int CLuDataSetU::AddCacheColumn(std::u16string_view id) {
  return table_.RowSet().Store().AddCacheColumn(id);
}

int CLuDataSetU::RemoveCacheColumn(std::u16string_view id) {
  return table_.RowSet().Store().RemoveCacheColumn(id);
}

int CLuDataSetU::SetHugeRowRange(std::u16string_view text) {
  int first = 0, count = 0;
  const size_t comma = text.find(u',');
  if (comma != std::u16string_view::npos) {
    first = crt::ToInt32(std::u16string(text.substr(0, comma)).c_str());
    count = crt::ToInt32(std::u16string(text.substr(comma + 1)).c_str());
  }
  table_.RowSet().Store().SetRange(first, count);
  return 1;
}

int CLuDataSetU::SetHugeFilter(std::u16string_view expression) {
  table_.RowSet().SetFilterExpression(expression);
  return 0;
}

void CLuDataSetU::SetHugeFilterMessages(bool on) { table_.RowSet().SetFilterMessages(on); }

void CLuDataSetU::ClearHugeFilter() { table_.RowSet().ClearFilter(); }

int CLuDataSetU::ApplyHugeFilter() { return table_.RowSet().ApplyFilter(); }

int CLuDataSetU::HugeHasView() const { return table_.RowSet().HasView() ? 1 : 0; }

int CLuDataSetU::BuildHugeSubsum() { return table_.RowSet().BuildSubsum(subsum_); }

int CLuDataSetU::BuildHugeSubsumInView() {
  WCHAR total[kTotalTextLimit] = {};
  messages_.LoadMessage(page_code_page_, kMsgTotal, total, kTotalTextLimit);
  return table_.RowSet().BuildSubsumInView(subsum_, total);
}

int CLuDataSetU::StoreFinishWrite() {
  if (!table_.Huge()) return 1;
  return table_.RowSet().FinishWrite();
}

int CLuDataSetU::StoreCacheValid() { return table_.RowSet().Store().CacheValid() ? 1 : 0; }

int CLuDataSetU::StoreReloadColumns() { return table_.RowSet().ReloadColumns() ? 0 : 1; }

void CLuDataSetU::StoreOpenFullRange() {
  if (table_.Huge()) table_.RowSet().OpenFullRange();
}

void CLuDataSetU::StoreRestoreRange() {
  if (table_.Huge()) table_.RowSet().RestoreRange();
}

int CLuDataSetU::HugeRowRecordNumber(int row) { return table_.RowSet().RowRecordNumber(row); }

int CLuDataSetU::HugeRowOfRecord(int record) { return table_.RowSet().RowOfRecord(record); }

// ---- Huge forms of the control's passes ----

void CLuDataSetU::BuildHugeSubtotalRows() {
  StoreOpenFullRange();
  if (HugeHasView()) {
    BuildHugeSubsumInView();
  } else {
    BuildHugeSubsum();
  }
  StoreRestoreRange();
}

HRESULT CLuDataSetU::HugeSort() {
  if (table_.CountRow() == 0 || table_.CountIndex() == 0) return S_OK;
  const int record = row_pos_ >= 0 ? HugeRowRecordNumber(row_pos_) : -1;
  table_.Sort();
  RebuildSubtotals(false);
  row_pos_ = record >= 0 ? HugeRowOfRecord(record) : (table_.CountRow() > 0 ? 0 : -1);
  NotifyRowsetAndPos(true);
  return S_OK;
}

HRESULT CLuDataSetU::HugeFilter() {
  if (row_pos_ < 0) put_RowPosition(1);
  ApplyHugeFilter();
  if (row_pos_ < 0 || row_pos_ >= table_.CountRow()) row_pos_ = table_.CountRow() > 0 ? 0 : -1;
  if (table_.CountIndex() > 0) table_.Sort();
  RebuildSubtotals(true);
  NotifyRowsetAndPos(false);
  return S_OK;
}

// The ExtProp put names of Huge mode; false when the name is not one of them. Where a step
// answers a number, that number is the HRESULT.
bool CLuDataSetU::PutHugeExtProp(std::u16string_view name, BSTR parameter, BSTR value,
                                 HRESULT* result) {
  *result = S_OK;
  const std::u16string_view p = View(parameter);
  const std::u16string_view v = View(value);
  auto is = [&](std::u16string_view n) { return support::EqualNoCaseAscii(name, n); };
  if (is(u"RecordType")) {
    SetRecordType(v, p);
  } else if (is(u"RowRange")) {
    if (SetHugeRowRange(v) == 1) {
      int first = 0, count = 0;
      table_.RowSet().Store().GetRange(&first, &count);
      put_RowPosition(count);
      sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
    }
  } else if (is(u"HugeRecordPath")) {
    SetHugeRecordPath(v);
  } else if (is(u"HugeRecordFile")) {
    SetHugeRecordFile(support::EqualNoCaseAscii(v, u"null") ? std::u16string_view() : v);
  } else if (is(u"CacheColumn")) {
    if (p == u"Add") *result = AddCacheColumn(v);
    if (p == u"Del") *result = RemoveCacheColumn(v);
  } else if (is(u"HugeFilter")) {
    if (p.empty() || p == u"Expression") *result = SetHugeFilter(v);
    if (p == u"ErrorMsg") SetHugeFilterMessages(support::EqualNoCaseAscii(v, u"true"));
    if (p == u"Clear" && support::EqualNoCaseAscii(v, u"yes")) {
      ClearHugeFilter();
      if (table_.CountRow() > 0) {
        if (table_.CountIndex() > 0) table_.Sort();
        RebuildSubtotals(true);
        sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
        events_.OnRowsetChanged();
      }
    }
  } else {
    return false;
  }
  return true;
}
