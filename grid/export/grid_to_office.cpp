// GridToOffice and its worker (grid_to_office.h).
#include "grid/export/grid_to_office.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/max_length.h"
#include "grid/export/export_dialog.h"
#include "grid/export/grid_export.h"
#include "grid/export/html_text.h"
#include "interfaces/dataset.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/sys/clock.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"
#include "platform/win/common_dialogs.h"
#include "support/ascii.h"
#include "support/calendar.h"

namespace gridexport {

namespace {

using plat::CComBSTR;
using plat::CComVariant;

constexpr DISPID kDispSetExcelTitle = 332;
constexpr DISPID kDispGridToOffice = 0x1f9;
constexpr int kMaxPathChars = 256;
constexpr int kMaxSheetNameChars = 31;
constexpr int kSaveAsChars = 512;
// The stage reports of the progress dialog.
constexpr int kStageStart = 0, kStageHeader = 1, kStageRows = 3, kStageProgress = 4,
              kStageCompleting = 5;

std::string Utf8(std::u16string_view s) { return plat::utf8::FromUtf16(s); }

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  return support::EqualNoCaseAscii(a, b);
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view tail) {
  return text.size() >= tail.size() && SameNoCase(text.substr(text.size() - tail.size()), tail);
}

bool Exists(const std::u16string& path) {
  struct stat st {};
  return ::stat(Utf8(path).c_str(), &st) == 0;
}

const char16_t* ExtensionOfType(int type) {
  switch (type) {
    case kTargetXlsx:
      return u".xlsx";
    case kTargetOds:
      return u".ods";
    case kTargetNxl:
      return u".nxl";
    case kTargetCell:
      return u".cell";
    default:
      return u".xls";
  }
}

// A page may name only the workbook types the export writes.
bool WorkbookPath(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"/\\");
  const std::u16string_view name =
      slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  for (std::u16string_view ext : {u".xls", u".xlsx", u".ods", u".nxl", u".cell"})
    if (name.size() > ext.size() && EndsWithNoCase(name, ext)) return true;
  return false;
}

// The ids of the "HideColumn" list of GridToExcelExtProp.
const std::vector<std::u16string>& HiddenColumnIds(CLuGridU& grid) {
  return ExportState(grid).m_exportHideColumns;
}

ColumnMap OfficeColumnMap(CLuGridU& grid, long flags) {
  ColumnMap map = BuildColumnMap(grid, flags);
  const auto& hidden = HiddenColumnIds(grid);
  if (hidden.empty()) return map;
  map.count = 0;
  for (size_t i = 0; i < map.map.size(); ++i) {
    if (map.map[i] < 0) continue;
    const std::u16string& id = grid.Columns()[i].m_id;
    const bool listed = std::any_of(hidden.begin(), hidden.end(),
                                    [&](const std::u16string& h) { return SameNoCase(h, id); });
    map.map[i] = listed ? -1 : map.count++;
  }
  return map;
}

// Digits after "." in a text.
int FractionDigits(std::u16string_view text) {
  const size_t dot = text.find(u'.');
  if (dot == std::u16string_view::npos) return 0;
  int n = 0;
  for (size_t i = dot + 1; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) ++n;
  return n;
}

int LeadingInt(std::u16string_view text) {
  int v = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && v < 100000; ++i)
    v = v * 10 + (text[i] - u'0');
  return negative ? -v : v;
}

std::vector<std::u16string_view> SplitColons(std::u16string_view text) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(u':', start);
    parts.push_back(text.substr(
        start, at == std::u16string_view::npos ? std::u16string_view::npos : at - start));
    if (at == std::u16string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// A date text's serial day number (the workbook's count from 1899-12-30) from its first
// eight digits, YYYYMMDD; false when they are no date.
bool DateSerial(std::u16string_view text, double* serial) {
  int digits[8];
  int n = 0;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      if (n == 8) return false;
      digits[n++] = c - u'0';
    }
  }
  if (n != 8) return false;
  const int y = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const int m = digits[4] * 10 + digits[5];
  const int d = digits[6] * 10 + digits[7];
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  // The date type's day number as it is, without the workbooks' 29 February 1900; a day past
  // the month's end runs on into the next month.
  *serial = static_cast<double>(support::DateDayFromCivil(y, m, d));
  return true;
}

