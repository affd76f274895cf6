// The automation objects over workbook files: the application keeps the workbooks it opened,
// the last one opened is the active workbook, and ranges read single cells. Workbooks the
// client adds (or sheets it adds to an opened one) are sheet models: values, formats and
// styles put by call and pasted Excel-HTML documents go into them, and SaveAs or Save writes
// them through the book writers.
#include "platform/office/excel_automation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/office/dbf_file.h"
#include "platform/office/sheet_model.h"
#include "platform/office/workbook_file.h"
#include "platform/sys/files.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"

namespace plat::office {

namespace {

std::mutex journal_mutex;
std::vector<std::u16string> journal;
std::atomic<int> live_applications{0};

std::atomic<size_t> call_count{0};

// Counts every call; the call texts are kept only under the test runner, so a long-running
// process exporting again and again does not gather them without end.
void Note(std::u16string call) {
  call_count.fetch_add(1, std::memory_order_relaxed);
  static const bool keep_texts = plat::settings::Testing();
  if (!keep_texts) return;
  std::lock_guard<std::mutex> lock(journal_mutex);
  journal.push_back(std::move(call));
}

// Largest row and column of a worksheet.
constexpr uint32_t kMaxRow = 1048576;
constexpr uint32_t kMaxColumn = 16384;

}  // namespace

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

namespace {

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

// ---- The write side: workbooks the client builds, kept as sheet models ----

std::mutex models_mutex;
// Every workbook while something holds it; under the test runner each one is also held
// after its application has gone, for the tests to read.
std::vector<std::weak_ptr<WorkbookModel>> models;
std::vector<std::shared_ptr<WorkbookModel>> kept_models;
std::u16string paste_buffer;
bool paste_pending = false;
std::u16string version_setting;

std::u16string Text(const VARIANT& v) {
  CComVariant copy;
  if (FAILED(VariantChangeType(&copy, const_cast<VARIANT*>(&v), 0, VT_BSTR))) return {};
  return std::u16string(BstrView(copy.bstrVal));
}

// The put value of a property as text; E_INVALIDARG without one.
HRESULT PutText(DispArgs& args, std::u16string* out) {
  const VARIANT* v = args.PutValue();
  if (!v) return E_INVALIDARG;
  CComVariant value;
  HRESULT hr = VariantCopyInd(&value, v);
  if (FAILED(hr)) return hr;
  *out = Text(value);
  return S_OK;
}

HRESULT ReturnObject(IDispatch* object, VARIANT* result) {
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
  return S_OK;
}

double NumberOf(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) ascii += c < 0x80 ? static_cast<char>(c) : '?';
  return std::strtod(ascii.c_str(), nullptr);
}

std::u16string CellRef(uint32_t row, uint32_t col) {
  std::u16string letters;
  for (uint32_t c = col + 1; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char16_t>(u'A' + (c - 1) % 26));
  }
  return letters + NumberToText(row + 1);
}

std::u16string RangeName(const SheetRange& r) {
  return CellRef(r.row1, r.col1) + u":" + CellRef(r.row2, r.col2);
}

// Blocks up to this many cells get a cell for each of their cells when a value or a style is
// put on them; a larger block changes only the cells it already has.
constexpr uint64_t kMaxFilledCells = 65536;

template <typename Change>
void ForCells(SheetModel& sheet, const SheetRange& r, Change&& change) {
  const uint64_t area = uint64_t(r.row2 - r.row1 + 1) * (r.col2 - r.col1 + 1);
  if (area <= kMaxFilledCells) {
    for (uint32_t row = r.row1; row <= r.row2; ++row)
      for (uint32_t col = r.col1; col <= r.col2; ++col) change(sheet.cells[{row, col}]);
    return;
  }
  for (auto it = sheet.cells.lower_bound({r.row1, 0});
       it != sheet.cells.end() && it->first.first <= r.row2; ++it) {
    if (it->first.second >= r.col1 && it->first.second <= r.col2) change(it->second);
  }
}

template <typename Change>
void Restyle(SheetModel& sheet, const SheetRange& r, Change&& change) {
  ForCells(sheet, r, [&](SheetCell& cell) {
    CellStyle style = sheet.styles[cell.style];
    change(style);
    cell.style = sheet.StyleOf(style);
  });
}

bool Truthy(std::u16string_view value) {
  return value == u"True" || value == u"true" || NumberOf(value) != 0;
}

