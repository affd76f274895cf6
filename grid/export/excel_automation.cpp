// The spreadsheet application's automation client (excel_automation.h).
#include "grid/export/excel_automation.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/wide_string.h"
#include "grid/export/grid_export.h"
#include "platform/com/bstr.h"
#include "platform/com/call_args.h"
#include "platform/com/class_registry.h"
#include "platform/office/sheet_model.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"
#include "platform/win/message_queue.h"
#include "support/ascii.h"

namespace gridexport {

namespace {

using plat::CComPtr;
using plat::CComVariant;
using plat::TextArg;

constexpr char16_t kExcelError[] = u"Excel Error";
constexpr char16_t kDbfError[] = u"DBF Error";
constexpr char16_t kDebugNotice[] = u"Debug notice";
constexpr UINT kSetForeground = 0x00010000;  // MB_SETFOREGROUND
constexpr char16_t kProgId[] = u"Excel.Application";

std::u16string Hex8(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
  return std::u16string(text, text + 8);
}

}  // namespace

// One late-bound call: the member's name and kind, and the parts of the texts its failures
// show (an empty part shows no box).
struct CExcelAutomation::Call {
  const char16_t* name;
  WORD kind;
  std::u16string_view name_part;
  std::u16string_view call_part;
  std::u16string_view fixed_failure = {};  // a call failure's whole text, when it has one
  const char16_t* caption = kExcelError;
  UINT box_type = 0;
};

CExcelAutomation::~CExcelAutomation() {
  range_.Release();
  sheet_.Release();
  workbook_.Release();
  workbooks_.Release();
  application_.Release();
  file_name_.clear();
  page_setup_.Release();
}

bool CExcelAutomation::CellName(int row, int col, std::u16string* out, int max_columns) {
  out->clear();
  if (col < 0 || col >= max_columns || row < 0) return false;
  std::u16string letters;
  for (int c = col + 1; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char16_t>(u'A' + (c - 1) % 26));
  }
  *out = letters + plat::utf8::ToUtf16(std::to_string(static_cast<long long>(row) + 1));
  return true;
}

void CExcelAutomation::Box(std::u16string_view text, const char16_t* caption, UINT type) {
  // The progress dialog shows completion and closes rather than hide the box.
  if (progress_window_) SendMessageW(progress_window_, ExportProgress, 6, 0);
  const std::u16string copy(text);
  MessageBoxW(nullptr, copy.c_str(), caption, MB_OK | type);
}

HRESULT CExcelAutomation::Invoke(IDispatch* object, const Call& call,
                                 std::initializer_list<VARIANT> args, CComVariant* result,
                                 DISPID* cached) {
  if (!object) return E_FAIL;
  DISPID id = cached ? *cached : 0;
  if (id == 0) {
    LPOLESTR name = const_cast<LPOLESTR>(call.name);
    HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
      if (!call.name_part.empty()) {
        Box(u"Get DispID '" + std::u16string(call.name_part) + u"' failed with " + Hex8(hr),
            call.caption);
      }
      return hr;
    }
    if (cached) *cached = id;
  }
  std::vector<VARIANT> reversed(args.begin(), args.end());
  std::reverse(reversed.begin(), reversed.end());
  DISPID put = DISPID_PROPERTYPUT;
  const bool is_put = call.kind == DISPATCH_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), is_put ? &put : nullptr, static_cast<UINT>(reversed.size()),
                    is_put ? 1u : 0u};
  CComVariant out;
  EXCEPINFO info{};
  HRESULT hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, call.kind, &params, &out, &info, nullptr);
  if (info.bstrDescription) {
    if (FAILED(hr)) last_error_ = plat::BstrView(info.bstrDescription);
    SysFreeString(info.bstrDescription);
  }
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  if (FAILED(hr)) {
    if (!call.fixed_failure.empty()) {
      Box(call.fixed_failure, call.caption, call.box_type);
    } else if (!call.call_part.empty()) {
      Box(u"IDispatch::Invoke(" + std::u16string(call.call_part) + u") failed with " + Hex8(hr),
          call.caption, call.box_type);
    }
    return hr;
  }
  if (result) *result = std::move(out);
  return hr;
}

