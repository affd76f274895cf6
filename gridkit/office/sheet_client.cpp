// The shared spreadsheet automation client (sheet_client.h).
#include "gridkit/office/sheet_client.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "gridkit/office/cell_names.h"
#include "platform/com/bstr.h"
#include "platform/com/call_args.h"
#include "platform/com/class_registry.h"
#include "platform/office/sheet_model.h"
#include "platform/sys/files.h"
#include "platform/sys/local_path.h"
#include "platform/sys/utf8.h"

namespace gridkit {

namespace {

using plat::CComPtr;
using plat::CComVariant;
using plat::TextArg;

constexpr char16_t kProgId[] = u"Excel.Application";
// The class a running application's workbook is found by.
constexpr char16_t kSheetProgId[] = u"Excel.Sheet.8";

}  // namespace

CSheetClient::~CSheetClient() {
  range_.Release();
  sheet_.Release();
  workbook_.Release();
  workbooks_.Release();
  application_.Release();
}

void CSheetClient::OnFailure(Stage, HRESULT, const CallNote&) {}

HRESULT CSheetClient::Call(IDispatch* object, std::u16string_view member, WORD kind,
                           std::initializer_list<VARIANT> args, CComVariant* result,
                           const CallNote& note, DISPID* cached) {
  if (!object) return E_FAIL;
  DISPID id = cached ? *cached : DISPID_UNKNOWN;
  if (id == DISPID_UNKNOWN) {
    HRESULT hr = plat::GetDispId(object, member, &id);
    if (FAILED(hr)) {
      OnFailure(Stage::kLookup, hr, note);
      return hr;
    }
    if (cached) *cached = id;
  }
  CComVariant out;
  EXCEPINFO info{};
  HRESULT hr = plat::DispatchCall(object, id, kind,
                                  std::span<const VARIANT>(args.begin(), args.size()), &out, &info);
  if (info.bstrDescription && FAILED(hr)) error_text_ = plat::BstrView(info.bstrDescription);
  plat::ClearExcepInfo(&info);
  if (FAILED(hr)) {
    OnFailure(Stage::kCall, hr, note);
    return hr;
  }
  if (result) *result = std::move(out);
  return hr;
}

HRESULT CSheetClient::CallObject(IDispatch* object, std::u16string_view member, WORD kind,
                                 std::initializer_list<VARIANT> args, CComPtr<IDispatch>* slot,
                                 const CallNote& note, DISPID* cached) {
  CComVariant result;
  HRESULT hr = Call(object, member, kind, args, &result, note, cached);
  if (FAILED(hr)) return hr;
  if (result.vt != VT_DISPATCH || !result.pdispVal) {
    OnFailure(Stage::kNotObject, E_FAIL, note);
    return E_FAIL;
  }
  *slot = result.pdispVal;
  return S_OK;
}

// ---- The application, its workbooks and sheets ----

HRESULT CSheetClient::CreateApplication(CComPtr<IDispatch>* app) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(kProgId, &clsid);
  if (FAILED(hr)) {
    OnFailure(Stage::kCall, hr, {.failure = u"Excel not Installed."});
    return hr;
  }
  app->Release();
  return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&app->p));
}

HRESULT CSheetClient::Open(int type, bool visible) {
  if (type < 0 || type > 2) return S_OK;
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(kProgId, &clsid);
  if (FAILED(hr)) {
    OnFailure(Stage::kCall, hr, {.failure = u"Excel not Installed."});
    return hr;
  }
  workbooks_open_ = true;
  if (type == 2 && plat::files::HeldByOtherProcess(plat::LocalPath(file_name_))) {
    // The workbook is open in a running application: extend it there.
    hr = AttachRunningWorkbook();
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    if (visible && FAILED(hr = SetVisible())) return hr;
    if (FAILED(hr = GetWorksheets())) return hr;
    return AddWorksheet();
  }
  if (FAILED(hr = CreateApplication(std::addressof(application_)))) return hr;
  // No application runs beside this one to attach a new sheet to: a new one, always shown.
  if ((visible || type == 1) && FAILED(hr = SetVisible())) return hr;
  if (FAILED(hr = GetWorkbooks())) return hr;
  if (type != 2) return AddWorkbook();
  if (FAILED(OpenWorkbook())) return AddWorkbook();
  if (FAILED(hr = GetWorksheets())) return hr;
  return AddWorksheet();
}