// Italic markers: without the keep bit, every "<i>" and "</i>" (either case) in a text longer
// than two characters is taken out and the cell is made italic when one was found. Nothing
// else of the text changes (a workbook cell is no HTML).
bool TakeItalicMarkers(std::u16string* text) {
  if (text->size() <= 2 || text->find(u'<') == std::u16string::npos) return false;
  bool found = false;
  for (size_t k = 0; k < text->size();) {
    const std::u16string_view rest = std::u16string_view(*text).substr(k);
    size_t n = 0;
    if (rest.size() >= 3 && SameNoCase(rest.substr(0, 3), u"<i>")) n = 3;
    if (rest.size() >= 4 && SameNoCase(rest.substr(0, 4), u"</i>")) n = 4;
    if (n) {
      text->erase(k, n);
      found = true;
    } else {
      ++k;
    }
  }
  return found;
}

void LineBreaks(std::u16string* text, bool keep) {
  if (text->find_first_of(u"\r\n") == std::u16string::npos) return;
  std::u16string out;
  out.reserve(text->size());
  for (size_t i = 0; i < text->size(); ++i) {
    const char16_t c = (*text)[i];
    if (c == u'\r' && i + 1 < text->size() && (*text)[i + 1] == u'\n') {
      out.push_back(keep ? u'\n' : u' ');
      ++i;
    } else if (c == u'\n') {
      out.push_back(keep ? u'\n' : u' ');
    } else {
      out.push_back(c);
    }
  }
  *text = std::move(out);
}

void RemoveCommas(std::u16string* text) { std::erase(*text, u','); }

// The writer of one export: the grid, its column map, the book and the rows that go out.
class BookExport {
 public:
  BookExport(CLuGridU& grid, CGridExportState& state, const ColumnMap& map, CSpreadsheetBook& book)
      : grid_(grid), state_(state), map_(map), book_(book), flags_(state.m_exportFlags) {
    for (size_t i = 0; i < map_.map.size(); ++i)
      if (map_.map[i] >= 0) columns_.push_back(static_cast<int>(i));
  }

  // Title lines from `row`; false when they cannot be written or leave no room for a row.
  bool Titles(uint32_t row, uint32_t* used);
  bool Header(uint32_t row, uint32_t* used);
  // Rows [first, last) of the exported rows, from sheet row `row`; false when cancelled.
  bool Rows(size_t first, size_t last, uint32_t row, uint32_t* next);
  // A summary row; `second` the second one of ViewMultiSummary.
  void Summary(uint32_t row, bool second = false);
  void Progress(size_t done, size_t total);
  const std::vector<LONG>& rows() const { return rows_; }
  void CollectRows();

 private:
  void Style(const BodyCell& cell, const CellNumberFormat& nf, int column_type, bool italic,
             bool merged);
  int ColumnAfter(int col) const;

  CLuGridU& grid_;
  CGridExportState& state_;
  const ColumnMap& map_;
  CSpreadsheetBook& book_;
  long flags_;
  std::vector<int> columns_;  // grid columns that go out, in order
  std::vector<LONG> rows_;    // grid rows that go out, in order
  int last_percent_ = -1;
};

void BookExport::CollectRows() {
  const LONG total = grid_.GetRowCount();
  int check = -1;
  if (flags_ & kOptCheckedOnly) {
    const auto& columns = grid_.Columns();
    for (size_t i = 0; i < columns.size() && check < 0; ++i)
      if (columns[i].m_editStyle == EDITSTYLE_CHECKBOX) check = static_cast<int>(i);
  }
  rows_.reserve(static_cast<size_t>(std::max<LONG>(total, 0)));
  for (LONG r = 0; r < total; ++r) {
    if (check >= 0) {
      CComVariant v;
      grid_.GetCellValue(0, r, check, &v);
      if (!IsCheckValueTrue(v)) continue;
    }
    rows_.push_back(r);
  }
}