HRESULT CExcelAutomation::InvokeObject(IDispatch* object, const Call& call,
                                       std::initializer_list<VARIANT> args,
                                       CComPtr<IDispatch>* slot, DISPID* cached) {
  CComVariant result;
  HRESULT hr = Invoke(object, call, args, &result, cached);
  if (FAILED(hr)) return hr;
  if (result.vt != VT_DISPATCH || !result.pdispVal) {
    Box(u"Invalid IDispatch::Invoke(" + std::u16string(call.call_part) + u")", call.caption);
    return E_FAIL;
  }
  *slot = result.pdispVal;
  return S_OK;
}

HRESULT CExcelAutomation::Put(IDispatch* object, const Call& call, const VARIANT& value,
                              DISPID* cached) {
  return Invoke(object, call, {value}, nullptr, cached);
}

// ---- The application, its workbooks and sheets ----

HRESULT CExcelAutomation::Open(int type, bool visible) {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(kProgId, &clsid);
  if (FAILED(hr)) {
    Box(u"Excel not Installed.", kExcelError);
    return hr;
  }
  workbooks_open_ = 1;
  auto create = [&]() -> HRESULT {
    return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(&application_.p));
  };
  auto new_workbook = [&](bool show) -> HRESULT {
    HRESULT r = create();
    if (FAILED(r)) return r;
    if (show && FAILED(r = SetVisible())) return r;
    if (FAILED(r = GetWorkbooks())) return r;
    return AddWorkbook();
  };
  switch (type) {
    case 0:
      return new_workbook(visible);
    case 1:
      // No application runs beside this one to attach to: a new one, always shown.
      return new_workbook(true);
    case 2: {
      // The sharing probe: another process that holds the file locked has it open.
      if (plat::files::HeldByOtherProcess(plat::utf8::FromUtf16(file_name_))) {
        hr = FindRunningWorkbook();
        if (FAILED(hr)) return hr;
        if (visible && FAILED(hr = SetVisible())) return hr;
        if (FAILED(hr = GetWorksheets())) return hr;
        hr = AddWorksheet();
        if (FAILED(hr)) Box(u"AddWorkSheet2()", kExcelError);
        return hr;
      }
      if (FAILED(hr = create())) return hr;
      if (visible && FAILED(hr = SetVisible())) return hr;
      if (FAILED(hr = GetWorkbooks())) return hr;
      if (FAILED(OpenWorkbookFile())) return AddWorkbook();
      if (FAILED(hr = GetWorksheets())) return hr;
      return AddWorksheet();
    }
    default:
      return S_OK;
  }
}

HRESULT CExcelAutomation::SetVisible() {
  return Put(application_, {u"Visible", DISPATCH_PROPERTYPUT, u"Visible", u"visible = true"},
             plat::ArgI4(1), nullptr);
}

HRESULT CExcelAutomation::GetWorkbooks() {
  CComVariant result;
  HRESULT hr = Invoke(
      application_, {u"WorkBooks", DISPATCH_PROPERTYGET, u"WorkBooks", u"WorkBooks"}, {}, &result);
  if (SUCCEEDED(hr) && result.vt == VT_DISPATCH) workbooks_ = result.pdispVal;
  return hr;
}

HRESULT CExcelAutomation::GetWorksheets() {
  return InvokeObject(application_,
                      {u"WorkSheets", DISPATCH_PROPERTYGET, u"WorkSheets", u"WorkBooks"}, {},
                      std::addressof(sheet_));
}

HRESULT CExcelAutomation::AddWorkbook() {
  HRESULT hr = InvokeObject(
      workbooks_, {u"Add", DISPATCH_METHOD, u"WorkBooks.Add", u"WorkBooks.Add(xlWorkSheet)"},
      {plat::ArgI4(xlWBATWorksheet)}, std::addressof(workbook_));
  if (FAILED(hr)) return hr;
  return InvokeObject(
      workbook_,
      {u"WorkSheets", DISPATCH_PROPERTYGET, u"WorkBook.WorkSheets", u"WorkBook.WorkSheets(1))"},
      {plat::ArgI4(1)}, std::addressof(sheet_));
}

