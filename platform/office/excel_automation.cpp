// The automation objects over workbook files: the application keeps the workbooks it opened,
// the last one opened is the active workbook, and ranges read single cells.
#include "platform/office/excel_automation.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/office/workbook_file.h"

namespace plat::office {

namespace {

std::mutex journal_mutex;
std::vector<std::u16string> journal;
std::atomic<int> live_applications{0};

void Note(std::u16string call) {
  std::lock_guard<std::mutex> lock(journal_mutex);
  journal.push_back(std::move(call));
}

// Largest row and column of a worksheet.
constexpr uint32_t kMaxRow = 1048576;
constexpr uint32_t kMaxColumn = 16384;

// "B7" or "B7:B7": the first cell of the range, 0-based; false for anything else.
bool ParseCellName(std::u16string_view name, uint32_t* row, uint32_t* column) {
  const size_t colon = name.find(u':');
  if (colon != std::u16string_view::npos) name = name.substr(0, colon);
  size_t i = 0;
  uint32_t col = 0;
  while (i < name.size() &&
         ((name[i] >= u'A' && name[i] <= u'Z') || (name[i] >= u'a' && name[i] <= u'z'))) {
    col = col * 26 + ((name[i] | 0x20) - u'a' + 1);
    if (++i > 3 || col > kMaxColumn) return false;
  }
  uint32_t r = 0;
  const size_t digits = i;
  while (i < name.size() && name[i] >= u'0' && name[i] <= u'9') {
    r = r * 10 + (name[i] - u'0');
    if (++i - digits > 7 || r > kMaxRow) return false;
  }
  if (col == 0 || r == 0 || i != name.size() || i == digits) return false;
  *row = r - 1;
  *column = col - 1;
  return true;
}

class ExcelRange : public ComObject<DispatchImpl<ExcelRange>> {
 public:
  ExcelRange(std::shared_ptr<const WorkbookFile> book, int sheet, uint32_t row, uint32_t column)
      : book_(std::move(book)), sheet_(sheet), row_(row), column_(column) {}
  static std::span<const DispMember<ExcelRange>> DispMembers();

  CellData Cell() const { return book_->Cell(sheet_, row_, column_); }

 private:
  std::shared_ptr<const WorkbookFile> book_;
  int sheet_;
  uint32_t row_, column_;
};

HRESULT RangeValue(ExcelRange& self, WORD, DispArgs&, VARIANT* result) {
  Note(u"Range.Value");
  const CellData cell = self.Cell();
  switch (cell.kind) {
    case CellData::Kind::kNumber:
      result->vt = VT_R8;
      result->dblVal = cell.number;
      break;
    case CellData::Kind::kDate:
      result->vt = VT_DATE;
      result->date = cell.number;
      break;
    case CellData::Kind::kBoolean:
      result->vt = VT_BOOL;
      result->boolVal = cell.number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case CellData::Kind::kText:
      result->vt = VT_BSTR;
      result->bstrVal = AllocBstr(cell.text);
      break;
    default:
      break;  // VT_EMPTY
  }
  return S_OK;
}

HRESULT RangeText(ExcelRange& self, WORD, DispArgs&, VARIANT* result) {
  Note(u"Range.Text");
  result->vt = VT_BSTR;
  result->bstrVal = AllocBstr(WorkbookFile::DisplayText(self.Cell()));
  return S_OK;
}

HRESULT RangeFormat(ExcelRange& self, WORD, DispArgs&, VARIANT* result) {
  Note(u"Range.NumberFormat");
  result->vt = VT_BSTR;
  result->bstrVal = AllocBstr(self.Cell().format);
  return S_OK;
}

std::span<const DispMember<ExcelRange>> ExcelRange::DispMembers() {
  static const std::array<DispMember<ExcelRange>, 3> kMembers = {{
      {u"Value", 6, DISPATCH_PROPERTYGET, RangeValue},
      {u"Text", 138, DISPATCH_PROPERTYGET, RangeText},
      {u"NumberFormat", 193, DISPATCH_PROPERTYGET, RangeFormat},
  }};
  return kMembers;
}

class ExcelWorksheet : public ComObject<DispatchImpl<ExcelWorksheet>> {
 public:
  ExcelWorksheet(std::shared_ptr<const WorkbookFile> book, int sheet)
      : book_(std::move(book)), sheet_(sheet) {}
  static std::span<const DispMember<ExcelWorksheet>> DispMembers();