bool BookExport::Titles(uint32_t row, uint32_t* used) {
  const uint32_t start = row;
  const uint32_t last_col = static_cast<uint32_t>(std::max(map_.count, 1) - 1);
  for (const std::u16string& title : state_.m_excelTitles) {
    const TitleItem item = ParseTitleItem(title);
    double factor = state_.m_exportFont.size;
    for (const TitlePair& p : item.pairs) {
      book_.ApplyLineStyle(p.key,
                           p.has_value ? std::u16string_view(p.value) : std::u16string_view());
      if (SameNoCase(p.key, u"font-size") && p.has_value) factor = LeadingInt(p.value);
    }
    const uint32_t lines =
        1 + static_cast<uint32_t>(std::count(item.text.begin(), item.text.end(), u'\n'));
    double height = factor * lines + 9;
    if (height <= 0) height = 10;
    if (row + lines + static_cast<uint32_t>(item.skip_rows) >= book_.MaxRows()) return false;
    if (FAILED(book_.WriteTitleLine(item.text, row, row + lines - 1, last_col, height)))
      return false;
    row += lines + static_cast<uint32_t>(std::max(item.skip_rows, 0));
  }
  *used = row - start;
  return true;
}

int BookExport::ColumnAfter(int col) const {
  // The exported position of a grid column, or of the last exported one before it.
  int pos = -1;
  for (int c : columns_) {
    if (c > col) break;
    pos = map_.map[c];
  }
  return pos;
}

bool BookExport::Header(uint32_t row, uint32_t* used) {
  *used = 0;
  SHORT view_header = 0;
  grid_.get_ViewHeader(&view_header);
  if (!view_header) return true;
  const auto& columns = grid_.Columns();
  const int n = static_cast<int>(columns.size());
  auto group = [&](const CGridColumn& c) {
    return c.m_gCell >= 0 && c.m_gCell < static_cast<int>(grid_.GCells().size()) ? c.m_gCell : -1;
  };
  auto band_x = [&](const CGridColumn& c) {
    return c.m_xCell >= 0 && c.m_xCell < static_cast<int>(grid_.XCells().size()) ? c.m_xCell : -1;
  };
  bool any_g = false, any_x = false;
  for (int i : columns_) {
    any_g = any_g || group(columns[i]) >= 0;
    any_x = any_x || band_x(columns[i]) >= 0;
  }
  const int h = 1 + (any_x ? 1 : 0) + (any_g ? 1 : 0);
  const ExportFont& font = state_.m_exportFont;
  // One header cell: text, rows [r1, r2] and exported columns [c1, c2].
  auto cell = [&](int col, int kind, uint32_t r1, uint32_t r2, uint32_t c1, uint32_t c2) {
    const CGridColumn& c = columns[col];
    SheetCellStyle s;
    s.hAlign = c.m_titleAlign;
    s.vAlign = 2;
    s.backColor = c.m_headBackColor;
    s.fontColor = c.m_headTextColor;
    if (kind != 0) {
      const auto& cells = kind == 1 ? grid_.GCells() : grid_.XCells();
      const CGridHeaderCell& hc = cells[kind == 1 ? c.m_gCell : c.m_xCell];
      s.hAlign = hc.m_align;
      s.backColor = hc.m_backColor;
      s.fontColor = hc.m_textColor;
    }
    s.backColor &= 0xFFFFFF;
    s.fontColor &= 0xFFFFFF;
    s.fontName = font.face.c_str();
    s.fontSize = font.size;
    s.bold = StyleBold(c.m_headFontStyle);
    s.italic = StyleItalic(c.m_headFontStyle);
    s.underline = StyleUnderline(c.m_headFontStyle);
    book_.SelectCellStyle(s);
    const int last_grid_col = columns_[c2];
    const double width = columns[last_grid_col].m_width / 8.0;
    return SUCCEEDED(
        book_.WriteMergedText(HeaderCellText(grid_, col, kind, u"\n"), r1, r2, c1, c2, width));
  };
  bool ok = true;
  for (int r = 1; r <= h; ++r) {
    const uint32_t sheet_row = row + static_cast<uint32_t>(r - 1);
    const uint32_t last = row + static_cast<uint32_t>(h - 1);
    for (size_t k = 0; k < columns_.size();) {
      const int i = columns_[k];
      const CGridColumn& c = columns[i];
      const int g = group(c), x = band_x(c);
      const uint32_t pos = static_cast<uint32_t>(map_.map[i]);
      size_t next = k + 1;
      auto band = [&](int kind, uint32_t r2) {
        const CGridHeaderCell& hc = kind == 1 ? grid_.GCells()[g] : grid_.XCells()[x];
        const int end = ColumnAfter(std::min(hc.m_lastCol, n - 1));
        const uint32_t c2 = static_cast<uint32_t>(std::max<int>(end, static_cast<int>(pos)));
        ok = cell(i, kind, sheet_row, r2, pos, c2) && ok;
        while (next < columns_.size() && map_.map[columns_[next]] <= static_cast<int>(c2)) ++next;
      };
      auto skip_band = [&](int kind) {
        const CGridHeaderCell& hc = kind == 1 ? grid_.GCells()[g] : grid_.XCells()[x];
        const int end = ColumnAfter(std::min(hc.m_lastCol, n - 1));
        while (next < columns_.size() && map_.map[columns_[next]] <= end) ++next;
      };
      if (g < 0 && x < 0) {
        if (r == 1) ok = cell(i, 0, sheet_row, last, pos, pos) && ok;
      } else if (x < 0) {  // a group band only
        if (r == 1) {
          band(1, any_x ? sheet_row + 1 : sheet_row);
        } else if (r == h) {
          ok = cell(i, 0, sheet_row, sheet_row, pos, pos) && ok;
        } else {
          skip_band(1);
        }
      } else if (g < 0) {  // a title-row band only
        if (r == 1) {
          band(2, sheet_row);
        } else if (r == 2) {
          ok = cell(i, 0, sheet_row, last, pos, pos) && ok;
        }
      } else {  // both
        if (r == 1) band(2, sheet_row);
        if (r == 2) band(1, sheet_row);
        if (r == 3) ok = cell(i, 0, sheet_row, sheet_row, pos, pos) && ok;
      }
      k = next;
    }
  }
  *used = static_cast<uint32_t>(h);
  return ok;
}