HRESULT CExcelAutomation::AddWorksheet() {
  return InvokeObject(sheet_,
                      {u"Add", DISPATCH_METHOD, u"WorkSheets", u"WorkBooks.Add(xlWorkSheet)"}, {},
                      std::addressof(sheet_));
}

HRESULT CExcelAutomation::AddWorksheetAfterActive() {
  CComPtr<IDispatch> active;
  HRESULT hr = InvokeObject(application_,
                            {u"ActiveSheet", DISPATCH_PROPERTYGET, u"Application.ActiveSheets",
                             u"Application.ActiveSheets"},
                            {}, std::addressof(active));
  if (FAILED(hr) || FAILED(hr = GetWorksheets())) return hr;
  return InvokeObject(
      sheet_, {u"Add", DISPATCH_METHOD, u"WorkSheets", u"WorkSheets.Add"},
      {plat::ArgMissing(), plat::ArgObject(active), plat::ArgMissing(), plat::ArgMissing()},
      std::addressof(sheet_));
}

HRESULT CExcelAutomation::OpenWorkbookFile() {
  if (!workbooks_) return S_OK;
  TextArg path(file_name_);
  CComVariant result;
  HRESULT hr = Invoke(workbooks_, {u"Open", DISPATCH_METHOD, u"Open", u""}, {path.v}, &result);
  if (FAILED(hr)) return hr;
  if (result.vt == VT_DISPATCH) workbook_ = result.pdispVal;
  workbooks_open_ = 1;
  return S_OK;
}

HRESULT CExcelAutomation::SetSheetName(std::u16string_view name) {
  if (!sheet_) return E_FAIL;
  TextArg text(name);
  DISPID id = 0;
  HRESULT hr =
      Invoke(sheet_, {u"Name", DISPATCH_PROPERTYPUT, u"Sheet.Name", u""}, {text.v}, nullptr, &id);
  // Once the name was found, the put's own outcome does not count.
  return id != 0 ? S_OK : hr;
}

// ---- Ranges ----

HRESULT CExcelAutomation::SelectRange(std::u16string_view cell1, std::u16string_view cell2,
                                      bool merge) {
  TextArg first(cell1), second(cell2);
  HRESULT hr =
      InvokeObject(sheet_, {u"Range", DISPATCH_PROPERTYGET, u"WorkSheet.Range", u"WorkSheet.Range"},
                   {first.v, second.v}, std::addressof(range_), &range_id_);
  if (FAILED(hr) || !merge) return hr;
  return Invoke(range_, {u"Merge", DISPATCH_METHOD, u"Range.Merge", u"Range.Merge"},
                {plat::ArgI4(1)}, nullptr, &merge_id_);
}

HRESULT CExcelAutomation::ColumnRange(int col) { return CellRange(0, col); }

HRESULT CExcelAutomation::CellRange(int row, int col) {
  return BlockRange(row, row, col, col, false);
}

HRESULT CExcelAutomation::BlockRange(int row_from, int row_to, int col_from, int col_to,
                                     bool merge) {
  std::u16string a, b;
  if (!CellName(row_from, col_from, &a, column_limit_) ||
      !CellName(row_to, col_to, &b, column_limit_)) {
    // Beyond the sheet's last column no range can be named.
    Box(u"Column " + plat::utf8::ToUtf16(std::to_string(std::max(col_from, col_to) + 1)) +
            u" is beyond the sheet's last column.",
        kExcelError);
    return E_INVALIDARG;
  }
  return SelectRange(a, b, merge);
}

HRESULT CExcelAutomation::SetColumnWidth(LONG width) {
  return Put(range_,
             {u"ColumnWidth",
              DISPATCH_PROPERTYPUT,
              u"Range.ColumnWidth",
              u"Range.ColumnWidth",
              {},
              kDebugNotice,
              kSetForeground},
             plat::ArgI4(width), &column_width_id_);
}