  HRESULT Range(DispArgs& args, VARIANT* result) {
    std::u16string name;
    HRESULT hr = args.GetText(0, &name);
    if (FAILED(hr)) return hr;
    Note(u"Range " + name);
    uint32_t row, column;
    if (!ParseCellName(name, &row, &column)) return args.Raise(E_INVALIDARG, u"No such range");
    auto range = MakeComObject<ExcelRange>(book_, sheet_, row, column);
    result->vt = VT_DISPATCH;
    result->pdispVal = range.Detach();
    return S_OK;
  }

 private:
  std::shared_ptr<const WorkbookFile> book_;
  int sheet_;
};

std::span<const DispMember<ExcelWorksheet>> ExcelWorksheet::DispMembers() {
  static const std::array<DispMember<ExcelWorksheet>, 1> kMembers = {{
      {u"Range", 197, DISPATCH_PROPERTYGET,
       [](ExcelWorksheet& self, WORD, DispArgs& args, VARIANT* result) {
         return self.Range(args, result);
       }},
  }};
  return kMembers;
}

// Worksheets(index) with the 1-based index, or Worksheets(name).
HRESULT SelectWorksheet(const std::shared_ptr<const WorkbookFile>& book, DispArgs& args,
                        VARIANT* result) {
  if (!book) return args.Raise(E_FAIL, u"No workbook is open");
  const VARIANT* which = args.at(0);
  int sheet = -1;
  if (which != nullptr && (which->vt & ~VT_BYREF) == VT_BSTR) {
    std::u16string name;
    HRESULT hr = args.GetText(0, &name);
    if (FAILED(hr)) return hr;
    Note(u"Worksheets " + name);
    sheet = book->FindSheet(name);
  } else {
    LONG index = 0;
    HRESULT hr = args.GetI4(0, &index);
    if (FAILED(hr)) return hr;
    Note(u"Worksheets #" + NumberToText(index));
    if (index >= 1 && index <= book->SheetCount()) sheet = index - 1;
  }
  if (sheet < 0) return args.Raise(DISP_E_BADINDEX, u"Subscript out of range");
  auto worksheet = MakeComObject<ExcelWorksheet>(book, sheet);
  result->vt = VT_DISPATCH;
  result->pdispVal = worksheet.Detach();
  return S_OK;
}

class ExcelWorkbook : public ComObject<DispatchImpl<ExcelWorkbook>> {
 public:
  explicit ExcelWorkbook(std::shared_ptr<const WorkbookFile> book) : book_(std::move(book)) {}
  static std::span<const DispMember<ExcelWorkbook>> DispMembers();
  std::shared_ptr<const WorkbookFile> book_;
};

std::span<const DispMember<ExcelWorkbook>> ExcelWorkbook::DispMembers() {
  static const std::array<DispMember<ExcelWorkbook>, 2> kMembers = {{
      {u"Close", 277, DISPATCH_METHOD,
       [](ExcelWorkbook& self, WORD, DispArgs&, VARIANT*) -> HRESULT {
         // Nothing is ever changed, so there is nothing to save.
         Note(u"Workbook.Close");
         self.book_.reset();
         return S_OK;
       }},
      {u"Worksheets", 494, DISPATCH_PROPERTYGET,
       [](ExcelWorkbook& self, WORD, DispArgs& args, VARIANT* result) {
         return SelectWorksheet(self.book_, args, result);
       }},
  }};
  return kMembers;
}

// What the application and its Workbooks collection share: the active workbook.
struct ApplicationState {
  std::shared_ptr<const WorkbookFile> active;
};

class ExcelWorkbooks : public ComObject<DispatchImpl<ExcelWorkbooks>> {
 public:
  explicit ExcelWorkbooks(std::shared_ptr<ApplicationState> state) : state_(std::move(state)) {}
  static std::span<const DispMember<ExcelWorkbooks>> DispMembers();

  HRESULT Open(DispArgs& args, VARIANT* result) {
    std::u16string path;
    HRESULT hr = args.GetText(0, &path);
    if (FAILED(hr)) return hr;
    Note(u"Workbooks.Open " + path);
    auto book = std::make_shared<WorkbookFile>();
    if (!book->Load(path)) return args.Raise(E_FAIL, u"The workbook cannot be opened: " + path);
    state_->active = book;
    auto workbook = MakeComObject<ExcelWorkbook>(std::move(book));
    result->vt = VT_DISPATCH;
    result->pdispVal = workbook.Detach();
    return S_OK;
  }