void BookExport::Style(const BodyCell& cell, const CellNumberFormat& nf, int column_type,
                       bool italic, bool merged) {
  SheetCellStyle s;
  s.hAlign = cell.align;
  s.vAlign = 2;
  s.backColor = cell.back & 0xFFFFFF;
  s.fontColor = cell.fore & 0xFFFFFF;
  s.fontName = state_.m_exportFont.face.c_str();
  s.fontSize = state_.m_exportFont.size;
  s.bold = StyleBold(cell.font_style);
  s.italic = StyleItalic(cell.font_style) || italic;
  s.underline = StyleUnderline(cell.font_style);
  s.noWrap = (flags_ & kOptNoWrap) ? 1 : 0;
  s.topAlign = merged ? 1 : 0;
  s.columnType = column_type;
  s.decimals = nf.decimals;
  s.numberFormat = nf.kind;
  s.formatVariant = nf.option;
  book_.SelectCellStyle(s);
}

bool BookExport::Rows(size_t first, size_t last, uint32_t row, uint32_t* next) {
  const auto& columns = grid_.Columns();
  const bool merge = (flags_ & kOptMerge) != 0;
  const bool across = (flags_ & kOptMergeAcrossSubtotals) != 0;
  // Sheet rows still covered by a merge above, per exported column.
  std::vector<size_t> covered_until(columns_.size(), 0);
  RowCellReader reader(grid_, columns_);
  BodyCell cell;
  for (size_t k = first; k < last; ++k) {
    if (state_.Cancelled()) return false;
    const LONG grid_row = rows_[k];
    const bool subtotal = grid_.GetRowLevel(grid_row) > 0;
    const uint32_t sheet_row = row + static_cast<uint32_t>(k - first);
    const bool in_place = !subtotal && reader.Read(grid_row);
    for (size_t j = 0; j < columns_.size(); ++j) {
      const int col = columns_[j];
      const CGridColumn& c = columns[col];
      if (covered_until[j] > k) continue;
      size_t run = 1;
      if (merge && !subtotal && c.Rare().m_suppress > 0) {
        // A run the rows above began is covered (covered_until); on a sheet's first row the
        // cell starts afresh.
        run = static_cast<size_t>(
            std::max(CountMergedRows(grid_, col, grid_row, map_, 1, across), 1));
        // Only rows that go out one after the other, and not past the sheet.
        size_t reach = 1;
        while (reach < run && k + reach < last && rows_[k + reach] == grid_row + LONG(reach))
          ++reach;
        run = reach;
        covered_until[j] = k + run;
      }
      // The column's style and alignment expressions apply.
      ReadBodyCellInto(grid_, grid_row, col, subtotal, true, in_place ? reader.Of(col) : nullptr,
                       &cell);
      const bool italic = !(flags_ & kOptEscapeLt) && TakeItalicMarkers(&cell.text);
      LineBreaks(&cell.text, (flags_ & kOptLineBreaks) != 0);
      const std::u16string_view type_text = c.Rare().m_gteColumnType;
      const CellNumberFormat nf =
          GetCellNumberFormat(type_text, c.m_dataType, cell.decimals, cell.text);
      const bool date_number = nf.kind == kNumberFormatDate && nf.option == 1;
      const bool numeric = c.m_dataType == kTypeInt || c.m_dataType == kTypeDecimal;
      if (numeric || cell.vt == VT_I4) RemoveCommas(&cell.text);
      Style(cell, nf, cell.vt, italic, run > 1);
      const uint32_t r2 = sheet_row + static_cast<uint32_t>(run - 1);
      const uint32_t pos = static_cast<uint32_t>(map_.map[col]);
      double serial = 0;
      if (date_number && DateSerial(cell.text, &serial)) {
        book_.WriteNumber(serial, sheet_row, r2, pos, run > 1);
      } else {
        const int kind = cell.vt == VT_I4 || cell.vt == VT_R8 ? int(cell.vt) : int(VT_BSTR);
        book_.WriteCell(cell.text, sheet_row, r2, pos, kind, run > 1);
      }
    }
    Progress(k + 1, rows_.size());
  }
  *next = row + static_cast<uint32_t>(last - first);
  return true;
}

