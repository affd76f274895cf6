// Saving a workbook model: each sheet's cells go to the book interface row by row, with one
// book format per cell style and number format, the merges that start in a row set while it
// is current, and the sheet's column widths and row heights. Entered texts are typed as the
// application types what a user enters.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/office/sheet_model.h"
#include "platform/office/spreadsheet_book.h"
#include "platform/sys/utf8.h"

namespace plat::office {

namespace {

std::u16string LowerExtension(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"/\\");
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)) {
    return {};
  }
  std::u16string ext(path.substr(dot + 1));
  for (auto& c : ext)
    if (c >= u'A' && c <= u'Z') c += 0x20;
  return ext;
}

// A number as the application reads an entered text: an optional sign, digits (in groups of
// three when commas separate them), an optional fraction and exponent, an optional "%".
bool ReadsAsNumber(std::u16string_view text, double* value) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 64) return false;
  bool percent = false;
  if (text.back() == u'%') {
    percent = true;
    text.remove_suffix(1);
  }
  // The number's characters without its group separators (and without a "+", which the
  // conversion below does not take), at most 64 of them.
  char ascii[72];
  size_t n = 0;
  size_t i = 0;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    if (text[i] == u'-') ascii[n++] = '-';
    ++i;
  }
  size_t digits = 0, group = 0;
  bool grouped = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      ascii[n++] = static_cast<char>(c);
      ++digits;
      ++group;
    } else if (c == u',' && digits > 0 && (!grouped ? group <= 3 : group == 3)) {
      grouped = true;
      group = 0;
    } else {
      break;
    }
  }
  if (grouped && group != 3) return false;
  if (i < text.size() && text[i] == u'.') {
    ascii[n++] = '.';
    for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      ascii[n++] = static_cast<char>(text[i]);
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ascii[n++] = 'e';
    ++i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ascii[n++] = static_cast<char>(text[i++]);
    size_t exp_digits = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++exp_digits) {
      ascii[n++] = static_cast<char>(text[i]);
    }
    if (exp_digits == 0) return false;
  }
  if (i != text.size()) return false;
  // The nearest double, as strtod gives it; strtod itself for a number beyond the doubles'
  // range (infinity, which is refused, or one too small, which reads as 0).
  double v = 0;
  const auto [end, ec] = std::from_chars(ascii, ascii + n, v);
  if (ec == std::errc::result_out_of_range) {
    ascii[n] = '\0';
    v = std::strtod(ascii, nullptr);
  } else if (ec != std::errc() || end != ascii + n) {
    return false;
  }
  if (!std::isfinite(v)) return false;
  *value = percent ? v / 100 : v;
  return true;
}

int BuiltInFormat(std::u16string_view text) {
  static constexpr std::pair<std::u16string_view, int> kBuiltIn[] = {
      {u"0", NUMFORMAT_NUMBER},           {u"0.00", NUMFORMAT_NUMBER_D2},
      {u"#,##0", NUMFORMAT_NUMBER_SEP},   {u"#,##0.00", NUMFORMAT_NUMBER_SEP_D2},
      {u"0%", NUMFORMAT_PERCENT},         {u"0.00%", NUMFORMAT_PERCENT_D2},
      {u"@", NUMFORMAT_TEXT},
  };
  if (text.empty()) return NUMFORMAT_GENERAL;
  for (const auto& [t, id] : kBuiltIn)
    if (t == text) return id;
  return -1;
}

class SheetWriter {
 public:
  SheetWriter(Book& book, const SheetModel& model) : book_(book), model_(model) {}

  bool Write(Sheet& sheet, std::string* error) {
    for (const auto& [col, width] : model_.column_widths) {
      if (col < book_.MaxColumns() && !sheet.SetCol(col, col, width)) return Fail(error, "a column");
    }
    // The rows anything happens in, ascending: cells, merges' first rows and heights.
    std::map<uint32_t, std::vector<const SheetRange*>> merges_at;
    for (const SheetRange& m : model_.merges) merges_at[m.row1].push_back(&m);
    auto cell = model_.cells.begin();
    auto merge = merges_at.begin();
    auto height = model_.row_heights.begin();
    for (;;) {
      uint64_t row = UINT64_MAX;
      if (cell != model_.cells.end()) row = std::min<uint64_t>(row, cell->first.first);
      if (merge != merges_at.end()) row = std::min<uint64_t>(row, merge->first);
      if (height != model_.row_heights.end()) row = std::min<uint64_t>(row, height->first);
      if (row == UINT64_MAX) break;
      const uint32_t r = static_cast<uint32_t>(row);
      if (r >= book_.MaxRows()) {
        *error = "the sheet \"" + plat::utf8::FromUtf16(model_.name) + "\" has more rows than a " +
                 Kind() + " sheet holds";
        return false;
      }
      for (; cell != model_.cells.end() && cell->first.first == r; ++cell) {
        if (!WriteCell(sheet, r, cell->first.second, cell->second)) {
          *error = "the sheet \"" + plat::utf8::FromUtf16(model_.name) +
                   "\" has more columns than a " + Kind() + " sheet holds";
          return false;
        }
      }
      if (merge != merges_at.end() && merge->first == r) {
        for (const SheetRange* m : merge->second) {
          if (m->col2 >= book_.MaxColumns() || m->row2 >= book_.MaxRows() ||
              !sheet.SetMerge(m->row1, m->row2, m->col1, m->col2)) {
            return Fail(error, "a merged block");
          }
        }
        ++merge;
      }
      if (height != model_.row_heights.end() && height->first == r) {
        if (!sheet.SetRow(r, height->second)) return Fail(error, "a row height");
        ++height;
      }
    }
    return true;
  }

