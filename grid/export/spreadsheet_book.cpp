// The spreadsheet book of the GridToOffice export.
#include "grid/export/spreadsheet_book.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/colour.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/sys/process.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/text/code_page.h"
#include "platform/win/message_queue.h"

namespace gridexport {

using plat::CComVariant;
using plat::office::Book;
using plat::office::BookType;
using plat::office::Format;

namespace {
constexpr char16_t kOfficeError[] = u"Office Error";
constexpr char16_t kOfficeSuite[] = u"com.sun.star.ServiceManager";
constexpr char16_t kExcel[] = u"Excel.Application";
constexpr char16_t kHCell[] = u"HCell.Application";
constexpr char16_t kNexcel[] = u"Nexcel.Application";
// Suffixes AddSheet tries after the name itself.
constexpr int kMaxSheetSuffix = 255;
// The text of the library's error shown to the user.
constexpr size_t kMaxErrorText = 2048;

std::string Utf8(std::u16string_view text) { return plat::text::FromUtf16(text, CP_UTF8); }
std::u16string Wide(std::string_view text) { return plat::text::ToUtf16(text, CP_UTF8); }

const char16_t* ExtensionOf(int type) {
  switch (type) {
    case kTargetXlsx:
      return u"xlsx";
    case kTargetOds:
      return u"ods";
    case kTargetNxl:
      return u"nxl";
    case kTargetCell:
      return u"cell";
    default:
      return u"xls";
  }
}

BookType BookTypeOf(int type) {
  switch (type) {
    case kTargetXlsx:
      return BookType::kXlsx;
    case kTargetOds:
      return BookType::kOds;
    default:
      return BookType::kXls;  // .xls, and the .nxl and .cell types, which read BIFF8
  }
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  return plat::EqualNoCaseAscii(a, b);
}

uint32_t Pack(COLORREF c) { return Book::ColorPack(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The number at the start of a text with "," left out, or false when it has none.
bool ReadNumber(std::u16string_view text, double* value) {
  std::string digits;
  for (char16_t c : text) {
    if (c == u',') continue;
    if (c > 0x7F) break;
    digits.push_back(static_cast<char>(c));
  }
  size_t at = digits.find_first_not_of(" \t");
  if (at == std::string::npos) return false;
  if (digits[at] == '+') ++at;
  const char* end = digits.data() + digits.size();
  auto r = std::from_chars(digits.data() + at, end, *value);
  return r.ec == std::errc() && r.ptr != digits.data() + at;
}

// The key of a style record: every field by value, the two names as texts.
std::u16string KeyOf(const SheetCellStyle& s) {
  std::u16string key;
  for (int32_t v :
       {s.hAlign, s.vAlign, int32_t(s.backColor), int32_t(s.fontColor), s.fontSize, s.bold,
        s.italic, s.underline, s.noWrap, s.topAlign, s.columnType, s.decimals, s.formatVariant}) {
    key.push_back(static_cast<char16_t>(uint32_t(v) & 0xFFFF));
    key.push_back(static_cast<char16_t>(uint32_t(v) >> 16));
  }
  key.push_back(s.fontName ? u'1' : u'0');
  if (s.fontName) key += s.fontName;
  key.push_back(0);
  key.push_back(s.numberFormat ? u'1' : u'0');
  if (s.numberFormat) key += s.numberFormat;
  return key;
}

bool HasWorkbookExtension(std::u16string_view path) {
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos ||
      path.find_first_of(u"/\\", dot) != std::u16string_view::npos)
    return false;
  const std::u16string_view ext = path.substr(dot + 1);
  for (const char16_t* known : {u"xls", u"xlsx", u"ods", u"nxl", u"cell"})
    if (SameNoCase(ext, known)) return true;
  return false;
}

bool AllZero(const SheetCellStyle& s) { return KeyOf(s) == KeyOf(SheetCellStyle()); }
}  // namespace

int TargetTypeOfPath(std::u16string_view path) {
  std::u16string tail(path.substr(path.size() >= 4 ? path.size() - 4 : 0));
  for (char16_t& c : tail)
    if (c >= u'A' && c <= u'Z') c += 0x20;
  if (tail == u"xlsx") return kTargetXlsx;
  if (tail == u".ods") return kTargetOds;
  if (tail == u".nxl") return kTargetNxl;
  if (tail == u"cell") return kTargetCell;
  return kTargetXls;
}

CSpreadsheetBook::CSpreadsheetBook() = default;

CSpreadsheetBook::~CSpreadsheetBook() {
  if (workbooks) workbooks->Release();
  if (application) application->Release();
}

uint32_t CSpreadsheetBook::MaxRows() const {
  return book_ ? book_->MaxRows() : Book::Create(BookTypeOf(targetType))->MaxRows();
}

uint32_t CSpreadsheetBook::MaxColumns() const {
  return book_ ? book_->MaxColumns() : Book::Create(BookTypeOf(targetType))->MaxColumns();
}

void CSpreadsheetBook::SetTarget(std::u16string_view path, int type) {
  targetType = type;
  fileName = path.empty() ? std::u16string(u"Sheet1.") + ExtensionOf(type) : std::u16string(path);
  if (fileName.find_first_of(u"/\\") == std::u16string::npos)
    fileName = Wide(plat::PrivateTempFolder()) + u"/" + fileName;
}

HRESULT CSpreadsheetBook::CreateBook(int mode, std::u16string_view sheetName) {
  book_ = Book::Create(BookTypeOf(targetType));
  if (!book_) return S_OK;
  if (mode == 0) {
    sheet_ = book_->AddSheet(sheetName);
  } else if (mode == 2) {
    // Appending: an existing file is read first, and one that cannot be read is an error
    // and stays as it is; a missing file starts a new book.
    struct stat st {};
    if (::stat(Utf8(fileName).c_str(), &st) == 0 && !book_->Load(Utf8(fileName))) {
      error_ = Wide(book_->ErrorMessage());
      book_.reset();
      return E_FAIL;
    }
    sheet_ = book_->AddSheet(sheetName);
    if (!sheet_ && FAILED(AddSheetWithSuffix(sheetName))) return E_FAIL;
  }
  if (!sheet_) {
    if (mode == 0) error_ = Wide(book_->ErrorMessage());
    return mode == 0 ? E_FAIL : S_OK;
  }
  book_->SetRgbMode(true);
  lineFont = book_->AddFont();
  lineFormat = book_->AddFormat();
  return S_OK;
}

HRESULT CSpreadsheetBook::AddSheetWithSuffix(std::u16string_view name) {
  for (int i = 1; i <= kMaxSheetSuffix; ++i) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, " - %d", i);
    std::u16string candidate(name);
    candidate += Wide(suffix);
    if (plat::office::Sheet* s = book_->AddSheet(candidate)) {
      sheet_ = s;
      return S_OK;
    }
  }
  error_ = Wide(book_->ErrorMessage());
  return E_FAIL;
}