void BookExport::Summary(uint32_t row, bool second) {
  const auto& columns = grid_.Columns();
  for (int col : columns_) {
    const CGridColumn& c = columns[col];
    SummaryCell sc = ReadSummaryCell(grid_, col, second);
    BodyCell cell;
    cell.text = sc.text;
    cell.align = sc.align;
    cell.back = c.Rare().m_sumBackColor;
    cell.fore = c.Rare().m_sumTextColor;
    cell.font_style = c.Rare().m_sumFontStyle;
    const CellNumberFormat nf = GetCellNumberFormat(c.Rare().m_gteSummaryType, c.m_dataType,
                                                    grid_.GetCellDecimals(0, col), cell.text);
    std::u16string number = cell.text;
    RemoveCommas(&number);
    double v = 0;
    const std::string narrow = Utf8(number);
    const auto r = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    const bool is_number =
        !narrow.empty() && r.ec == std::errc() && r.ptr == narrow.data() + narrow.size();
    Style(cell, nf, is_number ? VT_R8 : VT_BSTR, false, false);
    const uint32_t pos = static_cast<uint32_t>(map_.map[col]);
    if (is_number) {
      book_.WriteNumber(v, row, row, pos, false);
    } else {
      book_.WriteCell(cell.text, row, row, pos, VT_BSTR, false);
    }
  }
}

void BookExport::Progress(size_t done, size_t total) {
  // A report whose percentage would not change is not sent: each is a blocking send.
  const int percent =
      static_cast<int>(static_cast<int64_t>(done) * 97 / std::max<size_t>(total, 1));
  if (percent == last_percent_ && done != total) return;
  last_percent_ = percent;
  const ExportProgressCounts counts{
      static_cast<int32_t>(std::min<size_t>(done, INT32_MAX)),
      static_cast<int32_t>(std::min<size_t>(std::max<size_t>(total, 1), INT32_MAX))};
  SendExportProgress(state_, kStageProgress, &counts);
}

HRESULT SetExcelTitleMember(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT*) {
  LONG option = 0;
  HRESULT hr = args.GetI4(0, &option);
  if (FAILED(hr)) return hr;
  CGridExportState& state = ExportState(grid);
  if (option == 0) {
    state.m_excelTitles.clear();
  } else if (option == 1) {
    std::u16string value;
    if (!args.IsMissing(1) && FAILED(hr = args.GetText(1, &value))) return hr;
    state.m_excelTitles.push_back(std::move(value));
  }
  return S_OK;
}

