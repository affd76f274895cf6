// The spreadsheet application's automation client of the grid's exports (excel_automation.h).
#include "grid/export/excel_automation.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "common/wide_string.h"
#include "grid/export/grid_export.h"
#include "platform/com/bstr.h"
#include "platform/com/call_args.h"
#include "platform/com/class_registry.h"
#include "platform/sys/process.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"
#include "platform/win/message_queue.h"
#include "support/ascii.h"

namespace gridexport {

namespace {

using gridkit::CallNote;
using plat::CComPtr;
using plat::CComVariant;
using plat::TextArg;

constexpr char16_t kDbfError[] = u"DBF Error";
constexpr char16_t kProgId[] = u"Excel.Application";

std::u16string Hex8(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
  return std::u16string(text, text + 8);
}

}  // namespace

CExcelAutomation::~CExcelAutomation() { page_setup_.Release(); }

void CExcelAutomation::Box(std::u16string_view text, const char16_t* caption, UINT type) {
  // The progress dialog shows completion and closes rather than hide the box.
  if (progress_window_) SendMessageW(progress_window_, ExportProgress, 6, 0);
  const std::u16string copy(text);
  MessageBoxW(nullptr, copy.c_str(), caption, MB_OK | type);
}

void CExcelAutomation::OnFailure(Stage stage, HRESULT hr, const CallNote& note) {
  switch (stage) {
    case Stage::kLookup:
      if (!note.lookup.empty()) {
        Box(u"Get DispID '" + std::u16string(note.lookup) + u"' failed with " + Hex8(hr),
            note.caption);
      }
      break;
    case Stage::kCall:
      if (!note.failure.empty()) {
        Box(std::u16string(note.failure) + (note.failure_with_code ? Hex8(hr) : u""), note.caption,
            note.box_type);
      } else if (!note.call.empty()) {
        Box(u"IDispatch::Invoke(" + std::u16string(note.call) + u") failed with " + Hex8(hr),
            note.caption, note.box_type);
      }
      break;
    case Stage::kNotObject:
      Box(u"Invalid IDispatch::Invoke(" + std::u16string(note.call) + u")", note.caption);
      break;
  }
}

HRESULT CExcelAutomation::Put(IDispatch* object, std::u16string_view member, const VARIANT& value,
                              const CallNote& note, DISPID* cached) {
  return Call(object, member, DISPATCH_PROPERTYPUT, {value}, nullptr, note, cached);
}

HRESULT CExcelAutomation::AddWorksheetAfterActive() {
  CComPtr<IDispatch> active;
  HRESULT hr = GetActiveSheet(std::addressof(active));
  if (FAILED(hr) || FAILED(hr = GetWorksheets())) return hr;
  return AddSheetAfter(active);
}

// ---- Cell styles and values ----

HRESULT CExcelAutomation::PutOnPart(std::u16string_view part, const CallNote& part_note,
                                    DISPID* part_id, std::u16string_view name, const CallNote& note,
                                    DISPID* id, const VARIANT& value) {
  if (!range_) return E_FAIL;
  CComPtr<IDispatch> object;
  HRESULT hr = CallObject(range_, part, DISPATCH_PROPERTYGET, {}, std::addressof(object), part_note,
                          part_id);
  if (FAILED(hr)) return hr;
  return Put(object, name, value, note, id);
}

HRESULT CExcelAutomation::SetBorderLineStyle(LONG style) {
  return PutOnPart(u"Borders", {u"Range.Borders", u"Range.Borders"}, &borders_id_, u"LineStyle",
                   {u"Range.Borders.LineStyle", u"Range.Borders.LineStyle"}, &line_style_id_,
                   plat::ArgI4(style));
}

HRESULT CExcelAutomation::SetHorizontalAlignment(LONG align) {
  return Put(range_, u"HorizontalAlignment", plat::ArgI4(align),
             {u"Range.HorizontalAlignment", u"Range.HorizontalAlignment"},
             &horizontal_alignment_id_);
}

HRESULT CExcelAutomation::SetVerticalAlignment(LONG align) {
  return Put(range_, u"VerticalAlignment", plat::ArgI4(align),
             {u"Range.VerticalAlignment", u"Range.VerticalAlignment"}, &vertical_alignment_id_);
}

HRESULT CExcelAutomation::SetInteriorColor(LONG rgb) {
  return PutOnPart(u"Interior", {u"Range.Interior", u"Range.Interior"}, &interior_id_, u"Color",
                   {u"Range.Interior.Color", u"Range.Interior.Color"}, &color_id_,
                   plat::ArgI4(rgb));
}

HRESULT CExcelAutomation::SetFontColor(LONG rgb) {
  return PutOnPart(u"Font", {u"Range.Font", u"Range.Font"}, &font_id_, u"Color",
                   {u"Range.Font.Color", u"Range.Font.Color"}, &font_color_id_, plat::ArgI4(rgb));
}

HRESULT CExcelAutomation::SetBorderColor(LONG rgb) {
  // The texts of this member name the interior, as the application's users have seen them.
  return PutOnPart(u"Borders", {u"AAAAAAAAA", u"Range.Interior"}, &border_color_borders_id_,
                   u"Color", {u"Range.Interior.Color", u"Range.Interior.Color"}, &color_id_,
                   plat::ArgI4(rgb));
}

HRESULT CExcelAutomation::SetValue(const char16_t* text) {
  if (!text) return S_OK;
  TextArg value(text);
  return Put(range_, u"Value", value.v, {u"Range.Value", u"Range.Value"}, &value_id_);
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
  return Put(range_, u"NumberFormat", value.v, {u"Range.NumberFormat", u"Range.NumberFormat"},
             &number_format_id_);
}

HRESULT CExcelAutomation::SetFont(std::u16string_view face, LONG size, LONG bold, LONG italic,
                                  LONG underline) {
  if (!range_) return E_FAIL;
  CComPtr<IDispatch> font;
  HRESULT hr = CallObject(range_, u"Font", DISPATCH_PROPERTYGET, {}, std::addressof(font),
                          {u"Range.Font", u"Range.Font"}, &font_id_);
  if (FAILED(hr)) return hr;
  TextArg name(face);
  if (FAILED(hr = Put(font, u"Name", name.v, {u"Range.Font.Face", u"Range.Font.Face"}, nullptr)) ||
      FAILED(hr = Put(font, u"Size", plat::ArgI4(size), {u"Range.Font.Size", u"Range.Font.Size"},
                      nullptr)) ||
      FAILED(hr = Put(font, u"Bold", plat::ArgI4(bold), {u"Range.Font.Bold", u"Range.Font.Bold"},
                      nullptr)) ||
      FAILED(hr = Put(font, u"Italic", plat::ArgI4(italic),
                      {u"Range.Font.Italic", u"Range.Font.Italic"}, nullptr))) {
    return hr;
  }
  if (!underline) return S_OK;
  return Put(font, u"Underline", plat::ArgI4(2), {u"Range.Font.Underline", u"Range.Font.Underline"},
             nullptr);
}

HRESULT CExcelAutomation::Select() {
  if (selected_) return S_OK;
  HRESULT hr =
      Call(range_, u"Select", DISPATCH_METHOD, {}, nullptr, {u"Range.Select", u"Range.Select"});
  if (SUCCEEDED(hr)) selected_ = true;
  return hr;
}

// ---- Saving, closing, printing ----

HRESULT CExcelAutomation::SaveAsExcel97(std::u16string_view path,
                                        std::u16string_view write_res_password,
                                        std::u16string_view password) {
  return SaveAsOn(workbook_, path, plat::ArgI4(xlExcel8), write_res_password, password);
}

HRESULT CExcelAutomation::SetSaved(LONG flag) {
  return Put(workbook_, u"Saved", plat::ArgI4(flag), {u"WorkBook.Saved", u"WorkSheet.Saved"},
             nullptr);
}

HRESULT CExcelAutomation::SaveAsDbf(std::u16string_view path, std::u16string_view dbf_type) {
  std::u16string_view format = u"11";
  if (support::EqualNoCaseAscii(dbf_type, u"DBF3")) format = u"8";
  if (support::EqualNoCaseAscii(dbf_type, u"DBF2")) format = u"7";
  TextArg file(path), kind(format);
  return Call(sheet_, u"SaveAs", DISPATCH_METHOD, {file.v, kind.v}, nullptr,
              {.lookup = u"SaveAs", .call = u"SaveAs", .caption = kDbfError});
}

HRESULT CExcelAutomation::CloseForDbf() {
  if (!workbooks_open_ || !workbooks_) return S_OK;
  workbooks_open_ = false;
  Call(application_, u"DisplayAlerts", DISPATCH_PROPERTYPUT, {plat::ArgI4(0)}, nullptr,
       {.lookup = u"DisplayAlerts Excel", .call = u"DisplayAlerts", .caption = kDbfError});
  Call(workbooks_, u"Close", DISPATCH_METHOD, {}, nullptr,
       {u"Close WorkBooks", u"", u"WorkBooks.Close Invoke Failed.", false, kDbfError});
  return S_OK;
}

HRESULT CExcelAutomation::GetPageSetup() {
  return CallObject(
      sheet_, u"PageSetup", DISPATCH_PROPERTYGET, {}, std::addressof(page_setup_),
      {.lookup = u"PageSetup Sheet", .call = u"PageSetup.Sheet", .caption = kDbfError});
}

HRESULT CExcelAutomation::PageSetupPut(std::u16string_view name, std::u16string_view part,
                                       LONG value) {
  return Put(page_setup_, name, plat::ArgI4(value), {part, part}, nullptr);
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
  Call(sheet_, u"PrintOut", DISPATCH_METHOD, {}, nullptr,
       {u"Sheet.PrintOut", u"", u"Sheet.PrintOut Invoke Failed"});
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
    Box(plat::utf8::ToUtf16(why), gridkit::kExcelError);
    return E_FAIL;
  }
  return S_OK;
}

// ---- Versions ----

HRESULT CExcelAutomation::IsExcel97() {
  CComVariant version;
  HRESULT hr = Call(application_, u"Version", DISPATCH_PROPERTYGET, {}, &version,
                    {u"Version Excel", u"Version"});
  if (FAILED(hr)) return hr;
  return version.vt == VT_BSTR && plat::BstrView(version.bstrVal) == u"8.0" ? S_OK : E_FAIL;
}

HRESULT CExcelAutomation::IsExcel12OrLater() {
  CComPtr<IDispatch> instance;
  HRESULT hr = CreateApplication(std::addressof(instance));
  if (FAILED(hr)) return hr;
  CComVariant version;
  hr = Call(instance, u"Version", DISPATCH_PROPERTYGET, {}, &version,
            {u"Version Excel", u"Version"});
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
                gridkit::kExcelError, MB_OK);
  }
  return 0;
}

}  // namespace gridexport