HRESULT CSpreadsheetBook::AddSheet(std::u16string_view name) {
  if (!book_) return S_OK;
  if (plat::office::Sheet* s = book_->AddSheet(name)) {
    sheet_ = s;
    return S_OK;
  }
  return AddSheetWithSuffix(name);
}

bool CSpreadsheetBook::Merge(uint32_t row, uint32_t rowLast, uint32_t col, uint32_t colLast) {
  if (row == rowLast && col == colLast) return true;  // one cell: nothing to merge
  return sheet_->SetMerge(row, rowLast, col, colLast);
}

HRESULT CSpreadsheetBook::WriteTitleLine(std::u16string_view text, uint32_t row, uint32_t rowLast,
                                         uint32_t colLast, double height) {
  if (!sheet_) return E_FAIL;
  bool ok = sheet_->WriteStr(row, 0, text, lineFormat);
  ok = Merge(row, rowLast, 0, colLast) && ok;
  ok = sheet_->SetRow(row, height) && ok;
  lineFont = book_->AddFont();
  lineFormat = book_->AddFormat();
  return ok ? S_OK : E_FAIL;
}

HRESULT CSpreadsheetBook::ApplyLineStyle(std::u16string_view name, std::u16string_view value) {
  if (!lineFormat) return E_FAIL;
  const std::u16string text(value);
  auto colour = [&] {
    const LONG c = ParseColor(reinterpret_cast<LPCWSTR>(text.c_str()), TRUE);
    return Pack(static_cast<COLORREF>(c));
  };
  if (SameNoCase(name, u"line-color")) {
    lineFormat->SetBorder(plat::office::BORDERSTYLE_THIN);
    lineFormat->SetBorderColor(colour());
  } else if (SameNoCase(name, u"line-width")) {
    lineFormat->SetBorder(plat::office::BORDERSTYLE_MEDIUM);
  } else if (SameNoCase(name, u"font-face")) {
    lineFont->SetName(value);
  } else if (SameNoCase(name, u"font-size")) {
    double size = 0;
    ReadNumber(value, &size);
    lineFont->SetSize(static_cast<int>(size));
  } else if (SameNoCase(name, u"font-color")) {
    lineFont->SetColor(colour());
  } else if (SameNoCase(name, u"font-bold")) {
    lineFont->SetBold(true);
  } else if (SameNoCase(name, u"font-italic")) {
    lineFont->SetItalic(true);
  } else if (SameNoCase(name, u"font-underline")) {
    lineFont->SetUnderline(plat::office::UNDERLINE_SINGLE);
  } else if (SameNoCase(name, u"bgcolor")) {
    lineFormat->SetFillPattern(plat::office::FILLPATTERN_SOLID);
    lineFormat->SetPatternForegroundColor(colour());
  } else if (SameNoCase(name, u"align")) {
    lineFormat->SetAlignH(SameNoCase(value, u"center")  ? plat::office::ALIGNH_CENTER
                          : SameNoCase(value, u"right") ? plat::office::ALIGNH_RIGHT
                                                        : plat::office::ALIGNH_LEFT);
  }
  lineFormat->SetAlignV(plat::office::ALIGNV_CENTER);
  lineFormat->SetWrap(true);
  lineFormat->SetFont(lineFont);
  return S_OK;
}