// The Save As dialog of GridToOffice; false when cancelled. `path` and `type` take the choice.
bool ChooseFile(CLuGridU& grid, long flags, std::u16string* path, int* type) {
  plat::FileDialogRequest request;
  request.owner = grid.Window();
  request.save = true;
  const size_t slash = path->find_last_of(u"/\\");
  const bool folder_exists = slash != std::u16string::npos && Exists(path->substr(0, slash));
  request.initial_file =
      folder_exists || slash == std::u16string::npos ? *path : path->substr(slash + 1);
  request.filters = {
      {u"Excel 통합 문서 (*.xlsx)", u"*.xlsx"}, {u"Excel 97-2003 통합 문서 (*.xls)", u"*.xls"},
      {u"한셀 통합 문서 (*.cell)", u"*.cell"},  {u"넥셀 2003-2007 통합 문서 (*.nxl)", u"*.nxl"},
      {u"OpenOffice Calc (*.ods)", u"*.ods"},   {u"All Files(*.*)", u"*.*"}};
  const int by_type[] = {2, 2, 1, 5, 4, 3};
  request.filter_index = (flags & kOfficeXlsFilter) || *type == kTargetXls ? 2 : by_type[*type];
  request.flags = OFN_OVERWRITEPROMPT;
  request.buffer_chars = kSaveAsChars;
  const plat::FileDialogAnswer answer = plat::PromptService::ShowFileDialog(request);
  if (!answer.ok || answer.files.empty()) return false;
  *path = answer.files[0];
  static const char16_t* const kExtensions[] = {u".xlsx", u".xls", u".cell", u".nxl", u".ods"};
  const int filter = answer.filter_index;
  if (!(flags & kOfficeAppend) && filter >= 1 && filter <= 5 &&
      !EndsWithNoCase(*path, kExtensions[filter - 1]))
    *path += kExtensions[filter - 1];
  *type = filter == 1   ? kTargetXlsx
          : filter == 3 ? kTargetCell
          : filter == 4 ? kTargetNxl
          : filter == 5 ? kTargetOds
                        : kTargetXls;
  return true;
}

