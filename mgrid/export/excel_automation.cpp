// The multi-row grid's spreadsheet automation client (excel_automation.h).
#include "mgrid/export/excel_automation.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mgrid/export/export_target.h"
#include "platform/com/bstr.h"
#include "platform/com/call_args.h"
#include "platform/com/class_registry.h"
#include "platform/office/sheet_model.h"
#include "platform/sys/files.h"
#include "support/ascii.h"

namespace {

using plat::CComPtr;
using plat::CComVariant;
using plat::TextArg;

constexpr char16_t kProgId[] = u"Excel.Application";

bool FileExists(std::u16string_view path) {
  return ::access(ExportFileName(path).c_str(), F_OK) == 0;
}

}  // namespace

CMGridExcelAutomation::~CMGridExcelAutomation() {
  range_.Release();
  sheet_.Release();
  workbook_.Release();
  workbooks_.Release();
  application_.Release();
  path_.clear();
}

void CMGridExcelAutomation::SetWorkbookPath(std::u16string_view path) {
  path_ = path;
  // A BIFF8 workbook has 256 columns; any other type the sheet's full width.
  column_limit_ = HasExportExtension(path, {u".xls"}) ? kMaxXlsColumns : kMaxXlsxColumns;
}

std::u16string CMGridExcelAutomation::ColumnLetters(int column) {
  std::u16string letters;
  for (int c = column + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char16_t>(u'A' + (c - 1) % 26));
  return letters;
}

bool CMGridExcelAutomation::CellName(int row, int col, std::u16string* out) const {
  if (row < 0 || col < 0 || col >= column_limit_) return false;
  const std::string digits = std::to_string(static_cast<long long>(row) + 1);
  *out = ColumnLetters(col) + std::u16string(digits.begin(), digits.end());
  return true;
}

HRESULT CMGridExcelAutomation::Call(IDispatch* object, std::u16string_view name, WORD kind,
                                    std::initializer_list<VARIANT> args, CComVariant* result,
                                    DISPID* cached) {
  if (!object) return E_POINTER;
  DISPID id = cached ? *cached : DISPID_UNKNOWN;
  if (id == DISPID_UNKNOWN) {
    std::u16string text(name);
    LPOLESTR names = text.data();
    HRESULT hr = object->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    if (cached) *cached = id;
  }
  std::vector<VARIANT> reversed(args.begin(), args.end());
  std::reverse(reversed.begin(), reversed.end());
  DISPID put = DISPID_PROPERTYPUT;
  const bool is_put = kind == DISPATCH_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), is_put ? &put : nullptr, static_cast<UINT>(reversed.size()),
                    is_put ? 1u : 0u};
  CComVariant out;
  HRESULT hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, &out, nullptr, nullptr);
  if (SUCCEEDED(hr) && result) *result = std::move(out);
  return hr;
}

HRESULT CMGridExcelAutomation::CallObject(IDispatch* object, std::u16string_view name, WORD kind,
                                          std::initializer_list<VARIANT> args,
                                          CComPtr<IDispatch>& slot, DISPID* cached) {
  CComVariant result;
  HRESULT hr = Call(object, name, kind, args, &result, cached);
  if (FAILED(hr)) return hr;
  if (result.vt != VT_DISPATCH || !result.pdispVal) return E_FAIL;
  slot = result.pdispVal;
  return S_OK;
}

HRESULT CMGridExcelAutomation::Start(int mode) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(kProgId, &clsid);
  if (FAILED(hr)) return hr;
  auto create = [&]() -> HRESULT {
    application_.Release();
    return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(&application_));
  };
  if (mode != 2) {
    if (FAILED(hr = create()) || FAILED(hr = GetWorkbooks())) return hr;
    return AddWorkbook();
  }
  if (plat::files::HeldByOtherProcess(ExportFileName(path_))) {
    // The workbook is open in a running application: extend it there.
    hr = AttachRunningWorkbook();
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  } else {
    if (FAILED(hr = create()) || FAILED(hr = GetWorkbooks())) return hr;
    if (FAILED(OpenWorkbook())) return AddWorkbook();
  }
  if (FAILED(hr = GetWorksheets())) return hr;
  return AddWorksheet();
}

HRESULT CMGridExcelAutomation::AttachRunningWorkbook() {
  // No running-object table exists here, so no running application holds the workbook.
  application_.Release();
  workbooks_.Release();
  workbook_.Release();
  return 1;
}

HRESULT CMGridExcelAutomation::GetWorkbooks() {
  return CallObject(application_, u"WorkBooks", DISPATCH_PROPERTYGET, {}, workbooks_);
}