 private:
  std::shared_ptr<ApplicationState> state_;
};

std::span<const DispMember<ExcelWorkbooks>> ExcelWorkbooks::DispMembers() {
  static const std::array<DispMember<ExcelWorkbooks>, 1> kMembers = {{
      {u"Open", 682, DISPATCH_METHOD,
       [](ExcelWorkbooks& self, WORD, DispArgs& args, VARIANT* result) {
         return self.Open(args, result);
       }},
  }};
  return kMembers;
}

class ExcelApplication : public ComObject<DispatchImpl<ExcelApplication>> {
 public:
  ExcelApplication() { ++live_applications; }
  ~ExcelApplication() { --live_applications; }
  static std::span<const DispMember<ExcelApplication>> DispMembers();

  std::shared_ptr<ApplicationState> state_ = std::make_shared<ApplicationState>();
  LONG security_ = 1;
  LONG visible_ = 0;
};

std::span<const DispMember<ExcelApplication>> ExcelApplication::DispMembers() {
  using Self = ExcelApplication;
  static const std::array<DispMember<Self>, 5> kMembers = {{
      {u"AutomationSecurity", 1187, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
       [](Self& self, WORD kind, DispArgs& args, VARIANT* result) -> HRESULT {
         if (kind == DISPATCH_PROPERTYGET) {
           result->vt = VT_I4;
           result->lVal = self.security_;
           return S_OK;
         }
         CComVariant value;
         HRESULT hr = args.GetPutValue(VT_I4, &value);
         if (SUCCEEDED(hr)) self.security_ = value.lVal;
         Note(u"AutomationSecurity=" + NumberToText(self.security_));
         return hr;
       }},
      {u"Visible", 558, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
       [](Self& self, WORD kind, DispArgs& args, VARIANT* result) -> HRESULT {
         if (kind == DISPATCH_PROPERTYGET) {
           result->vt = VT_BOOL;
           result->boolVal = self.visible_ ? VARIANT_TRUE : VARIANT_FALSE;
           return S_OK;
         }
         CComVariant value;
         HRESULT hr = args.GetPutValue(VT_I4, &value);
         if (SUCCEEDED(hr)) self.visible_ = value.lVal;
         Note(u"Visible=" + NumberToText(self.visible_));
         return hr;
       }},
      {u"Workbooks", 572, DISPATCH_PROPERTYGET,
       [](Self& self, WORD, DispArgs&, VARIANT* result) -> HRESULT {
         auto workbooks = MakeComObject<ExcelWorkbooks>(self.state_);
         result->vt = VT_DISPATCH;
         result->pdispVal = workbooks.Detach();
         return S_OK;
       }},
      {u"Worksheets", 494, DISPATCH_PROPERTYGET,
       [](Self& self, WORD, DispArgs& args, VARIANT* result) {
         return SelectWorksheet(self.state_->active, args, result);
       }},
      {u"Quit", 302, DISPATCH_METHOD,
       [](Self& self, WORD, DispArgs&, VARIANT*) -> HRESULT {
         Note(u"Application.Quit");
         self.state_->active.reset();
         return S_OK;
       }},
  }};
  return kMembers;
}

}  // namespace

HRESULT RegisterExcelAutomation() {
  ClassInfo info;
  info.clsid = CLSID_ExcelApplication;
  info.progid = std::u16string(kExcelProgId) + u".1";
  info.version_independent_progid = kExcelProgId;
  info.description = u"Spreadsheet application over workbook files";
  info.create = MakeClassFactory<ExcelApplication>();
  return RegisterComClass(std::move(info));
}

HRESULT UnregisterExcelAutomation() { return UnregisterComClass(CLSID_ExcelApplication); }

std::vector<std::u16string> AutomationJournal() {
  std::lock_guard<std::mutex> lock(journal_mutex);
  return journal;
}

void ClearAutomationJournal() {
  std::lock_guard<std::mutex> lock(journal_mutex);
  journal.clear();
}

int LiveApplications() { return live_applications; }

}  // namespace plat::office