// The replace prompt; true to go on.
bool ConfirmReplace(const std::u16string& path) {
  char16_t text[1024];
  std::u16string message = path + u" already exists.   \nDo you want to replace it?";
  message.resize(std::min<size_t>(message.size(), 1023));
  std::copy(message.begin(), message.end(), text);
  text[message.size()] = 0;
  return MessageBoxW(nullptr, text, u"Save As", MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

HRESULT GridToOfficeMember(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT* result) {
  std::u16string sheet_name, path;
  LONG flags = 0, open_type = 0;
  HRESULT hr = args.GetText(0, &sheet_name);
  if (SUCCEEDED(hr)) hr = args.GetText(1, &path);
  if (SUCCEEDED(hr) && !args.IsMissing(2)) hr = args.GetI4(2, &flags);
  if (SUCCEEDED(hr) && !args.IsMissing(3)) hr = args.GetI4(3, &open_type);
  if (FAILED(hr)) return hr;
  if (result) {
    result->vt = VT_BSTR;
    result->bstrVal = nullptr;
  }
  if (grid.Exports().Running()) {
    grid.SetError(GRIDERR_EXPORT_RUNNING, nullptr);
    return S_OK;
  }
  if (CheckMaxLength(path.c_str(), kMaxPathChars, u"GridToExcel-SavePath") ||
      CheckMaxLength(sheet_name.c_str(), kMaxSheetNameChars, u"GridToExcel-SheetName"))
    return S_OK;
  int type = TargetTypeOfPath(path);
  const ColumnMap map = OfficeColumnMap(grid, flags);
  if (static_cast<uint32_t>(map.count) > OfficeMaxColumns(type)) {
    grid.SetError(OfficeErrorId(kOfficeErrColumns, type), nullptr);
    return S_OK;
  }
  if (flags & kOfficeSaveAs) {
    if (!ChooseFile(grid, flags, &path, &type)) {
      grid.SetError(OfficeErrorId(kOfficeErrSaveAs, type), nullptr);
      return S_OK;
    }
    if (static_cast<uint32_t>(map.count) > OfficeMaxColumns(type)) {
      grid.SetError(OfficeErrorId(kOfficeErrColumns, type), nullptr);
      return S_OK;
    }
    // The old file stays until the new one is written whole.
    if (Exists(path) && !ConfirmReplace(path)) return S_OK;
  } else if (!path.empty() && !WorkbookPath(path)) {
    // A page names only the workbook types the export writes.
    const std::u16string detail =
        path + u": only .xls, .xlsx, .ods, .nxl and .cell files are written";
    grid.SetError(OfficeErrorId(kOfficeErrCreate, type), detail.c_str());
    return S_OK;
  } else if (!(flags & kOfficeAppend) && !path.empty() && Exists(path) && !ConfirmReplace(path)) {
    return S_OK;
  }
  CGridExportState& state = ExportState(grid);
  state.m_exportSheetName = sheet_name;
  state.m_exportPath = path;
  state.m_exportFlags = flags;
  state.m_officeOpenType = open_type;
  state.m_exportOpenMode = 0;
  state.m_officeTarget = type;
  state.m_officeTempName.clear();
  RunExportDialog(grid, IDD_GRIDTOOFFICE, &GridToOfficeThreadProc);
  if (result && !state.m_officeTempName.empty())
    result->bstrVal = plat::AllocBstr(state.m_officeTempName);
  if (state.m_workerError) {
    grid.SetError(state.m_workerError,
                  state.m_workerDetail.empty() ? nullptr : state.m_workerDetail.c_str());
  } else if (state.Cancelled()) {
    grid.SetError(OfficeErrorId(kOfficeErrCancelled, type), nullptr);
  } else {
    grid.Events().Fire(GRIDEVENT_OnGridToExcelSuccess, {});
  }
  return S_OK;
}

}  // namespace

LONG OfficeErrorId(LONG xls_id, int target_type) {
  if (target_type == kTargetOds) return xls_id + 40;
  if (target_type == kTargetNxl || target_type == kTargetCell) return xls_id + 20;
  return xls_id;
}

uint32_t OfficeMaxColumns(int target_type) {
  switch (target_type) {
    case kTargetXlsx:
      return 16384;
    case kTargetOds:
      return 1024;
    default:
      return 256;
  }
}

uint32_t OfficeMaxRows(int target_type) {
  return target_type == kTargetXlsx || target_type == kTargetOds ? 1048576 : 65536;
}

CellNumberFormat GetCellNumberFormat(std::u16string_view type_text, int data_type,
                                     int32_t cell_decimals, std::u16string_view cell_text) {
  CellNumberFormat out;
  if (type_text.empty()) {
    if (data_type == kTypeInt || data_type == kTypeDecimal)
      out.decimals = FractionDigits(cell_text);
    return out;
  }
  const auto parts = SplitColons(type_text);
  const std::u16string_view kind = parts[0];
  if (SameNoCase(kind, u"general")) {
    out.kind = kNumberFormatGeneral;
  } else if (SameNoCase(kind, u"text")) {
    out.kind = kNumberFormatText;
  } else if (SameNoCase(kind, u"number") && parts.size() >= 3) {
    out.kind = kNumberFormatNumber;
    int d = cell_decimals != kDecimalsNone && cell_decimals >= 0 ? (cell_decimals & 0x8000FFFF)
                                                                 : LeadingInt(parts[1]);
    if (d < 0) d = FractionDigits(cell_text);
    while (d > 99) d -= 100;
    out.decimals = d < 1 ? 0 : d;
    out.option = SameNoCase(parts[2], u"false") ? 0 : 1;
  } else if (SameNoCase(kind, u"currency") && parts.size() >= 3) {
    out.kind = kNumberFormatCurrency;
    out.decimals = std::max(LeadingInt(parts[1]), 0);
    const std::u16string_view symbol = parts[2];
    out.option = symbol == u"\\" ? 1 : symbol == u"$" ? 2 : SameNoCase(symbol, u"us$") ? 3 : 0;
  } else if (SameNoCase(kind, u"percent")) {
    out.kind = kNumberFormatPercent;
    out.decimals = parts.size() >= 2 ? std::max(LeadingInt(parts[1]), 0) : 0;
  } else if (SameNoCase(kind, u"date")) {
    out.kind = kNumberFormatDate;
    out.option = parts.size() >= 2 && parts[1] == u"1" ? 1 : 0;
  }
  return out;
}

int WriteSpreadsheetBook(CLuGridU& grid) {
  CGridExportState& state = ExportState(grid);
  grid.Events().UnmarshalSinks();
  const int type = state.m_officeTarget;
  auto fail = [&](LONG xls_id, std::u16string detail = {}) {
    state.m_workerError = OfficeErrorId(xls_id, type);
    state.m_workerDetail = std::move(detail);
    return 0;
  };
  if (grid.Columns().empty()) return 1;
  if (!grid.DataSet()) return fail(kOfficeErrCreate, u"no dataset is bound");
  CSpreadsheetBook book;
  book.SetProgressWindow(state.m_exportDlgWnd.load());
  const long flags = state.m_exportFlags;
  const ColumnMap map = OfficeColumnMap(grid, flags);
  if (map.count == 0) return 1;
  SendExportProgress(state, kStageStart);
  const int mode = (flags & kOfficeAppend) ? 2 : 0;

  // The target: the path as given, or a file of the private temporary folder.
  std::u16string target = state.m_exportPath;
  if (target.empty() && !(flags & (kOfficePrint | kOfficeSaveAs))) {
    const std::u16string folder = plat::utf8::ToUtf16(plat::PrivateTempFolder()) + u"/";
    if (flags & kOfficeAppend) {
      target = folder + u"Sheet1" + ExtensionOfType(type);
    } else {
      char name[32];
      std::snprintf(name, sizeof name, "GTO%x", static_cast<unsigned>(GetTickCount() & 0xFFFF));
      target = folder + plat::utf8::ToUtf16(name) + ExtensionOfType(type);
    }
    state.m_officeTempName = target;
  }
  book.SetTarget(target, type);

  if (FAILED(book.CreateBook(mode, state.m_exportSheetName)) || !book.HasSheet())
    return fail(kOfficeErrCreate,
                book.FileName() + (book.ErrorText().empty() ? u"" : u": " + book.ErrorText()));
  SendExportProgress(state, kStageHeader);

  BookExport out(grid, state, map, book);
  uint32_t titles = 0, header = 0;
  if (!out.Titles(0, &titles)) {
    book.ReleaseBook();
    return fail(kOfficeErrTitles);
  }
  if (!out.Header(titles, &header)) {
    book.ReleaseBook();
    return fail(kOfficeErrHeader);
  }
  SendExportProgress(state, kStageRows);
  LONG view_summary = 0;
  grid.get_ViewSummary(&view_summary);
  const uint32_t sheet_rows =
      state.m_officeSheetRows ? std::min(state.m_officeSheetRows, book.MaxRows()) : book.MaxRows();
  // ViewMultiSummary (property 497) puts a second summary row before the one at the bottom.
  const bool multi_summary = view_summary == 1 && grid.StoredBool(497, false);
  const int64_t room = int64_t(sheet_rows) - titles - header - (view_summary == 2 ? 1 : 0) -
                       (view_summary == 1 ? 1 : 0) - (multi_summary ? 1 : 0);
  if (room < 1) {
    book.ReleaseBook();
    return fail(kOfficeErrTitles);
  }
  out.CollectRows();
  const size_t total = out.rows().size();
  const size_t per_sheet = static_cast<size_t>(room);
  const size_t sheets = std::max<size_t>((total + per_sheet - 1) / per_sheet, 1);
  for (size_t k = 0; k < sheets; ++k) {
    if (k > 0) {
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, " - %zu", k);
      if (FAILED(book.AddSheet(state.m_exportSheetName + plat::utf8::ToUtf16(suffix)))) {
        book.ReleaseBook();
        return fail(kOfficeErrCreate);
      }
      if (!out.Titles(0, &titles)) {
        book.ReleaseBook();
        return fail(kOfficeErrTitles);
      }
      if (!out.Header(titles, &header)) {
        book.ReleaseBook();
        return fail(kOfficeErrHeader);
      }
    }
    uint32_t row = titles + header;
    if (view_summary == 2) out.Summary(row++);
    const size_t first = k * per_sheet, last = std::min(total, first + per_sheet);
    if (!out.Rows(first, last, row, &row)) {
      book.ReleaseBook();
      return fail(kOfficeErrRows);
    }
    if (view_summary == 1 && k + 1 == sheets) {
      if (multi_summary) out.Summary(row++, true);
      out.Summary(row);
    }
  }
  SendExportProgress(state, kStageCompleting);
  book.SaveAndOpen((flags & kOfficePrint) != 0, state.m_officeOpenType);
  if (!book.Saved()) return fail(kOfficeErrCreate, book.FileName() + u": " + book.ErrorText());
  return 1;
}

std::span<const ExportMemberEntry> GridToOfficeMembers() {
  static constexpr ExportMemberEntry kMembers[] = {
      {kDispSetExcelTitle, &SetExcelTitleMember},
      {kDispGridToOffice, &GridToOfficeMember},
  };
  return kMembers;
}

}  // namespace gridexport