HRESULT CSpreadsheetBook::WriteMergedText(std::u16string_view text, uint32_t row, uint32_t rowLast,
                                          uint32_t col, uint32_t colLast, double width) {
  if (!sheet_) return E_FAIL;
  bool ok = sheet_->WriteStr(row, col, text, CurrentFormat());
  ok = Merge(row, rowLast, col, colLast) && ok;
  ok = sheet_->SetCol(col, col, width) && ok;
  return ok ? S_OK : E_FAIL;
}

Format* CSpreadsheetBook::CurrentFormat() {
  return currentStyle >= 0 && size_t(currentStyle) < cellFormats.size() ? cellFormats[currentStyle]
                                                                        : nullptr;
}

void CSpreadsheetBook::NumberFormat(Format& f, const SheetCellStyle& s) {
  using namespace plat::office;
  const int d = s.decimals;
  auto zeros = [d] { return std::u16string(d > 0 ? size_t(std::min(d, 30)) : 0, u'0'); };
  auto custom = [&](const std::u16string& code) {
    f.SetNumFormat(book_->AddCustomNumFormat(code));
  };
  const std::u16string_view name = s.numberFormat ? s.numberFormat : u"";
  if (s.numberFormat && name == kNumberFormatGeneral) {
    f.SetNumFormat(NUMFORMAT_GENERAL);
  } else if (s.numberFormat && name == kNumberFormatText) {
    f.SetNumFormat(NUMFORMAT_TEXT);
  } else if (s.numberFormat && name == kNumberFormatNumber) {
    if (d < 1) {
      f.SetNumFormat(s.formatVariant == 1 ? NUMFORMAT_NUMBER_SEP : NUMFORMAT_NUMBER);
    } else {
      custom((s.formatVariant == 1 ? u"#,##0." : u"0.") + zeros());
    }
  } else if (s.numberFormat && name == kNumberFormatCurrency) {
    if (s.formatVariant == 0) {
      f.SetNumFormat(NUMFORMAT_NUMBER_SEP);
    } else {
      std::u16string symbol;
      if (s.formatVariant == 1) symbol = u"\"\\\"";  // the backslash the Korean fonts show as won
      if (s.formatVariant == 2) symbol = u"\\$";
      if (s.formatVariant == 3) symbol = u"\"US$\"";
      custom(symbol + (d < 1 ? std::u16string(u"#,##0") : u"#,##0." + zeros()));
    }
  } else if (s.numberFormat && name == kNumberFormatPercent) {
    if (d < 1) {
      f.SetNumFormat(NUMFORMAT_PERCENT);
    } else {
      custom(u"0." + zeros() + u"%");
    }
  } else if (s.numberFormat && name == kNumberFormatDate) {
    if (s.formatVariant == 1) {
      custom(u"yyyy-mm-dd");
    } else {
      f.SetNumFormat(NUMFORMAT_TEXT);
    }
  } else if (s.columnType == 3) {
    f.SetNumFormat(NUMFORMAT_NUMBER_SEP);
  } else if (s.columnType == 5) {
    if (d >= 1) {
      custom(u"#,##0." + zeros());
    } else {
      f.SetNumFormat(NUMFORMAT_NUMBER_SEP);
    }
  }
}