 private:
  const char* Kind() const {
    return book_.Type() == BookType::kXls ? ".xls" : book_.Type() == BookType::kXlsx ? ".xlsx" : ".ods";
  }
  bool Fail(std::string* error, const char* what) {
    *error = std::string(what) + " of the sheet \"" + plat::utf8::FromUtf16(model_.name) +
             "\" could not be written";
    if (!book_.ErrorMessage().empty()) *error += ": " + book_.ErrorMessage();
    return false;
  }

  Format* FormatFor(uint32_t style, const std::u16string& number_format) {
    // By style, then among the few number formats each style is used with.
    if (formats_.empty()) formats_.resize(model_.styles.size());
    auto& known = style < formats_.size() ? formats_[style] : unknown_styles_[style];
    for (const auto& [text, format] : known)
      if (text == number_format) return format;
    Format* f = nullptr;
    const CellStyle& s = style < model_.styles.size() ? model_.styles[style] : CellStyle();
    if (style != 0 || !number_format.empty()) {
      Font font;
      if (!s.font_name.empty()) font.SetName(s.font_name);
      font.SetSize(s.font_size);
      font.SetBold(s.bold);
      font.SetItalic(s.italic);
      font.SetUnderline(s.underline ? UNDERLINE_SINGLE : UNDERLINE_NONE);
      font.SetColor(s.font_color == kNoColor ? kColorAuto : s.font_color);
      f = book_.AddFormat();
      f->SetFont(&font);
      int id = BuiltInFormat(number_format);
      f->SetNumFormat(id >= 0 ? id : book_.AddCustomNumFormat(number_format));
      f->SetAlignH(s.align_h);
      f->SetAlignV(s.align_v);
      f->SetWrap(s.wrap);
      f->SetBorder(s.border == 2 ? BORDERSTYLE_MEDIUM : s.border ? BORDERSTYLE_THIN : BORDERSTYLE_NONE);
      if (s.border_color != kNoColor) f->SetBorderColor(s.border_color);
      if (s.fill_color != kNoColor) {
        f->SetFillPattern(FILLPATTERN_SOLID);
        f->SetPatternForegroundColor(s.fill_color);
      }
    }
    known.emplace_back(number_format, f);
    return f;
  }

  bool WriteCell(Sheet& sheet, uint32_t row, uint32_t col, const SheetCell& cell) {
    if (col >= book_.MaxColumns()) return false;
    Format* format = FormatFor(cell.style, cell.number_format);
    double number = 0;
    bool is_number = false;
    if (cell.kind == CellKind::kNumber) {
      is_number = ReadsAsNumber(cell.value, &number);
    } else if (cell.kind == CellKind::kEntered && cell.number_format != u"@") {
      is_number = ReadsAsNumber(cell.value, &number);
    }
    if (is_number) return sheet.WriteNum(row, col, number, format);
    if (cell.value.empty()) return sheet.WriteBlank(row, col, format);
    return sheet.WriteStr(row, col, cell.value, format);
  }

  Book& book_;
  const SheetModel& model_;
  using Formats = std::vector<std::pair<std::u16string, Format*>>;  // by number format
  std::vector<Formats> formats_;                                    // by style
  std::map<uint32_t, Formats> unknown_styles_;                      // styles past the sheet's list
};

}  // namespace

bool SaveKindFor(int file_format, std::u16string_view path, double version, SaveKind* kind) {
  switch (file_format) {
    case 0:
      break;
    case 56:     // the 97-2003 workbook
    case 43:     // the 95/97 workbook
    case -4143:  // the "normal" workbook of versions before 12
      *kind = SaveKind::kXls;
      return true;
    case 51:  // the open XML workbook
      *kind = SaveKind::kXlsx;
      return true;
    case 60:  // the open document spreadsheet
      *kind = SaveKind::kOds;
      return true;
    default:
      return false;
  }
  const std::u16string ext = LowerExtension(path);
  if (ext == u"xls") {
    *kind = SaveKind::kXls;
  } else if (ext == u"xlsx") {
    *kind = SaveKind::kXlsx;
  } else if (ext == u"ods") {
    *kind = SaveKind::kOds;
  } else {
    *kind = version < 12 ? SaveKind::kXls : SaveKind::kXlsx;
  }
  return true;
}

bool WriteWorkbookModel(const WorkbookModel& model, const std::string& path, SaveKind kind,
                        std::string* error) {
  const BookType type = kind == SaveKind::kXls    ? BookType::kXls
                        : kind == SaveKind::kXlsx ? BookType::kXlsx
                                                  : BookType::kOds;
  std::unique_ptr<Book> book = Book::Create(type);
  if (!model.opened_from.empty()) {
    std::string from = plat::utf8::FromUtf16(model.opened_from);
    std::replace(from.begin(), from.end(), '\\', '/');
    if (!book->Load(from)) {
      *error = "the sheets of " + from + " cannot be kept: " + book->ErrorMessage();
      return false;
    }
  }
  if (model.sheets.empty() && model.opened_from.empty()) {
    *error = "the workbook has no sheet";
    return false;
  }
  for (const auto& sheet_model : model.sheets) {
    Sheet* sheet = book->AddSheet(sheet_model->name);
    if (!sheet) {
      *error = "the sheet \"" + plat::utf8::FromUtf16(sheet_model->name) +
               "\" cannot be added: " + book->ErrorMessage();
      return false;
    }
    SheetWriter writer(*book, *sheet_model);
    if (!writer.Write(*sheet, error)) return false;
  }
  if (!book->Save(path)) {
    *error = book->ErrorMessage();
    return false;
  }
  return true;
}

}  // namespace plat::office