HRESULT CExcelAutomation::RangePart(std::u16string_view part, std::u16string_view name_part,
                                    std::u16string_view call_part, DISPID* cached,
                                    CComPtr<IDispatch>* out) {
  const std::u16string name(part);
  return InvokeObject(range_, {name.c_str(), DISPATCH_PROPERTYGET, name_part, call_part}, {}, out,
                      cached);
}

HRESULT CExcelAutomation::PutOnPart(std::u16string_view part, std::u16string_view part_name,
                                    std::u16string_view part_call, DISPID* part_id,
                                    std::u16string_view name, std::u16string_view name_part,
                                    std::u16string_view call_part, DISPID* id,
                                    const VARIANT& value) {
  if (!range_) return E_FAIL;
  CComPtr<IDispatch> object;
  HRESULT hr = RangePart(part, part_name, part_call, part_id, std::addressof(object));
  if (FAILED(hr)) return hr;
  const std::u16string member(name);
  return Put(object, {member.c_str(), DISPATCH_PROPERTYPUT, name_part, call_part}, value, id);
}

HRESULT CExcelAutomation::SetBorderLineStyle(LONG style) {
  return PutOnPart(u"Borders", u"Range.Borders", u"Range.Borders", &borders_id_, u"LineStyle",
                   u"Range.Borders.LineStyle", u"Range.Borders.LineStyle", &line_style_id_,
                   plat::ArgI4(style));
}

HRESULT CExcelAutomation::SetHorizontalAlignment(LONG align) {
  return Put(range_,
             {u"HorizontalAlignment", DISPATCH_PROPERTYPUT, u"Range.HorizontalAlignment",
              u"Range.HorizontalAlignment"},
             plat::ArgI4(align), &horizontal_alignment_id_);
}

HRESULT CExcelAutomation::SetVerticalAlignment(LONG align) {
  return Put(range_,
             {u"VerticalAlignment", DISPATCH_PROPERTYPUT, u"Range.VerticalAlignment",
              u"Range.VerticalAlignment"},
             plat::ArgI4(align), &vertical_alignment_id_);
}

HRESULT CExcelAutomation::SetInteriorColor(LONG rgb) {
  return PutOnPart(u"Interior", u"Range.Interior", u"Range.Interior", &interior_id_, u"Color",
                   u"Range.Interior.Color", u"Range.Interior.Color", &color_id_, plat::ArgI4(rgb));
}

HRESULT CExcelAutomation::SetFontColor(LONG rgb) {
  return PutOnPart(u"Font", u"Range.Font", u"Range.Font", &font_id_, u"Color", u"Range.Font.Color",
                   u"Range.Font.Color", &font_color_id_, plat::ArgI4(rgb));
}

HRESULT CExcelAutomation::SetBorderColor(LONG rgb) {
  // The texts of this member name the interior, as the application's users have seen them.
  return PutOnPart(u"Borders", u"AAAAAAAAA", u"Range.Interior", &border_color_borders_id_, u"Color",
                   u"Range.Interior.Color", u"Range.Interior.Color", &color_id_, plat::ArgI4(rgb));
}

HRESULT CExcelAutomation::SetValue(const char16_t* text) {
  if (!text) return S_OK;
  TextArg value(text);
  return Put(range_, {u"Value", DISPATCH_PROPERTYPUT, u"Range.Value", u"Range.Value"}, value.v,
             &value_id_);
}

HRESULT CExcelAutomation::SetNumberFormatDecimals(int decimals) {
  std::u16string format = u"#,##0";
  if (decimals > 0) {
    format += u'.';
    format.append(static_cast<size_t>(std::min(decimals, 30)), u'0');
  }
  return SetNumberFormat(format);
}