HRESULT CSpreadsheetBook::SelectCellStyle(const SheetCellStyle& style) {
  using namespace plat::office;
  if (!book_) return E_FAIL;
  // The styles chosen last are looked at first: an export repeats a few styles row after row.
  for (const RecentStyle& r : recent_) {
    if (SameStyle(r.style, style)) {
      currentStyle = r.index;
      return S_OK;
    }
  }
  if (AllZero(style)) {
    currentStyle = -1;
    return S_OK;
  }
  const std::u16string key = KeyOf(style);
  if (auto it = styleIndex_.find(key); it != styleIndex_.end()) {
    currentStyle = it->second;
    Remember(style, currentStyle);
    return S_OK;
  }
  // A new style: the cache grows without a bound of its own (the file format keeps one,
  // and identical styles share a format).
  Font* font = book_->AddFont();
  Format* f = book_->AddFormat();
  f->SetAlignH(style.hAlign == 1 ? ALIGNH_LEFT : style.hAlign == 3 ? ALIGNH_RIGHT : ALIGNH_CENTER);
  f->SetAlignV(style.vAlign == 1 || style.topAlign ? ALIGNV_TOP
               : style.vAlign == 3                 ? ALIGNV_BOTTOM
                                                   : ALIGNV_CENTER);
  if (style.backColor) {
    f->SetFillPattern(FILLPATTERN_SOLID);
    f->SetPatternForegroundColor(Pack(style.backColor));
  }
  if (style.fontColor) font->SetColor(Pack(style.fontColor));
  if (style.fontName) font->SetName(style.fontName);
  if (style.fontSize > 0) font->SetSize(style.fontSize);
  if (style.bold) font->SetBold(true);
  if (style.italic) font->SetItalic(true);
  if (style.underline) font->SetUnderline(UNDERLINE_SINGLE);
  if (style.noWrap == 0) f->SetWrap(true);
  NumberFormat(*f, style);
  f->SetBorder(BORDERSTYLE_THIN);
  f->SetFont(font);
  currentStyle = static_cast<int>(cellFormats.size());
  cellFormats.push_back(f);
  styleIndex_.emplace(key, currentStyle);
  ++styleCount;
  Remember(style, currentStyle);
  return S_OK;
}

bool CSpreadsheetBook::SameStyle(const RecentStyle::Record& a, const SheetCellStyle& b) {
  auto same_text = [](const std::u16string& kept, bool had, const char16_t* text) {
    return had ? text != nullptr && kept == text : text == nullptr;
  };
  const SheetCellStyle& s = a.fields;
  return s.hAlign == b.hAlign && s.vAlign == b.vAlign && s.backColor == b.backColor &&
         s.fontColor == b.fontColor && s.fontSize == b.fontSize && s.bold == b.bold &&
         s.italic == b.italic && s.underline == b.underline && s.noWrap == b.noWrap &&
         s.topAlign == b.topAlign && s.columnType == b.columnType && s.decimals == b.decimals &&
         s.formatVariant == b.formatVariant &&
         same_text(a.font_name, s.fontName != nullptr, b.fontName) &&
         same_text(a.number_format, s.numberFormat != nullptr, b.numberFormat);
}

void CSpreadsheetBook::Remember(const SheetCellStyle& style, int index) {
  RecentStyle r;
  r.style.fields = style;
  if (style.fontName) r.style.font_name = style.fontName;
  if (style.numberFormat) r.style.number_format = style.numberFormat;
  r.index = index;
  if (recent_.size() == kRecentStyles) recent_.erase(recent_.begin());
  recent_.push_back(std::move(r));
}