HRESULT CMGridExcelAutomation::GetWorksheets() {
  // The sheets of the active workbook: the one just opened or added (no running
  // application is ever attached to, so it cannot be another one).
  return CallObject(application_, u"WorkSheets", DISPATCH_PROPERTYGET, {}, sheet_);
}

HRESULT CMGridExcelAutomation::AddWorkbook() {
  HRESULT hr =
      CallObject(workbooks_, u"Add", DISPATCH_METHOD, {plat::ArgI4(kXlWBATWorksheet)}, workbook_);
  if (FAILED(hr)) return hr;
  return CallObject(workbook_, u"WorkSheets", DISPATCH_PROPERTYGET, {plat::ArgI4(1)}, sheet_);
}

HRESULT CMGridExcelAutomation::OpenWorkbook() {
  TextArg path(path_);
  return CallObject(workbooks_, u"Open", DISPATCH_METHOD, {path.v}, workbook_);
}

HRESULT CMGridExcelAutomation::AddWorksheet() {
  return CallObject(sheet_, u"Add", DISPATCH_METHOD, {}, sheet_);
}

HRESULT CMGridExcelAutomation::AddSheetAfterActive() {
  CComPtr<IDispatch> active;
  HRESULT hr = CallObject(application_, u"ActiveSheet", DISPATCH_PROPERTYGET, {}, active);
  if (FAILED(hr)) return hr;
  return CallObject(
      sheet_, u"Add", DISPATCH_METHOD,
      {plat::ArgMissing(), plat::ArgObject(active), plat::ArgMissing(), plat::ArgMissing()},
      sheet_);
}

HRESULT CMGridExcelAutomation::SetSheetName(std::u16string_view name) {
  TextArg text(name);
  return Call(sheet_, u"Name", DISPATCH_PROPERTYPUT, {text.v}, nullptr);
}

HRESULT CMGridExcelAutomation::SelectRange(std::u16string_view from, std::u16string_view to) {
  TextArg a(from), b(to);
  return CallObject(sheet_, u"Range", DISPATCH_PROPERTYGET, {a.v, b.v}, range_, &range_id_);
}

HRESULT CMGridExcelAutomation::SelectColumn(int column) {
  std::u16string cell;
  if (!CellName(0, column, &cell)) return E_INVALIDARG;
  return SelectRange(cell, cell);
}

HRESULT CMGridExcelAutomation::SelectRow(int row) {
  std::u16string cell;
  if (!CellName(row - 1, 0, &cell)) return E_INVALIDARG;
  return SelectRange(cell, cell);
}

HRESULT CMGridExcelAutomation::SelectBlock(int row1, int col1, int row2, int col2) {
  std::u16string from, to;
  if (!CellName(row1, col1, &from) || !CellName(row2, col2, &to)) return E_INVALIDARG;
  return SelectRange(from, to);
}

HRESULT CMGridExcelAutomation::SetColumnWidth(LONG width) {
  return Call(range_, u"ColumnWidth", DISPATCH_PROPERTYPUT, {plat::ArgI4(width)}, nullptr,
              &column_width_id_);
}

HRESULT CMGridExcelAutomation::SetRowHeight(LONG height) {
  return Call(range_, u"RowHeight", DISPATCH_PROPERTYPUT, {plat::ArgI4(height)}, nullptr,
              &row_height_id_);
}

HRESULT CMGridExcelAutomation::PasteAt(int row, std::u16string_view document) {
  HRESULT hr = SelectBlock(row, 0, row, 0);
  if (FAILED(hr)) return hr;
  if (!sheet_) return E_POINTER;
  plat::office::PlaceForPaste(document);
  return Call(sheet_, u"Paste", DISPATCH_METHOD, {plat::ArgObject(range_)}, nullptr);
}

HRESULT CMGridExcelAutomation::SetVisible() {
  return Call(application_, u"Visible", DISPATCH_PROPERTYPUT, {plat::ArgI4(1)}, nullptr);
}

HRESULT CMGridExcelAutomation::SaveAs(std::u16string_view path) {
  TextArg file(path);
  return Call(sheet_, u"SaveAs", DISPATCH_METHOD, {file.v}, nullptr);
}

HRESULT CMGridExcelAutomation::Save(std::u16string_view path) {
  if (!FileExists(path) || !workbook_) return SaveAs(path);
  return Call(workbook_, u"Save", DISPATCH_METHOD, {}, nullptr);
}

HRESULT CMGridExcelAutomation::CloseWithoutSaving() {
  if (!workbook_) return S_OK;
  return Call(workbook_, u"Close", DISPATCH_METHOD, {plat::ArgBool(false)}, nullptr);
}

HRESULT CMGridExcelAutomation::Quit() {
  Call(workbooks_, u"Close", DISPATCH_METHOD, {}, nullptr);
  return Call(application_, u"Quit", DISPATCH_METHOD, {}, nullptr);
}