HRESULT CSheetClient::AttachRunningWorkbook() {
  CLSID sheet_class;
  HRESULT hr = CLSIDFromProgID(kSheetProgId, &sheet_class);
  if (FAILED(hr)) {
    OnFailure(Stage::kCall, hr, {.failure = u"Excel.Sheet Error."});
    return hr;
  }
  // No table of running objects exists here: no running application holds the workbook.
  application_.Release();
  workbooks_.Release();
  workbook_.Release();
  return 1;
}

HRESULT CSheetClient::SetVisible() {
  return Call(application_, u"Visible", DISPATCH_PROPERTYPUT, {plat::ArgI4(1)}, nullptr,
              {u"Visible", u"visible = true"});
}

HRESULT CSheetClient::GetWorkbooks() {
  return CallObject(application_, u"WorkBooks", DISPATCH_PROPERTYGET, {},
                    std::addressof(workbooks_), {u"WorkBooks", u"WorkBooks"});
}

HRESULT CSheetClient::GetWorksheets() {
  return CallObject(application_, u"WorkSheets", DISPATCH_PROPERTYGET, {}, std::addressof(sheet_),
                    {u"WorkSheets", u"WorkBooks"});
}

HRESULT CSheetClient::AddWorkbook() {
  HRESULT hr =
      CallObject(workbooks_, u"Add", DISPATCH_METHOD, {plat::ArgI4(xlWBATWorksheet)},
                 std::addressof(workbook_), {u"WorkBooks.Add", u"WorkBooks.Add(xlWorkSheet)"});
  if (FAILED(hr)) return hr;
  return CallObject(workbook_, u"WorkSheets", DISPATCH_PROPERTYGET, {plat::ArgI4(1)},
                    std::addressof(sheet_), {u"WorkBook.WorkSheets", u"WorkBook.WorkSheets(1))"});
}

HRESULT CSheetClient::OpenWorkbook() {
  TextArg path(file_name_);
  HRESULT hr = CallObject(workbooks_, u"Open", DISPATCH_METHOD, {path.v}, std::addressof(workbook_),
                          {u"Open", u""});
  if (SUCCEEDED(hr)) workbooks_open_ = true;
  return hr;
}

HRESULT CSheetClient::AddWorksheet() {
  return CallObject(sheet_, u"Add", DISPATCH_METHOD, {}, std::addressof(sheet_),
                    {u"WorkSheets", u"WorkBooks.Add(xlWorkSheet)"});
}

HRESULT CSheetClient::GetActiveSheet(CComPtr<IDispatch>* active) {
  return CallObject(application_, u"ActiveSheet", DISPATCH_PROPERTYGET, {}, active,
                    {u"Application.ActiveSheets", u"Application.ActiveSheets"});
}

HRESULT CSheetClient::AddSheetAfter(IDispatch* active) {
  return CallObject(
      sheet_, u"Add", DISPATCH_METHOD,
      {plat::ArgMissing(), plat::ArgObject(active), plat::ArgMissing(), plat::ArgMissing()},
      std::addressof(sheet_), {u"WorkSheets", u"WorkSheets.Add"});
}

HRESULT CSheetClient::AddSheetAfterActive() {
  CComPtr<IDispatch> active;
  HRESULT hr = GetActiveSheet(std::addressof(active));
  if (FAILED(hr)) return hr;
  return AddSheetAfter(active);
}

HRESULT CSheetClient::SetSheetName(std::u16string_view name, bool lookup_only) {
  TextArg text(name);
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr =
      Call(sheet_, u"Name", DISPATCH_PROPERTYPUT, {text.v}, nullptr, {u"Sheet.Name", u""}, &id);
  return lookup_only && id != DISPID_UNKNOWN ? S_OK : hr;
}

// ---- Ranges ----

HRESULT CSheetClient::SelectRange(std::u16string_view cell1, std::u16string_view cell2,
                                  bool merge) {
  TextArg first(cell1), second(cell2);
  HRESULT hr =
      CallObject(sheet_, u"Range", DISPATCH_PROPERTYGET, {first.v, second.v},
                 std::addressof(range_), {u"WorkSheet.Range", u"WorkSheet.Range"}, &range_id_);
  if (FAILED(hr) || !merge) return hr;
  return Call(range_, u"Merge", DISPATCH_METHOD, {plat::ArgI4(1)}, nullptr,
              {u"Range.Merge", u"Range.Merge"}, &merge_id_);
}