HRESULT CSpreadsheetBook::WriteCell(std::u16string_view text, uint32_t row, uint32_t rowLast,
                                    uint32_t col, int kind, bool merge) {
  if (!sheet_) return E_FAIL;
  double value = 0;
  if ((kind == VT_I4 || kind == VT_R8) && ReadNumber(text, &value)) {
    if (kind == VT_I4) value = static_cast<double>(static_cast<int64_t>(value));
    return WriteNumber(value, row, rowLast, col, merge);
  }
  bool ok = sheet_->WriteStr(row, col, text, CurrentFormat());
  if (merge) ok = Merge(row, rowLast, col, col) && ok;
  return ok ? S_OK : E_FAIL;
}

HRESULT CSpreadsheetBook::WriteNumber(double value, uint32_t row, uint32_t rowLast, uint32_t col,
                                      bool merge) {
  if (!sheet_) return E_FAIL;
  bool ok = sheet_->WriteNum(row, col, value, CurrentFormat());
  if (merge) ok = Merge(row, rowLast, col, col) && ok;
  return ok ? S_OK : E_FAIL;
}

void CSpreadsheetBook::ProgressDone() {
  if (progressWindow) SendMessageW(progressWindow, kExportProgressMessage, kExportStageDone, 0);
}

void CSpreadsheetBook::ErrorBox(std::u16string_view text) {
  ProgressDone();
  const std::u16string shown(text.substr(0, kMaxErrorText));
  MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(shown.c_str()),
              reinterpret_cast<LPCWSTR>(kOfficeError), MB_ICONERROR);
}

HRESULT CSpreadsheetBook::SaveAndOpen(bool saveOnly, int openType) {
  if (!book_) return S_OK;
  const bool saved = book_->Save(Utf8(fileName));
  saved_ = saved;
  if (!saved) {
    error_ = Wide(book_->ErrorMessage());
    ErrorBox(error_);
  } else if (!saveOnly) {
    if (openType == 0) {
      // Only the workbook types this export writes are handed to the desktop's opener: a
      // script-named file of another type is saved but not opened.
      std::string why;
      if (!HasWorkbookExtension(fileName)) {
        ErrorBox(u"Only workbook files (.xls, .xlsx, .ods, .nxl, .cell) are opened: " + fileName);
      } else if (!plat::DesktopOpen(Utf8(fileName), &why)) {
        ErrorBox(Wide(why));
      }
    } else if (openType >= 1 && openType <= 6) {
      OpenInApplication(openType);
    }
  }
  ReleaseBook();
  return S_OK;
}

void CSpreadsheetBook::ReleaseBook() {
  book_.reset();
  sheet_ = nullptr;
  lineFont = nullptr;
  lineFormat = nullptr;
  cellFormats.clear();
  styleIndex_.clear();
  recent_.clear();
  currentStyle = -1;
}

HRESULT CSpreadsheetBook::OpenInApplication(int openType) {
  static const char16_t* const kOrders[6][4] = {
      {kExcel, kHCell, kNexcel, kOfficeSuite}, {kExcel, kOfficeSuite, kHCell, kNexcel},
      {kHCell, kNexcel, kExcel, kOfficeSuite}, {kHCell, kNexcel, kOfficeSuite, kExcel},
      {kOfficeSuite, kExcel, kHCell, kNexcel}, {kOfficeSuite, kHCell, kNexcel, kExcel},
  };
  for (const char16_t* candidate : kOrders[openType - 1]) {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(reinterpret_cast<const OLECHAR*>(candidate), &clsid))) continue;
    if (candidate == kOfficeSuite) {
      if (SUCCEEDED(OpenInOfficeSuite())) return S_OK;
      continue;
    }
    return OpenWithProgId(candidate);
  }
  ErrorBox(u"Office not Installed.");
  return E_FAIL;
}