HRESULT CExcelAutomation::SetNumberFormat(std::u16string_view format) {
  TextArg value(format);
  return Put(range_,
             {u"NumberFormat", DISPATCH_PROPERTYPUT, u"Range.NumberFormat", u"Range.NumberFormat"},
             value.v, &number_format_id_);
}

HRESULT CExcelAutomation::SetFont(std::u16string_view face, LONG size, LONG bold, LONG italic,
                                  LONG underline) {
  if (!range_) return E_FAIL;
  CComPtr<IDispatch> font;
  HRESULT hr = RangePart(u"Font", u"Range.Font", u"Range.Font", &font_id_, std::addressof(font));
  if (FAILED(hr)) return hr;
  TextArg name(face);
  if (FAILED(hr = Put(font, {u"Name", DISPATCH_PROPERTYPUT, u"Range.Font.Face", u"Range.Font.Face"},
                      name.v, nullptr))) {
    return hr;
  }
  if (FAILED(hr = Put(font, {u"Size", DISPATCH_PROPERTYPUT, u"Range.Font.Size", u"Range.Font.Size"},
                      plat::ArgI4(size), nullptr))) {
    return hr;
  }
  if (FAILED(hr = Put(font, {u"Bold", DISPATCH_PROPERTYPUT, u"Range.Font.Bold", u"Range.Font.Bold"},
                      plat::ArgI4(bold), nullptr))) {
    return hr;
  }
  if (FAILED(hr = Put(font,
                      {u"Italic", DISPATCH_PROPERTYPUT, u"Range.Font.Italic", u"Range.Font.Italic"},
                      plat::ArgI4(italic), nullptr))) {
    return hr;
  }
  if (!underline) return S_OK;
  return Put(font,
             {u"Underline", DISPATCH_PROPERTYPUT, u"Range.Font.Underline", u"Range.Font.Underline"},
             plat::ArgI4(2), nullptr);
}

HRESULT CExcelAutomation::Select() {
  if (selected_) return S_OK;
  HRESULT hr =
      Invoke(range_, {u"Select", DISPATCH_METHOD, u"Range.Select", u"Range.Select"}, {}, nullptr);
  if (SUCCEEDED(hr)) selected_ = 1;
  return hr;
}

HRESULT CExcelAutomation::PasteAt(int row, std::u16string_view document) {
  HRESULT hr = BlockRange(row, row, 0, 0, false);
  if (FAILED(hr)) return hr;
  if (!sheet_) return E_FAIL;
  plat::office::PlaceForPaste(std::u16string(document));
  return Invoke(sheet_, {u"Paste", DISPATCH_METHOD, u"Sheet.Paste", u"Sheet.Paste"},
                {plat::ArgObject(range_)}, nullptr);
}

// ---- Saving, closing, printing ----

HRESULT CExcelAutomation::SaveAsCall(IDispatch* target, std::u16string_view path,
                                     const VARIANT& format, std::u16string_view write_res_password,
                                     std::u16string_view password) {
  TextArg file(path), write_res(write_res_password), open(password);
  const std::u16string failure =
      std::u16string(path) +
      u"\nThis file cannot be saved to this location.\nPlease check to the file ,It is in use or "
      u"make sure to read.\r\n\r\nIDispatch::Invoke(SaveAs) failed with ";
  CComVariant result;
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(u"SaveAs");
  if (!target) return E_FAIL;
  HRESULT hr = target->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) {
    Box(u"Get DispID 'SaveAs' failed with " + Hex8(hr), kExcelError);
    return hr;
  }
  hr = Invoke(target, {u"SaveAs", DISPATCH_METHOD, u"SaveAs", u""},
              {file.v, format, password.empty() ? plat::ArgMissing() : open.v,
               write_res_password.empty() ? plat::ArgMissing() : write_res.v},
              nullptr, &id);
  if (FAILED(hr)) Box(failure + Hex8(hr), kExcelError);
  return hr;
}

HRESULT CExcelAutomation::SaveAs(std::u16string_view path, std::u16string_view write_res_password,
                                 std::u16string_view password) {
  return SaveAsCall(sheet_, path, plat::ArgMissing(), write_res_password, password);
}