// The application's colours are 0xBBGGRR.
uint32_t RgbOf(std::u16string_view value) {
  const auto bgr = static_cast<uint32_t>(static_cast<int64_t>(NumberOf(value)));
  return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

// A property put on a range's font, fill, borders or the range itself changes its cells' style.
void ApplyRangeProperty(SheetModel& sheet, const SheetRange& r, std::u16string_view name,
                        std::u16string_view value) {
  const double number = NumberOf(value);
  if (name == u"Font.Name") {
    Restyle(sheet, r, [&](CellStyle& s) { s.font_name = value; });
  } else if (name == u"Font.Size") {
    if (number > 0 && number < 410) Restyle(sheet, r, [&](CellStyle& s) { s.font_size = number; });
  } else if (name == u"Font.Bold") {
    Restyle(sheet, r, [&](CellStyle& s) { s.bold = Truthy(value); });
  } else if (name == u"Font.Italic") {
    Restyle(sheet, r, [&](CellStyle& s) { s.italic = Truthy(value); });
  } else if (name == u"Font.Underline") {  // xlUnderlineStyleNone is -4142
    Restyle(sheet, r, [&](CellStyle& s) { s.underline = Truthy(value) && number != -4142; });
  } else if (name == u"Font.Color") {
    Restyle(sheet, r, [&](CellStyle& s) { s.font_color = RgbOf(value); });
  } else if (name == u"Interior.Color") {
    Restyle(sheet, r, [&](CellStyle& s) { s.fill_color = RgbOf(value); });
  } else if (name == u"Borders.Color") {
    Restyle(sheet, r, [&](CellStyle& s) { s.border_color = RgbOf(value); });
  } else if (name == u"Borders.LineStyle") {  // xlLineStyleNone is -4142
    Restyle(sheet, r, [&](CellStyle& s) {
      s.border = number == -4142 || number == 0 ? 0 : std::max(s.border, 1);
    });
  } else if (name == u"HorizontalAlignment") {
    const int align = number == -4131 ? 1 : number == -4108 || number == 7 ? 2 : number == -4152 ? 3 : 0;
    Restyle(sheet, r, [&](CellStyle& s) { s.align_h = align; });
  } else if (name == u"VerticalAlignment") {
    const int align = number == -4160 ? 0 : number == -4108 ? 1 : 2;
    Restyle(sheet, r, [&](CellStyle& s) { s.align_v = align; });
  }
}

// Fonts, fills and borders of a range: each put is kept as "<Kind>.<Name>".
class ModelRangePart : public ComObject<DispatchImpl<ModelRangePart>> {
 public:
  ModelRangePart(std::shared_ptr<SheetModel> sheet, SheetRange range, std::u16string kind)
      : sheet_(std::move(sheet)), range_(range), kind_(std::move(kind)) {}
  static std::span<const DispMember<ModelRangePart>> DispMembers();

  HRESULT Put(std::u16string_view name, DispArgs& args) {
    std::u16string value;
    HRESULT hr = PutText(args, &value);
    if (FAILED(hr)) return hr;
    const std::u16string key = kind_ + u"." + std::u16string(name);
    Note(key + u"=" + value);
    std::lock_guard<std::mutex> lock(models_mutex);
    sheet_->properties.push_back({range_, key, value});
    ApplyRangeProperty(*sheet_, range_, key, value);
    return S_OK;
  }

 private:
  std::shared_ptr<SheetModel> sheet_;
  SheetRange range_;
  std::u16string kind_;
};

template <int kIndex>
HRESULT PartPut(ModelRangePart& self, WORD, DispArgs& args, VARIANT*) {
  static constexpr std::u16string_view kNames[] = {u"Name",      u"Size",  u"Bold",     u"Italic",
                                                   u"Underline", u"Color", u"LineStyle"};
  return self.Put(kNames[kIndex], args);
}

std::span<const DispMember<ModelRangePart>> ModelRangePart::DispMembers() {
  static const std::array<DispMember<ModelRangePart>, 7> kMembers = {{
      {u"Name", 110, DISPATCH_PROPERTYPUT, PartPut<0>},
      {u"Size", 104, DISPATCH_PROPERTYPUT, PartPut<1>},
      {u"Bold", 96, DISPATCH_PROPERTYPUT, PartPut<2>},
      {u"Italic", 101, DISPATCH_PROPERTYPUT, PartPut<3>},
      {u"Underline", 106, DISPATCH_PROPERTYPUT, PartPut<4>},
      {u"Color", 99, DISPATCH_PROPERTYPUT, PartPut<5>},
      {u"LineStyle", 119, DISPATCH_PROPERTYPUT, PartPut<6>},
  }};
  return kMembers;
}

class ModelRange : public ComObject<DispatchImpl<ModelRange>> {
 public:
  ModelRange(std::shared_ptr<SheetModel> sheet, SheetRange range)
      : sheet_(std::move(sheet)), range_(range) {}
  static std::span<const DispMember<ModelRange>> DispMembers();

  uint32_t FirstRow() const { return range_.row1; }
  uint32_t FirstColumn() const { return range_.col1; }
  HRESULT Merge() {
    Note(u"Range.Merge " + RangeName(range_));
    std::lock_guard<std::mutex> lock(models_mutex);
    if (range_.row2 > range_.row1 || range_.col2 > range_.col1) sheet_->AddMerge(range_);
    return S_OK;
  }
  HRESULT Property(std::u16string_view name, DispArgs& args) {
    std::u16string value;
    HRESULT hr = PutText(args, &value);
    if (FAILED(hr)) return hr;
    Note(u"Range." + std::u16string(name) + u"=" + value);
    VARTYPE type = VT_EMPTY;
    if (const VARIANT* v = args.PutValue()) {
      type = v->vt & VT_BYREF ? static_cast<VARTYPE>(v->vt & ~VT_BYREF) : v->vt;
    }
    std::lock_guard<std::mutex> lock(models_mutex);
    SheetModel& sheet = *sheet_;
    const SheetRange r = range_;
    if (name == u"ColumnWidth") {
      // Widths of 0 to 255 characters and heights of 0 to 409 points: a wider column or a
      // taller row gets the most there is rather than failing the export.
      double width = NumberOf(value);
      if (!(width >= 0)) return args.Raise(E_INVALIDARG, u"No such column width");
      width = std::min(width, 255.0);
      for (uint32_t c = r.col1; c <= r.col2; ++c) sheet.column_widths[c] = width;
    } else if (name == u"RowHeight") {
      double height = NumberOf(value);
      if (!(height >= 0)) return args.Raise(E_INVALIDARG, u"No such row height");
      height = std::min(height, 409.0);
      for (uint32_t row = r.row1; row <= r.row2 && row - r.row1 < kMaxFilledCells; ++row) {
        sheet.row_heights[row] = height;
      }
    } else if (name == u"Value") {
      CellKind kind = CellKind::kEntered;
      std::u16string text = value;
      if (type == VT_I2 || type == VT_I4 || type == VT_R4 || type == VT_R8 || type == VT_CY ||
          type == VT_DATE || type == VT_DECIMAL || type == VT_I1 || type == VT_UI1 ||
          type == VT_UI2 || type == VT_UI4 || type == VT_I8 || type == VT_UI8 || type == VT_INT ||
          type == VT_UINT) {
        kind = CellKind::kNumber;
        if (type == VT_DATE) {
          CComVariant copy, number;
          VariantCopyInd(&copy, args.PutValue());
          VariantChangeType(&number, &copy, 0, VT_R8);
          text = NumberToText(number.dblVal);
        }
      } else if (!text.empty() && text.front() == u'\'') {
        // An apostrophe keeps an entry as text and is not part of it.
        kind = CellKind::kText;
        text.erase(0, 1);
      }
      ForCells(sheet, r, [&](SheetCell& cell) {
        cell.value = text;
        cell.kind = kind;
      });
    } else if (name == u"NumberFormat") {
      const std::u16string format = value == u"General" || value.size() > 255 ? u"" : value;
      ForCells(sheet, r, [&](SheetCell& cell) { cell.number_format = format; });
    } else {
      sheet.properties.push_back({r, std::u16string(name), value});
      ApplyRangeProperty(sheet, r, name, value);
    }
    return S_OK;
  }
  HRESULT Get(std::u16string_view name, VARIANT* result) {
    std::lock_guard<std::mutex> lock(models_mutex);
    auto it = sheet_->cells.find({range_.row1, range_.col1});
    std::u16string text;
    if (it != sheet_->cells.end())
      text = name == u"Value" ? it->second.value : it->second.number_format;
    if (name != u"Value" && text.empty()) text = u"General";
    result->vt = VT_BSTR;
    result->bstrVal = AllocBstr(text);
    return S_OK;
  }
  HRESULT Part(std::u16string kind, VARIANT* result) {
    return ReturnObject(MakeComObject<ModelRangePart>(sheet_, range_, std::move(kind)).Detach(),
                        result);
  }

 private:
  std::shared_ptr<SheetModel> sheet_;
  SheetRange range_;
};

std::span<const DispMember<ModelRange>> ModelRange::DispMembers() {
  using Self = ModelRange;
  static const std::array<DispMember<Self>, 12> kMembers = {{
      {u"RowHeight", 272, DISPATCH_PROPERTYPUT,
       [](Self& self, WORD, DispArgs& args, VARIANT*) {
         return self.Property(u"RowHeight", args);
       }},
      {u"Merge", 564, DISPATCH_METHOD | DISPATCH_PROPERTYPUT,
       [](Self& self, WORD, DispArgs&, VARIANT*) { return self.Merge(); }},
      {u"ColumnWidth", 242, DISPATCH_PROPERTYPUT,
       [](Self& self, WORD, DispArgs& args, VARIANT*) {
         return self.Property(u"ColumnWidth", args);
       }},
      {u"HorizontalAlignment", 136, DISPATCH_PROPERTYPUT,
       [](Self& self, WORD, DispArgs& args, VARIANT*) {
         return self.Property(u"HorizontalAlignment", args);
       }},
      {u"VerticalAlignment", 137, DISPATCH_PROPERTYPUT,
       [](Self& self, WORD, DispArgs& args, VARIANT*) {
         return self.Property(u"VerticalAlignment", args);
       }},
      {u"Value", 6, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
       [](Self& self, WORD kind, DispArgs& args, VARIANT* result) {
         return kind == DISPATCH_PROPERTYGET ? self.Get(u"Value", result)
                                             : self.Property(u"Value", args);
       }},
      {u"NumberFormat", 193, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
       [](Self& self, WORD kind, DispArgs& args, VARIANT* result) {
         return kind == DISPATCH_PROPERTYGET ? self.Get(u"NumberFormat", result)
                                             : self.Property(u"NumberFormat", args);
       }},
      {u"Borders", 435, DISPATCH_PROPERTYGET,
       [](Self& self, WORD, DispArgs&, VARIANT* result) { return self.Part(u"Borders", result); }},
      {u"Interior", 129, DISPATCH_PROPERTYGET,
       [](Self& self, WORD, DispArgs&, VARIANT* result) { return self.Part(u"Interior", result); }},
      {u"Font", 146, DISPATCH_PROPERTYGET,
       [](Self& self, WORD, DispArgs&, VARIANT* result) { return self.Part(u"Font", result); }},
      {u"Select", 235, DISPATCH_METHOD,
       [](Self&, WORD, DispArgs&, VARIANT*) -> HRESULT {
         Note(u"Range.Select");
         return S_OK;
       }},
      {u"Text", 138, DISPATCH_PROPERTYGET,
       [](Self& self, WORD, DispArgs&, VARIANT* result) { return self.Get(u"Value", result); }},
  }};
  return kMembers;
}

class ModelPageSetup : public ComObject<DispatchImpl<ModelPageSetup>> {
 public:
  explicit ModelPageSetup(std::shared_ptr<SheetModel> sheet) : sheet_(std::move(sheet)) {}
  static std::span<const DispMember<ModelPageSetup>> DispMembers();
  HRESULT Put(std::u16string_view name, DispArgs& args) {
    std::u16string value;
    HRESULT hr = PutText(args, &value);
    if (FAILED(hr)) return hr;
    Note(u"PageSetup." + std::u16string(name) + u"=" + value);
    std::lock_guard<std::mutex> lock(models_mutex);
    sheet_->page_setup[std::u16string(name)] = NumberOf(value);
    return S_OK;
  }

 private:
  std::shared_ptr<SheetModel> sheet_;
};

template <int kIndex>
HRESULT PageSetupPut(ModelPageSetup& self, WORD, DispArgs& args, VARIANT*) {
  static constexpr std::u16string_view kNames[] = {u"TopMargin", u"RightMargin", u"BottomMargin",
                                                   u"LeftMargin", u"Orientation"};
  return self.Put(kNames[kIndex], args);
}

std::span<const DispMember<ModelPageSetup>> ModelPageSetup::DispMembers() {
  static const std::array<DispMember<ModelPageSetup>, 5> kMembers = {{
      {u"TopMargin", 1006, DISPATCH_PROPERTYPUT, PageSetupPut<0>},
      {u"RightMargin", 1004, DISPATCH_PROPERTYPUT, PageSetupPut<1>},
      {u"BottomMargin", 1001, DISPATCH_PROPERTYPUT, PageSetupPut<2>},
      {u"LeftMargin", 1003, DISPATCH_PROPERTYPUT, PageSetupPut<3>},
      {u"Orientation", 134, DISPATCH_PROPERTYPUT, PageSetupPut<4>},
  }};
  return kMembers;
}

double VersionNumber() { return NumberOf(ApplicationVersion()); }

// A workbook's Saved flag (get and put).
HRESULT SavedFlag(const std::shared_ptr<WorkbookModel>& book, WORD kind, DispArgs& args,
                  VARIANT* result) {
  if (!book) return args.Raise(E_FAIL, u"No workbook is open");
  std::lock_guard<std::mutex> lock(models_mutex);
  if (kind == DISPATCH_PROPERTYGET) {
    result->vt = VT_BOOL;
    result->boolVal = book->saved ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  std::u16string value;
  HRESULT hr = PutText(args, &value);
  if (FAILED(hr)) return hr;
  Note(u"Workbook.Saved=" + value);
  book->saved = value != u"0" && value != u"False";
  return S_OK;
}

// SaveAs(path, format, password, write password) of a workbook or one of its sheets, and
// Save() (no arguments: the file the workbook came from or was last saved to). The workbook
// is written by the book writer the format or the extension names; a password cannot be
// applied by these writers, so a save with one fails rather than leave the file open to all.
HRESULT SaveWorkbook(std::u16string_view who, const std::shared_ptr<WorkbookModel>& book,
                     DispArgs& args) {
  std::u16string path, format, password, write_password;
  if (!args.IsMissing(0)) args.GetText(0, &path);
  if (!args.IsMissing(1)) args.GetText(1, &format);
  if (!args.IsMissing(2)) args.GetText(2, &password);
  if (!args.IsMissing(3)) args.GetText(3, &write_password);
  Note(std::u16string(who) + u" " + path + (format.empty() ? u"" : u" " + format));
  if (!book) return args.Raise(E_FAIL, u"No workbook is open");
  if (!password.empty() || !write_password.empty()) {
    return args.Raise(E_FAIL, u"A workbook password cannot be applied when saving: " + path);
  }
  const double version = VersionNumber();
  std::lock_guard<std::mutex> lock(models_mutex);
  if (path.empty()) path = book->saved_to.empty() ? book->opened_from : book->saved_to;
  if (path.empty()) {
    return args.Raise(E_FAIL, u"The workbook has no file yet: give it one with SaveAs");
  }
  SaveKind kind;
  if (!SaveKindFor(static_cast<int>(NumberOf(format)), path, version, &kind)) {
    return args.Raise(E_FAIL, u"The file format " + format + u" is not written here: " + path);
  }
  std::string target = plat::utf8::FromUtf16(path);
  std::replace(target.begin(), target.end(), '\\', '/');
  if (plat::files::HeldByOtherProcess(target)) {
    return args.Raise(E_FAIL, u"The file is in use by another program: " + path);
  }
  std::string error;
  if (!WriteWorkbookModel(*book, target, kind, &error)) {
    return args.Raise(E_FAIL, u"The workbook cannot be saved to " + path + u": " +
                                  plat::utf8::ToUtf16(error));
  }
  book->saved = true;
  book->saved_to = path;
  return S_OK;
}

// A sheet saved in a dBASE format (7, 8 or 11) is written as a table; S_FALSE for any
// other format.
HRESULT SaveSheetAsDbf(const SheetModel& sheet, DispArgs& args) {
  std::u16string path, format;
  if (!args.IsMissing(0)) args.GetText(0, &path);
  if (!args.IsMissing(1)) args.GetText(1, &format);
  int kind = 0;
  if (format == u"7") kind = kFileFormatDbf2;
  if (format == u"8") kind = kFileFormatDbf3;
  if (format == u"11") kind = kFileFormatDbf4;
  if (!kind) return S_FALSE;
  Note(u"Sheet.SaveAs " + path + u" " + format);
  std::string target = plat::utf8::FromUtf16(path), error;
  std::replace(target.begin(), target.end(), '\\', '/');
  bool written = false;
  {
    std::lock_guard<std::mutex> lock(models_mutex);
    written = WriteDbfFile(sheet, target, kind, GetACP(), &error);
  }
  if (!written) return args.Raise(E_FAIL, plat::utf8::ToUtf16(error) + u": " + path);
  return S_OK;
}

class ModelSheet : public ComObject<DispatchImpl<ModelSheet>> {
 public:
  ModelSheet(std::shared_ptr<SheetModel> sheet, std::shared_ptr<WorkbookModel> book)
      : sheet_(std::move(sheet)), book_(std::move(book)) {}
  static std::span<const DispMember<ModelSheet>> DispMembers();

  HRESULT Range(DispArgs& args, VARIANT* result) {
    std::u16string first, second;
    HRESULT hr = args.GetText(0, &first);
    if (SUCCEEDED(hr) && !args.IsMissing(1)) hr = args.GetText(1, &second);
    if (FAILED(hr)) return hr;
    Note(u"Range " + first + (second.empty() ? u"" : u":" + second));
    SheetRange r;
    if (!ParseCellName(first, &r.row1, &r.col1)) return args.Raise(E_INVALIDARG, u"No such range");
    r.row2 = r.row1;
    r.col2 = r.col1;
    if (!second.empty() && !ParseCellName(second, &r.row2, &r.col2)) {
      return args.Raise(E_INVALIDARG, u"No such range");
    }
    if (r.row2 < r.row1) std::swap(r.row1, r.row2);
    if (r.col2 < r.col1) std::swap(r.col1, r.col2);
    return ReturnObject(MakeComObject<ModelRange>(sheet_, r).Detach(), result);
  }
  HRESULT Paste(DispArgs& args) {
    const VARIANT* destination = args.at(0);
    uint32_t row = 0, column = 0;
    if (destination) {
      CComVariant where;
      VariantCopyInd(&where, destination);
      auto* range = where.vt == VT_DISPATCH ? dynamic_cast<ModelRange*>(where.pdispVal) : nullptr;
      if (!range) return args.Raise(E_INVALIDARG, u"The destination is not a range");
      row = range->FirstRow();
      column = range->FirstColumn();
    }
    std::lock_guard<std::mutex> lock(models_mutex);
    if (!paste_pending) {
      Note(u"Sheet.Paste (nothing placed)");
      return args.Raise(E_FAIL, u"There is nothing to paste");
    }
    Note(u"Sheet.Paste " + CellRef(row, column));
    paste_pending = false;
    // The document is read where it was placed; the buffer keeps its room for the next one.
    const std::u16string_view document = paste_buffer;
    std::string error;
    const bool pasted = PasteExcelHtml(*sheet_, row, column, document, &error);
    PastedDocument record{row, {}, column};
    if (pasted && sheet_->pasted_chars + document.size() <= kKeptPasteChars) {
      sheet_->pasted_chars += document.size();
      record.html.assign(document);
    }
    paste_buffer.clear();
    if (!pasted) {
      return args.Raise(E_FAIL, u"The document cannot be pasted: " + plat::utf8::ToUtf16(error));
    }
    sheet_->pasted.push_back(std::move(record));
    return S_OK;
  }
  std::shared_ptr<SheetModel> sheet_;
  std::shared_ptr<WorkbookModel> book_;
};

std::span<const DispMember<ModelSheet>> ModelSheet::DispMembers() {
  using Self = ModelSheet;
  static const std::array<DispMember<Self>, 6> kMembers = {{
      {u"Range", 197, DISPATCH_PROPERTYGET,
       [](Self& self, WORD, DispArgs& args, VARIANT* result) { return self.Range(args, result); }},
      {u"Name", 110, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
       [](Self& self, WORD kind, DispArgs& args, VARIANT* result) -> HRESULT {
         std::lock_guard<std::mutex> lock(models_mutex);
         if (kind == DISPATCH_PROPERTYGET) {
           result->vt = VT_BSTR;
           result->bstrVal = AllocBstr(self.sheet_->name);
           return S_OK;
         }
         std::u16string name;
         HRESULT hr = PutText(args, &name);
         if (FAILED(hr)) return hr;
         Note(u"Sheet.Name=" + name);
         self.sheet_->name = name;
         return S_OK;
       }},
      {u"Paste", 211, DISPATCH_METHOD,
       [](Self& self, WORD, DispArgs& args, VARIANT*) { return self.Paste(args); }},
      {u"SaveAs", 284, DISPATCH_METHOD,
       [](Self& self, WORD, DispArgs& args, VARIANT*) {
         if (HRESULT hr = SaveSheetAsDbf(*self.sheet_, args); hr != S_FALSE) return hr;
         return SaveWorkbook(u"Sheet.SaveAs", self.book_, args);
       }},
      {u"PageSetup", 998, DISPATCH_PROPERTYGET,
       [](Self& self, WORD, DispArgs&, VARIANT* result) {
         Note(u"Sheet.PageSetup");
         return ReturnObject(MakeComObject<ModelPageSetup>(self.sheet_).Detach(), result);
       }},
      {u"PrintOut", 905, DISPATCH_METHOD,
       [](Self&, WORD, DispArgs& args, VARIANT*) -> HRESULT {
         // No printer is driven by this stand-in.
         Note(u"Sheet.PrintOut");
         return args.Raise(E_FAIL, u"Printing a sheet is not available");
       }},
  }};
  return kMembers;
}

std::shared_ptr<SheetModel> NewSheet(WorkbookModel& book, size_t at) {
  auto sheet = std::make_shared<SheetModel>();
  sheet->name = u"Sheet" + NumberToText(static_cast<double>(book.sheets.size() + 1));
  book.sheets.insert(
      book.sheets.begin() + static_cast<std::ptrdiff_t>(std::min(at, book.sheets.size())), sheet);
  return sheet;
}

// What the application, its Workbooks and its workbooks share: the active workbook as read
// from its file, the active workbook model the client writes, and its active sheet.
struct ModelState {
  std::shared_ptr<WorkbookModel> book;
  std::shared_ptr<SheetModel> active_sheet;
};

class ModelSheets : public ComObject<DispatchImpl<ModelSheets>> {
 public:
  explicit ModelSheets(std::shared_ptr<ModelState> state) : state_(std::move(state)) {}
  static std::span<const DispMember<ModelSheets>> DispMembers();

  HRESULT Add(DispArgs& args, VARIANT* result) {
    size_t at = 0;
    std::lock_guard<std::mutex> lock(models_mutex);
    WorkbookModel& book = *state_->book;
    // After: the sheet given; else before the sheet given; else before the active sheet.
    auto index_of = [&](const VARIANT* v) -> std::ptrdiff_t {
      if (!v) return -1;
      CComVariant copy;
      VariantCopyInd(&copy, v);
      auto* sheet = copy.vt == VT_DISPATCH ? dynamic_cast<ModelSheet*>(copy.pdispVal) : nullptr;
      if (!sheet) return -1;
      for (size_t i = 0; i < book.sheets.size(); ++i) {
        if (book.sheets[i] == sheet->sheet_) return static_cast<std::ptrdiff_t>(i);
      }
      return -1;
    };
    const std::ptrdiff_t after = args.IsMissing(1) ? -1 : index_of(args.at(1));
    const std::ptrdiff_t before = args.IsMissing(0) ? -1 : index_of(args.at(0));
    if (after >= 0) {
      at = static_cast<size_t>(after) + 1;
    } else if (before >= 0) {
      at = static_cast<size_t>(before);
    } else {
      for (size_t i = 0; i < book.sheets.size(); ++i) {
        if (book.sheets[i] == state_->active_sheet) at = i;
      }
    }
    auto sheet = NewSheet(book, at);
    state_->active_sheet = sheet;
    Note(u"Worksheets.Add " + sheet->name);
    return ReturnObject(MakeComObject<ModelSheet>(sheet, state_->book).Detach(), result);
  }
  HRESULT Item(DispArgs& args, VARIANT* result) {
    LONG index = 0;
    HRESULT hr = args.GetI4(0, &index);
    if (FAILED(hr)) return hr;
    Note(u"Worksheets #" + NumberToText(index));
    std::lock_guard<std::mutex> lock(models_mutex);
    const auto& sheets = state_->book->sheets;
    if (index < 1 || index > static_cast<LONG>(sheets.size())) {
      return args.Raise(DISP_E_BADINDEX, u"Subscript out of range");
    }
    return ReturnObject(MakeComObject<ModelSheet>(sheets[index - 1], state_->book).Detach(),
                        result);
  }

 private:
  std::shared_ptr<ModelState> state_;
};

std::span<const DispMember<ModelSheets>> ModelSheets::DispMembers() {
  using Self = ModelSheets;
  static const std::array<DispMember<Self>, 2> kMembers = {{
      {u"Add", 181, DISPATCH_METHOD,
       [](Self& self, WORD, DispArgs& args, VARIANT* result) { return self.Add(args, result); }},
      {u"Item", 170, DISPATCH_PROPERTYGET | DISPATCH_METHOD,
       [](Self& self, WORD, DispArgs& args, VARIANT* result) { return self.Item(args, result); }},
  }};
  return kMembers;
}

// Worksheets of the model: the collection without an index, the sheet with one.
HRESULT ModelWorksheets(const std::shared_ptr<ModelState>& state, DispArgs& args, VARIANT* result) {
  if (!state->book) return args.Raise(E_FAIL, u"No workbook is open");
  auto sheets = MakeComObject<ModelSheets>(state);
  if (args.IsMissing(0)) return ReturnObject(sheets.Detach(), result);
  return sheets->Item(args, result);
}

class ModelWorkbook : public ComObject<DispatchImpl<ModelWorkbook>> {
 public:
  explicit ModelWorkbook(std::shared_ptr<ModelState> state) : state_(std::move(state)) {}
  static std::span<const DispMember<ModelWorkbook>> DispMembers();
  std::shared_ptr<ModelState> state_;
};

std::span<const DispMember<ModelWorkbook>> ModelWorkbook::DispMembers() {
  using Self = ModelWorkbook;
  static const std::array<DispMember<Self>, 5> kMembers = {{
      {u"Worksheets", 494, DISPATCH_PROPERTYGET,
       [](Self& self, WORD, DispArgs& args, VARIANT* result) {
         return ModelWorksheets(self.state_, args, result);
       }},
      {u"SaveAs", 284, DISPATCH_METHOD,
       [](Self& self, WORD, DispArgs& args, VARIANT*) {
         return SaveWorkbook(u"Workbook.SaveAs", self.state_->book, args);
       }},
      {u"Save", 283, DISPATCH_METHOD,
       [](Self& self, WORD, DispArgs& args, VARIANT*) {
         return SaveWorkbook(u"Workbook.Save", self.state_->book, args);
       }},
      {u"Saved", 298, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
       [](Self& self, WORD kind, DispArgs& args, VARIANT* result) {
         return SavedFlag(self.state_->book, kind, args, result);
       }},
      {u"Close", 277, DISPATCH_METHOD,
       [](Self&, WORD, DispArgs&, VARIANT*) -> HRESULT {
         Note(u"Workbook.Close");
         return S_OK;
       }},
  }};
  return kMembers;
}

// A new workbook model with its one worksheet, made the active one.
std::shared_ptr<WorkbookModel> AddWorkbookModel(ModelState& state, std::u16string opened_from) {
  auto book = std::make_shared<WorkbookModel>();
  book->opened_from = std::move(opened_from);
  std::lock_guard<std::mutex> lock(models_mutex);
  if (book->opened_from.empty()) state.active_sheet = NewSheet(*book, 0);
  state.book = book;
  std::erase_if(models, [](const std::weak_ptr<WorkbookModel>& m) { return m.expired(); });
  models.push_back(book);
  if (plat::settings::Testing()) kept_models.push_back(book);
  return book;
}

// A workbook opened from its file: its sheets are read from the file, sheets added to it are
// the model's, and a save writes the file's sheets with the added ones.
class ExcelWorkbook : public ComObject<DispatchImpl<ExcelWorkbook>> {
 public:
  ExcelWorkbook(std::shared_ptr<const WorkbookFile> book, std::shared_ptr<WorkbookModel> model)
      : book_(std::move(book)), model_(std::move(model)) {}
  static std::span<const DispMember<ExcelWorkbook>> DispMembers();
  std::shared_ptr<const WorkbookFile> book_;
  std::shared_ptr<WorkbookModel> model_;
};

std::span<const DispMember<ExcelWorkbook>> ExcelWorkbook::DispMembers() {
  static const std::array<DispMember<ExcelWorkbook>, 5> kMembers = {{
      {u"Saved", 298, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
       [](ExcelWorkbook& self, WORD kind, DispArgs& args, VARIANT* result) {
         return SavedFlag(self.model_, kind, args, result);
       }},
      {u"SaveAs", 284, DISPATCH_METHOD,
       [](ExcelWorkbook& self, WORD, DispArgs& args, VARIANT*) {
         return SaveWorkbook(u"Workbook.SaveAs", self.model_, args);
       }},
      {u"Save", 283, DISPATCH_METHOD,
       [](ExcelWorkbook& self, WORD, DispArgs& args, VARIANT*) {
         return SaveWorkbook(u"Workbook.Save", self.model_, args);
       }},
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
  std::shared_ptr<ModelState> model = std::make_shared<ModelState>();
  bool display_alerts = true;
};

class ExcelWorkbooks : public ComObject<DispatchImpl<ExcelWorkbooks>> {
 public:
  explicit ExcelWorkbooks(std::shared_ptr<ApplicationState> state) : state_(std::move(state)) {}
  static std::span<const DispMember<ExcelWorkbooks>> DispMembers();
  std::shared_ptr<ApplicationState> state_;

  HRESULT Open(DispArgs& args, VARIANT* result) {
    std::u16string path;
    HRESULT hr = args.GetText(0, &path);
    if (FAILED(hr)) return hr;
    Note(u"Workbooks.Open " + path);
    auto book = std::make_shared<WorkbookFile>();
    if (!book->Load(path)) return args.Raise(E_FAIL, u"The workbook cannot be opened: " + path);
    state_->active = book;
    auto model = AddWorkbookModel(*state_->model, path);
    auto workbook = MakeComObject<ExcelWorkbook>(std::move(book), std::move(model));
    result->vt = VT_DISPATCH;
    result->pdispVal = workbook.Detach();
    return S_OK;
  }
};

std::span<const DispMember<ExcelWorkbooks>> ExcelWorkbooks::DispMembers() {
  static const std::array<DispMember<ExcelWorkbooks>, 3> kMembers = {{
      {u"Open", 682, DISPATCH_METHOD,
       [](ExcelWorkbooks& self, WORD, DispArgs& args, VARIANT* result) {
         return self.Open(args, result);
       }},
      {u"Add", 181, DISPATCH_METHOD,
       [](ExcelWorkbooks& self, WORD, DispArgs& args, VARIANT* result) -> HRESULT {
         LONG kind = 0;
         if (!args.IsMissing(0)) args.GetI4(0, &kind);
         Note(u"Workbooks.Add " + NumberToText(kind));
         AddWorkbookModel(*self.state_->model, {});
         return ReturnObject(MakeComObject<ModelWorkbook>(self.state_->model).Detach(), result);
       }},
      {u"Close", 277, DISPATCH_METHOD,
       [](ExcelWorkbooks& self, WORD, DispArgs&, VARIANT*) -> HRESULT {
         Note(u"Workbooks.Close");
         self.state_->active.reset();
         self.state_->model->book.reset();
         self.state_->model->active_sheet.reset();
         return S_OK;
       }},
  }};
  return kMembers;
}

class ExcelApplication : public ComObject<DispatchImpl<ExcelApplication>> {
 public:
  ExcelApplication() { ++live_applications; }
  ~ExcelApplication() {
    if (--live_applications == 0) {
      // The last application gives the paste buffer's room back (a placed document stays).
      std::lock_guard<std::mutex> lock(models_mutex);
      if (!paste_pending) paste_buffer = std::u16string();
    }
  }
  static std::span<const DispMember<ExcelApplication>> DispMembers();

  std::shared_ptr<ApplicationState> state_ = std::make_shared<ApplicationState>();
  LONG security_ = 1;
  LONG visible_ = 0;
};

std::span<const DispMember<ExcelApplication>> ExcelApplication::DispMembers() {
  using Self = ExcelApplication;
  static const std::array<DispMember<Self>, 8> kMembers = {{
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
         // Without an index: the sheets of the workbook being written.
         if (args.IsMissing(0)) return ModelWorksheets(self.state_->model, args, result);
         return SelectWorksheet(self.state_->active, args, result);
       }},
      {u"Version", 392, DISPATCH_PROPERTYGET,
       [](Self&, WORD, DispArgs&, VARIANT* result) -> HRESULT {
         Note(u"Application.Version");
         result->vt = VT_BSTR;
         result->bstrVal = AllocBstr(ApplicationVersion());
         return S_OK;
       }},
      {u"DisplayAlerts", 343, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT,
       [](Self& self, WORD kind, DispArgs& args, VARIANT* result) -> HRESULT {
         if (kind == DISPATCH_PROPERTYGET) {
           result->vt = VT_BOOL;
           result->boolVal = self.state_->display_alerts ? VARIANT_TRUE : VARIANT_FALSE;
           return S_OK;
         }
         std::u16string value;
         HRESULT hr = PutText(args, &value);
         if (FAILED(hr)) return hr;
         Note(u"DisplayAlerts=" + value);
         self.state_->display_alerts = value != u"0" && value != u"False";
         return S_OK;
       }},
      {u"ActiveSheet", 307, DISPATCH_PROPERTYGET,
       [](Self& self, WORD, DispArgs& args, VARIANT* result) -> HRESULT {
         Note(u"Application.ActiveSheet");
         std::shared_ptr<SheetModel> sheet = self.state_->model->active_sheet;
         if (!sheet) return args.Raise(E_FAIL, u"No sheet is active");
         return ReturnObject(MakeComObject<ModelSheet>(sheet, self.state_->model->book).Detach(),
                             result);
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

size_t AutomationCallCount() { return call_count.load(std::memory_order_relaxed); }

void ClearAutomationJournal() {
  std::lock_guard<std::mutex> lock(journal_mutex);
  journal.clear();
  call_count.store(0, std::memory_order_relaxed);
}

int LiveApplications() { return live_applications; }

std::vector<std::shared_ptr<WorkbookModel>> WorkbookModels() {
  std::lock_guard<std::mutex> lock(models_mutex);
  std::vector<std::shared_ptr<WorkbookModel>> live;
  for (const auto& m : models)
    if (auto book = m.lock()) live.push_back(std::move(book));
  return live;
}

void ClearWorkbookModels() {
  std::lock_guard<std::mutex> lock(models_mutex);
  models.clear();
  kept_models.clear();
  paste_buffer = std::u16string();
  paste_pending = false;
}

void PlaceForPaste(std::u16string_view document) {
  std::lock_guard<std::mutex> lock(models_mutex);
  // Copied into the buffer's room: a large export places documents of one size over and over.
  paste_buffer.assign(document);
  paste_pending = true;
}

bool PastePending() {
  std::lock_guard<std::mutex> lock(models_mutex);
  return paste_pending;
}

void SetApplicationVersion(std::u16string version) {
  std::lock_guard<std::mutex> lock(models_mutex);
  version_setting = std::move(version);
}

std::u16string ApplicationVersion() {
  std::lock_guard<std::mutex> lock(models_mutex);
  if (!version_setting.empty()) return version_setting;
  return plat::utf8::ToUtf16(plat::settings::Get("excel_version", "12.0"));
}

}  // namespace plat::office