HRESULT CSpreadsheetBook::OpenWithProgId(const char16_t* progId) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(reinterpret_cast<const OLECHAR*>(progId), &clsid))) return E_FAIL;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&application))))
    return E_FAIL;
  char text[96];
  DISPID id;
  HRESULT hr = plat::GetDispId(application, u"WorkBooks", &id);
  VARIANT result;
  VariantInit(&result);
  if (SUCCEEDED(hr)) hr = plat::DispatchCall(application, id, DISPATCH_PROPERTYGET, {}, &result);
  if (FAILED(hr) || result.vt != VT_DISPATCH || result.pdispVal == nullptr) {
    std::snprintf(text, sizeof text, "Get DispID 'WorkBooks' failed with %08lx",
                  static_cast<unsigned long>(hr));
    VariantClear(&result);
    ErrorBox(Wide(text));
    return E_FAIL;
  }
  workbooks = result.pdispVal;
  workbooks->AddRef();
  VariantClear(&result);
  if (FAILED(hr = plat::GetDispId(workbooks, u"Open", &id))) {
    std::snprintf(text, sizeof text, "Get DispID 'Open' failed with %08lx",
                  static_cast<unsigned long>(hr));
    ErrorBox(Wide(text));
    return E_FAIL;
  }
  CComVariant path(reinterpret_cast<LPCOLESTR>(fileName.c_str()));
  if (FAILED(plat::DispatchCall(workbooks, id, DISPATCH_METHOD, {path}, nullptr))) return E_FAIL;
  if (FAILED(hr = plat::GetDispId(application, u"Visible", &id))) {
    std::snprintf(text, sizeof text, "Get DispID 'Visible' failed with %08lx",
                  static_cast<unsigned long>(hr));
    ErrorBox(Wide(text));
    return E_FAIL;
  }
  if (FAILED(hr = plat::DispatchCall(application, id, DISPATCH_PROPERTYPUT, {CComVariant(1)},
                                     nullptr))) {
    std::snprintf(text, sizeof text, "IDispatch::Invoke(visible = true) failed with %08lx",
                  static_cast<unsigned long>(hr));
    ErrorBox(Wide(text));
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CSpreadsheetBook::InvokeByName(IDispatch* object, const char16_t* name, WORD flags,
                                       std::initializer_list<VARIANT> args, VARIANT* result) {
  char text[160];
  const std::string narrow = Utf8(name);
  DISPID id;
  HRESULT hr = plat::GetDispId(object, name, &id);
  if (FAILED(hr)) {
    std::snprintf(text, sizeof text, "IDispatch::GetIDsOfNames(\"%s\") failed w/err 0x%08lx",
                  narrow.c_str(), static_cast<unsigned long>(hr));
    ErrorBox(Wide(text));
    return E_FAIL;
  }
  hr = plat::DispatchCall(object, id, flags, std::span<const VARIANT>(args.begin(), args.size()),
                          result);
  if (FAILED(hr)) {
    std::snprintf(text, sizeof text, "IDispatch::Invoke(\"%s\"=%08lx) failed w/err 0x%08lx",
                  narrow.c_str(), static_cast<unsigned long>(id), static_cast<unsigned long>(hr));
    ErrorBox(Wide(text));
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CSpreadsheetBook::OpenInOfficeSuite() {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(reinterpret_cast<const OLECHAR*>(kOfficeSuite), &clsid)))
    return E_FAIL;
  IDispatch* manager = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&manager))))
    return E_FAIL;
  if (application) application->Release();
  application = manager;
  CComVariant service(u"com.sun.star.frame.Desktop");
  VARIANT desktop;
  VariantInit(&desktop);
  if (FAILED(InvokeByName(application, u"createInstance", DISPATCH_METHOD, {service}, &desktop)))
    return S_OK;
  if (desktop.vt == VT_DISPATCH && desktop.pdispVal) {
    CComVariant url(reinterpret_cast<LPCOLESTR>(FileUrl(fileName).c_str()));
    CComVariant frame(u"_blank");
    CComVariant flags(0);
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_ARRAY | VT_DISPATCH;
    none.parray = SafeArrayCreateVector(VT_DISPATCH, 0, 0);
    InvokeByName(desktop.pdispVal, u"loadComponentFromURL", DISPATCH_METHOD,
                 {url, frame, flags, none}, nullptr);
    VariantClear(&none);
  }
  VariantClear(&desktop);
  return S_OK;
}

std::u16string CSpreadsheetBook::FileUrl(std::u16string_view path) {
  std::string utf8 = Utf8(path);
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  std::u16string url = u"file://";
  if (utf8.empty() || utf8.front() != '/') url += u'/';
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : utf8) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      url.push_back(c);
    } else {
      url.push_back(u'%');
      url.push_back(static_cast<char16_t>(kHex[c >> 4]));
      url.push_back(static_cast<char16_t>(kHex[c & 15]));
    }
  }
  return url;
}

}  // namespace gridexport