HRESULT CSheetClient::SelectBlock(int row1, int col1, int row2, int col2, bool merge) {
  std::u16string a, b;
  if (!CellName(row1, col1, &a, column_limit_) || !CellName(row2, col2, &b, column_limit_)) {
    // Beyond the sheet's last column no range can be named.
    const std::u16string text = u"Column " +
                                plat::utf8::ToUtf16(std::to_string(std::max(col1, col2) + 1)) +
                                u" is beyond the sheet's last column.";
    OnFailure(Stage::kCall, E_INVALIDARG, {.failure = text});
    return E_INVALIDARG;
  }
  return SelectRange(a, b, merge);
}

HRESULT CSheetClient::SetColumnWidth(LONG width) {
  // A failure here is told as a notice brought to the front.
  constexpr UINT kSetForeground = 0x00010000;  // MB_SETFOREGROUND
  return Call(
      range_, u"ColumnWidth", DISPATCH_PROPERTYPUT, {plat::ArgI4(width)}, nullptr,
      {u"Range.ColumnWidth", u"Range.ColumnWidth", {}, false, u"Debug notice", kSetForeground},
      &column_width_id_);
}

HRESULT CSheetClient::SetRowHeight(LONG height) {
  return Call(range_, u"RowHeight", DISPATCH_PROPERTYPUT, {plat::ArgI4(height)}, nullptr,
              {u"Range.RowHeight", u"Range.RowHeight"}, &row_height_id_);
}

HRESULT CSheetClient::PasteAt(int row, std::u16string_view document) {
  HRESULT hr = SelectBlock(row, 0, row, 0);
  if (FAILED(hr)) return hr;
  if (!sheet_) return E_FAIL;
  plat::office::PlaceForPaste(document);
  return Call(sheet_, u"Paste", DISPATCH_METHOD, {plat::ArgObject(range_)}, nullptr,
              {u"Sheet.Paste", u"Sheet.Paste"});
}

// ---- Saving and closing ----

HRESULT CSheetClient::SaveAsOn(IDispatch* target, std::u16string_view path, const VARIANT& format,
                               std::u16string_view write_res_password,
                               std::u16string_view password) {
  TextArg file(path), write_res(write_res_password), open(password);
  const std::u16string failure =
      std::u16string(path) +
      u"\nThis file cannot be saved to this location.\nPlease check to the file ,It is in use or "
      u"make sure to read.\r\n\r\nIDispatch::Invoke(SaveAs) failed with ";
  return Call(target, u"SaveAs", DISPATCH_METHOD,
              {file.v, format, password.empty() ? plat::ArgMissing() : open.v,
               write_res_password.empty() ? plat::ArgMissing() : write_res.v},
              nullptr, {u"SaveAs", u"", failure, true});
}

HRESULT CSheetClient::SaveAs(std::u16string_view path, std::u16string_view write_res_password,
                             std::u16string_view password) {
  return SaveAsOn(sheet_, path, plat::ArgMissing(), write_res_password, password);
}

HRESULT CSheetClient::Save(std::u16string_view path) {
  if (::access(plat::LocalPath(path).c_str(), F_OK) != 0 || !workbook_) return SaveAs(path);
  const std::u16string failure =
      std::u16string(path) +
      u"\n이 위치에 파일을 저장 할 수 없습니다.\n파일이 사용중 이거나 읽기 전용인지 확인 "
      u"하시기 바랍니다.\r\n\r\nIDispatch::Invoke(SaveAs) failed with ";
  return Call(workbook_, u"Save", DISPATCH_METHOD, {}, nullptr, {u"Save", u"", failure, true});
}

HRESULT CSheetClient::CloseWithoutSaving() {
  if (!workbook_) return S_OK;
  return Call(workbook_, u"Close", DISPATCH_METHOD, {plat::ArgBool(false)}, nullptr,
              {u"Close WorkBook", u""});
}

HRESULT CSheetClient::CloseWorkbooks() {
  if (!workbooks_open_ || !workbooks_) return S_OK;
  workbooks_open_ = false;
  Call(workbooks_, u"Close", DISPATCH_METHOD, {}, nullptr,
       {u"Close WorkBooks", u"", u"WorkBooks.Close Invoke Failed"});
  return S_OK;
}

HRESULT CSheetClient::Quit() {
  CloseWorkbooks();
  return Call(application_, u"Quit", DISPATCH_METHOD, {}, nullptr, {u"Quit Excel", u"Quit"});
}

}  // namespace gridkit