HRESULT CExcelAutomation::SaveAsExcel97(std::u16string_view path,
                                        std::u16string_view write_res_password,
                                        std::u16string_view password) {
  return SaveAsCall(workbook_, path, plat::ArgI4(xlExcel8), write_res_password, password);
}

HRESULT CExcelAutomation::Save(std::u16string_view path) {
  const std::string file = plat::utf8::FromUtf16(path);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SaveAs(path, {}, {});
  ::close(fd);
  TextArg arg(path);
  CComVariant result;
  HRESULT hr = Invoke(workbook_, {u"Save", DISPATCH_METHOD, u"Save", u""}, {}, nullptr);
  if (FAILED(hr) && workbook_) {
    Box(std::u16string(path) +
            u"\n이 위치에 파일을 저장 할 수 없습니다.\n파일이 사용중 이거나 읽기 전용인지 확인 "
            u"하시기 바랍니다.\r\n\r\nIDispatch::Invoke(SaveAs) failed with " +
            Hex8(hr),
        kExcelError);
  }
  return hr;
}

HRESULT CExcelAutomation::SetSaved(LONG flag) {
  return Put(workbook_, {u"Saved", DISPATCH_PROPERTYPUT, u"WorkBook.Saved", u"WorkSheet.Saved"},
             plat::ArgI4(flag), nullptr);
}

HRESULT CExcelAutomation::CloseWorkbooks() {
  if (workbooks_open_ != 1 || !workbooks_) return S_OK;
  workbooks_open_ = 0;
  Invoke(workbooks_,
         {u"Close", DISPATCH_METHOD, u"Close WorkBooks", u"", u"WorkBooks.Close Invoke Failed"}, {},
         nullptr);
  return S_OK;
}

HRESULT CExcelAutomation::Quit() {
  CloseWorkbooks();
  return Invoke(application_, {u"Quit", DISPATCH_METHOD, u"Quit Excel", u"Quit"}, {}, nullptr);
}

HRESULT CExcelAutomation::SaveAsDbf(std::u16string_view path, std::u16string_view dbf_type) {
  std::u16string_view format = u"11";
  if (support::EqualNoCaseAscii(dbf_type, u"DBF3")) format = u"8";
  if (support::EqualNoCaseAscii(dbf_type, u"DBF2")) format = u"7";
  TextArg file(path), kind(format);
  return Invoke(sheet_, {u"SaveAs", DISPATCH_METHOD, u"SaveAs", u"SaveAs", {}, kDbfError},
                {file.v, kind.v}, nullptr);
}

HRESULT CExcelAutomation::CloseForDbf() {
  if (workbooks_open_ != 1 || !workbooks_) return S_OK;
  workbooks_open_ = 0;
  VARIANT off;
  VariantInit(&off);
  off.vt = VT_I4;
  off.lVal = 0;
  Invoke(application_,
         {u"DisplayAlerts",
          DISPATCH_PROPERTYPUT,
          u"DisplayAlerts Excel",
          u"DisplayAlerts",
          {},
          kDbfError},
         {off}, nullptr);
  Invoke(workbooks_,
         {u"Close", DISPATCH_METHOD, u"Close WorkBooks", u"", u"WorkBooks.Close Invoke Failed.",
          kDbfError},
         {}, nullptr);
  return S_OK;
}

HRESULT CExcelAutomation::GetPageSetup() {
  return InvokeObject(
      sheet_,
      {u"PageSetup", DISPATCH_PROPERTYGET, u"PageSetup Sheet", u"PageSetup.Sheet", {}, kDbfError},
      {}, std::addressof(page_setup_));
}

HRESULT CExcelAutomation::PageSetupPut(std::u16string_view name, std::u16string_view part,
                                       LONG value) {
  const std::u16string member(name);
  return Put(page_setup_, {member.c_str(), DISPATCH_PROPERTYPUT, part, part}, plat::ArgI4(value),
             nullptr);
}

