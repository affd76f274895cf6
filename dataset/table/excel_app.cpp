// The spreadsheet connection: starting the application, opening, selecting, reading cells and
// closing, every call through ExcelInvoke.
#include "dataset/table/excel_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/com/apartment.h"
#include "platform/com/variant.h"
#include "platform/text/code_page.h"

namespace {

// Macros in files opened through automation are disabled.
constexpr LONG kSecurityForceDisable = 3;
// Two letters name columns A to ZZ.
constexpr int kLastNamedColumn = 701;

}  // namespace

CExcelApp::CExcelApp() { com_initialised_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK; }

CExcelApp::~CExcelApp() {
  if (com_initialised_) CoUninitialize();
}

void CExcelApp::OnFailure(Stage stage, HRESULT, const gridkit::CallNote&) {
  last_error_ = stage == Stage::kLookup ? kUnknownName : kCallFailed;
}

HRESULT CExcelApp::ExcelInvoke(WORD kind, plat::CComVariant* result, IDispatch* object,
                               std::u16string_view name, const VARIANT* argument) {
  last_error_ = kCallOk;
  if (object == nullptr) {
    last_error_ = kNoObject;
    return E_POINTER;
  }
  if (argument == nullptr) return Call(object, name, kind, {}, result, {});
  return Call(object, name, kind, {*argument}, result, {});
}

int CExcelApp::StartExcel() {
  if (FAILED(CreateApplication(std::addressof(application_)))) return -1;
  plat::CComVariant security;
  ExcelInvoke(DISPATCH_PROPERTYGET, &security, application_, u"AutomationSecurity", nullptr);
  plat::CComVariant force(kSecurityForceDisable);
  ExcelInvoke(DISPATCH_PROPERTYPUT, nullptr, application_, u"AutomationSecurity", &force);
  plat::CComVariant books;
  ExcelInvoke(DISPATCH_PROPERTYGET, &books, application_, u"Workbooks", nullptr);
  if (books.vt == VT_DISPATCH) workbooks_ = books.pdispVal;
  started_ = true;
  return 1;
}

int CExcelApp::Open(std::u16string_view path) {
  open_ = false;
  // The file must exist and be readable before the application is started.
  const int fd = ::open(plat::text::FromUtf16(path, CP_UTF8).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ::close(fd);
  if (!started_ && (StartExcel() < 0 || !started_)) {
    open_ = false;
    return -1;
  }
  plat::CComVariant name(path);
  plat::CComVariant book;
  ExcelInvoke(DISPATCH_METHOD, &book, workbooks_, u"Open", &name);
  workbook_ = book.vt == VT_DISPATCH ? book.pdispVal : nullptr;
  const int open_error = last_error_;
  open_ = true;
  SetVisible(false);
  // What the open gave stays the connection's state, whatever hiding the window gave.
  if (open_error < 0) last_error_ = open_error;
  return 1;
}

int CExcelApp::SetVisible(bool show) {
  if (!open_) return 1;
  if (!started_) return -1;
  plat::CComVariant flag(static_cast<LONG>(show ? 1 : 0));
  ExcelInvoke(DISPATCH_PROPERTYPUT, nullptr, application_, u"Visible", &flag);
  return 1;
}

int CExcelApp::SelectBy(const VARIANT& which) {
  if (!open_) return 1;
  plat::CComVariant sheet;
  if (FAILED(ExcelInvoke(DISPATCH_PROPERTYGET, &sheet, application_, u"Worksheets", &which)))
    return -1;
  sheet_ = sheet.vt == VT_DISPATCH ? sheet.pdispVal : nullptr;
  return 1;
}

int CExcelApp::SelectSheet(int number) {
  plat::CComVariant which(static_cast<LONG>(number));
  return SelectBy(which);
}

int CExcelApp::SelectSheet(std::u16string_view name) {
  plat::CComVariant which(name);
  return SelectBy(which);
}

std::u16string CExcelApp::CellName(int row, int column) {
  return gridkit::ColumnLetters(column) + plat::text::ToUtf16(std::to_string(row), CP_UTF8);
}

bool CExcelApp::GetCell(int row, int column, BSTR* text, BSTR* format) {
  if (!open_) return false;
  // Columns past ZZ have no name here.
  if (column < 0 || column > kLastNamedColumn) return false;
  const std::u16string name = CellName(row, column);
  return GetRangeCell(name.c_str(), text, format);
}

namespace {

// The call's result as text: empty stays empty, anything else through VariantChangeType.
bool ResultText(const VARIANT& value, BSTR* out) {
  if (value.vt == VT_EMPTY) {
    *out = plat::AllocBstr(u"");
    return true;
  }
  plat::CComVariant text;
  if (FAILED(VariantChangeType(&text, &value, VARIANT_NOUSEROVERRIDE, VT_BSTR))) return false;
  *out = text.bstrVal;
  text.vt = VT_EMPTY;  // ownership moves to the caller
  return true;
}

}  // namespace

bool CExcelApp::GetRangeCell(LPCWSTR name, BSTR* text, BSTR* format) {
  if (name == nullptr || text == nullptr || format == nullptr || *text != nullptr) {
    open_ = false;
    return false;
  }
  const std::u16string range_name = std::u16string(name) + u":" + name;
  plat::CComVariant argument{std::u16string_view(range_name)};
  plat::CComVariant range;
  if (FAILED(ExcelInvoke(DISPATCH_PROPERTYGET, &range, sheet_, u"Range", &argument)) ||
      range.vt != VT_DISPATCH) {
    open_ = false;
    return false;
  }
  plat::CComVariant value;
  if (FAILED(ExcelInvoke(DISPATCH_PROPERTYGET, &value, range.pdispVal,
                         value_mode_ ? u"Value" : u"Text", nullptr)) ||
      !ResultText(value, text))
    return false;
  plat::CComVariant number_format;
  if (FAILED(ExcelInvoke(DISPATCH_PROPERTYGET, &number_format, range.pdispVal, u"NumberFormat",
                         nullptr)) ||
      !ResultText(number_format, format)) {
    SysFreeString(*text);
    *text = nullptr;
    return false;
  }
  return true;
}

void CExcelApp::Close() {
  plat::CComVariant no_save(false);
  ExcelInvoke(DISPATCH_METHOD, nullptr, workbook_, u"Close", &no_save);
  ExcelInvoke(DISPATCH_METHOD, nullptr, application_, u"Quit", nullptr);
  sheet_.Release();
  workbook_.Release();
  workbooks_.Release();
  application_.Release();
  started_ = false;
  open_ = false;
}