HRESULT CExcelAutomation::SetTopMargin(LONG v) {
  return PageSetupPut(u"TopMargin", u"Sheet.PageSetup.TopMargin", v);
}
HRESULT CExcelAutomation::SetRightMargin(LONG v) {
  return PageSetupPut(u"RightMargin", u"Sheet.PageSetup.RightMargin", v);
}
HRESULT CExcelAutomation::SetBottomMargin(LONG v) {
  return PageSetupPut(u"BottomMargin", u"Sheet.PageSetup.BottomMargin", v);
}
HRESULT CExcelAutomation::SetLeftMargin(LONG v) {
  return PageSetupPut(u"LeftMargin", u"Sheet.PageSetup.LeftMargin", v);
}
HRESULT CExcelAutomation::SetOrientation(LONG v) {
  return PageSetupPut(u"Orientation", u"Sheet.PageSetup.Orientation", v);
}

HRESULT CExcelAutomation::PrintOut() {
  Invoke(sheet_,
         {u"PrintOut", DISPATCH_METHOD, u"Sheet.PrintOut", u"", u"Sheet.PrintOut Invoke Failed"},
         {}, nullptr);
  return S_OK;
}

HRESULT CExcelAutomation::ShowSavedWorkbook(std::u16string_view path) {
  std::u16string file(path);
  if (file.empty()) {
    static std::atomic<unsigned> serial{0};
    char name[64];
    std::snprintf(name, sizeof name, "/Excel-%d-%u.", static_cast<int>(::getpid()), ++serial);
    file = plat::utf8::ToUtf16(plat::PrivateTempFolder() + name) +
           (IsExcel12OrLater() == S_OK ? u"xlsx" : u"xls");
    const HRESULT hr = SaveAs(file, {}, {});
    if (FAILED(hr)) return hr;
  }
  std::string why;
  if (!plat::DesktopOpen(plat::utf8::FromUtf16(file), &why)) {
    Box(plat::utf8::ToUtf16(why), kExcelError);
    return E_FAIL;
  }
  return S_OK;
}

// ---- Versions ----

HRESULT CExcelAutomation::IsExcel97() {
  CComVariant version;
  HRESULT hr = Invoke(
      application_, {u"Version", DISPATCH_PROPERTYGET, u"Version Excel", u"Version"}, {}, &version);
  if (FAILED(hr)) return hr;
  return version.vt == VT_BSTR && plat::BstrView(version.bstrVal) == u"8.0" ? S_OK : E_FAIL;
}

HRESULT CExcelAutomation::IsExcel12OrLater() {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(kProgId, &clsid);
  if (FAILED(hr)) {
    Box(u"Excel not Installed.", kExcelError);
    return hr;
  }
  CComPtr<IDispatch> instance;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(&instance.p));
  if (FAILED(hr)) return hr;
  CComVariant version;
  hr = Invoke(instance, {u"Version", DISPATCH_PROPERTYGET, u"Version Excel", u"Version"}, {},
              &version);
  instance.Release();
  if (FAILED(hr)) return hr;
  if (version.vt != VT_BSTR) return E_FAIL;
  const std::u16string text(plat::BstrView(version.bstrVal));
  return LeadingNumberW(text.c_str()) >= 12 ? S_OK : E_FAIL;
}

int CExcelAutomation::IsExcelInstalled(bool show_message) {
  CLSID clsid;
  if (SUCCEEDED(CLSIDFromProgID(kProgId, &clsid))) return 1;
  if (show_message) {
    MessageBoxW(nullptr, u"The Excel is not installed. After install the Excel, please use it.",
                kExcelError, MB_OK);
  }
  return 0;
}

HRESULT CExcelAutomation::FindRunningWorkbook() {
  CLSID sheet_class;
  HRESULT hr = CLSIDFromProgID(u"Excel.Sheet.8", &sheet_class);
  if (FAILED(hr)) {
    Box(u"Excel.Sheet Error.", kExcelError);
    return hr;
  }
  // No table of running objects exists here: no running instance holds the file.
  return 1;
}

}  // namespace gridexport
