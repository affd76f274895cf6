// The book interface: what every kind shares (sheet names, bounds, the current row, merges,
// number format ids, saving through an output file); book_xls.cpp, book_xlsx.cpp and
// book_ods.cpp write the files.
#include "platform/office/spreadsheet_book.h"

#include <algorithm>

#include "platform/office/book_writers.h"
#include "platform/sys/output_file.h"
#include "platform/sys/utf8.h"

namespace plat::office {

namespace {
struct Limits {
  uint32_t rows, columns;
};
Limits LimitsOf(BookType type) {
  switch (type) {
    case BookType::kXls:
      return {65536, 256};
    case BookType::kXlsx:
      return {1048576, 16384};
    case BookType::kOds:
      return {1048576, 1024};
  }
  return {0, 0};
}

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? c - 0x20 : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

// Cuts text at the cell limit without splitting a surrogate pair.
std::u16string_view CutCellText(std::u16string_view text) {
  if (text.size() <= kMaxCellText) return text;
  size_t n = kMaxCellText;
  if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return text.substr(0, n);
}
}  // namespace

// ---- Sheet ----

Sheet::~Sheet() = default;

bool Sheet::Check(uint32_t row, uint32_t column) const {
  return row < book_->MaxRows() && column < book_->MaxColumns();
}

bool Sheet::Reach(uint32_t row) {
  if (has_current_) {
    if (row == current_.row) return true;
    if (row < current_.row || !Flush()) return false;
  } else if (emitted_ && row <= last_row_) {
    return false;
  }
  // Rows between that only merges cover still get their covered cells.
  for (uint32_t r = emitted_ ? last_row_ + 1 : 0; r < row && !open_merges_.empty(); ++r) {
    const bool covered = std::any_of(
        open_merges_.begin(), open_merges_.end(),
        [&](const OpenMerge& m) { return m.range.first_row <= r && r <= m.range.last_row; });
    if (!covered) continue;
    StartRow(r);
    if (!Flush()) return false;
  }
  StartRow(row);
  return true;
}

void Sheet::StartRow(uint32_t row) {
  // The cell list and the cells' texts keep their room from row to row: a sheet's rows are
  // alike.
  for (BookCell& c : current_.cells) {
    if (!c.text.empty()) spare_texts_.push_back(std::move(c.text));
  }
  current_.cells.clear();
  current_.row = row;
  current_.height = -1;
  current_.hidden = false;
  current_.format = nullptr;
  has_current_ = true;
}

bool Sheet::Finish() {
  if (!Flush()) return false;
  while (!open_merges_.empty()) {
    uint32_t last = 0;
    for (const OpenMerge& m : open_merges_) last = std::max(last, m.range.last_row);
    if (!Reach(last) || !Flush()) return false;
  }
  return true;
}

BookCell& Sheet::CellAt(uint32_t column) {
  auto& cells = current_.cells;
  // Cells mostly come left to right.
  if (cells.empty() || cells.back().column < column) {
    BookCell& cell = cells.emplace_back();
    cell.column = column;
    if (!spare_texts_.empty()) {
      cell.text = std::move(spare_texts_.back());
      cell.text.clear();
      spare_texts_.pop_back();
    }
    return cell;
  }
  auto it = std::lower_bound(cells.begin(), cells.end(), column,
                             [](const BookCell& c, uint32_t col) { return c.column < col; });
  if (it == cells.end() || it->column != column) {
    it = cells.insert(it, BookCell());
    it->column = column;
  }
  return *it;
}

bool Sheet::WriteStr(uint32_t row, uint32_t column, std::u16string_view text, Format* format) {
  if (!Check(row, column) || !Reach(row)) return false;
  BookCell& c = CellAt(column);
  // An empty text is a blank cell with the format (what each kind's readers show alike).
  c.kind = text.empty() ? BookCell::Kind::kBlank : BookCell::Kind::kText;
  c.text.assign(CutCellText(text));
  c.format = format;
  return true;
}

bool Sheet::WriteNum(uint32_t row, uint32_t column, double value, Format* format) {
  if (!Check(row, column) || !Reach(row)) return false;
  BookCell& c = CellAt(column);
  c.kind = BookCell::Kind::kNumber;
  c.number = value;
  c.text.clear();
  c.format = format;
  return true;
}

bool Sheet::WriteBlank(uint32_t row, uint32_t column, Format* format) {
  if (!Check(row, column) || !Reach(row)) return false;
  BookCell& c = CellAt(column);
  c.kind = BookCell::Kind::kBlank;
  c.text.clear();
  c.format = format;
  return true;
}

bool Sheet::SetCol(uint32_t first, uint32_t last, double width, Format* format, bool hidden) {
  if (first > last || !Check(0, last)) return false;
  columns_.push_back({first, last, width < 0 ? 0 : width, hidden, format});
  return true;
}

bool Sheet::SetRow(uint32_t row, double height, Format* format, bool hidden) {
  if (!Check(row, 0) || !Reach(row)) return false;
  current_.height = height;
  current_.format = format;
  current_.hidden = hidden;
  return true;
}

bool Sheet::SetMerge(uint32_t first_row, uint32_t last_row, uint32_t first_column,
                     uint32_t last_column) {
  if (first_row > last_row || first_column > last_column) return false;
  if (first_row == last_row && first_column == last_column) return false;
  if (!Check(last_row, last_column) || !Reach(first_row)) return false;
  BookCell& first = CellAt(first_column);
  first.merge_first = true;
  first.merge_last_row = last_row;
  first.merge_last_column = last_column;
  const BookMerge m{first_row, last_row, first_column, last_column};
  merges_.push_back(m);
  open_merges_.push_back({m, first.format});
  return true;
}

bool Sheet::Flush() {
  if (!has_current_) return true;
  has_current_ = false;
  const uint32_t r = current_.row;
  for (OpenMerge& m : open_merges_) {
    if (r < m.range.first_row || r > m.range.last_row) continue;
    // The covered cells are blank, whatever was written into them: only the first cell's
    // value shows, in every kind of file. Without a format of their own they take the first
    // cell's, so its borders and fill show across.
    if (r == m.range.first_row) m.format = CellAt(m.range.first_column).format;
    for (uint32_t c = m.range.first_column; c <= m.range.last_column; ++c) {
      if (r == m.range.first_row && c == m.range.first_column) continue;
      BookCell& cell = CellAt(c);
      cell.kind = BookCell::Kind::kBlank;
      cell.text.clear();
      cell.number = 0;
      if (cell.format == nullptr) cell.format = m.format;
      cell.covered = true;
    }
  }
  const bool ok = EmitRow(current_);
  emitted_ = true;
  last_row_ = r;
  std::erase_if(open_merges_, [r](const OpenMerge& m) { return m.range.last_row <= r; });
  current_.cells.clear();
  return ok;
}

// ---- Book ----

Book::~Book() = default;

std::unique_ptr<Book> Book::Create(BookType type) {
  switch (type) {
    case BookType::kXls:
      return MakeXlsBook();
    case BookType::kXlsx:
      return MakeXlsxBook();
    case BookType::kOds:
      return MakeOdsBook();
  }
  return nullptr;
}

uint32_t Book::MaxRows() const { return LimitsOf(type_).rows; }
uint32_t Book::MaxColumns() const { return LimitsOf(type_).columns; }

bool Book::Load(const std::string& path) {
  SetError("cannot add to the workbook " + path + ": this kind of book is only written");
  return false;
}

Sheet* Book::AddSheet(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxSheetName) {
    SetError("a sheet name holds 1 to 31 characters");
    return nullptr;
  }
  if (name.find_first_of(u"[]:*?/\\") != std::u16string_view::npos || name.front() == u'\'' ||
      name.back() == u'\'') {
    SetError("a sheet name holds none of []:*?/\\ and does not begin or end with '");
    return nullptr;
  }
  for (const auto& n : loaded_names_) {
    if (SameName(n, name)) {
      SetError("the book already has a sheet of that name");
      return nullptr;
    }
  }
  for (const auto& s : sheets_) {
    if (SameName(s->Name(), name)) {
      SetError("the book already has a sheet of that name");
      return nullptr;
    }
  }
  if (!sheets_.empty() && !sheets_.back()->Finish()) {
    SetError("the sheet before could not be written");
    return nullptr;
  }
  auto sheet = NewSheet(std::u16string(name));
  if (!sheet) return nullptr;
  sheets_.push_back(std::move(sheet));
  return sheets_.back().get();
}

Format* Book::AddFormat(const Format* like) {
  formats_.push_back(like ? std::make_unique<Format>(*like) : std::make_unique<Format>());
  formats_.back()->realized = -1;
  return formats_.back().get();
}

Font* Book::AddFont(const Font* like) {
  fonts_.push_back(like ? std::make_unique<Font>(*like) : std::make_unique<Font>());
  return fonts_.back().get();
}

int Book::AddCustomNumFormat(std::u16string_view text) {
  for (size_t i = 0; i < custom_.size(); ++i)
    if (custom_[i] == text) return kFirstCustomNumFormat + static_cast<int>(i);
  custom_.emplace_back(text);
  return kFirstCustomNumFormat + static_cast<int>(custom_.size() - 1);
}

uint32_t Book::ColorPack(int red, int green, int blue) {
  return uint32_t(red & 0xFF) << 16 | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF);
}

std::u16string Book::NumFormatText(int id) const {
  switch (id) {
    case NUMFORMAT_GENERAL:
      return u"General";
    case NUMFORMAT_NUMBER:
      return u"0";
    case NUMFORMAT_NUMBER_D2:
      return u"0.00";
    case NUMFORMAT_NUMBER_SEP:
      return u"#,##0";
    case NUMFORMAT_NUMBER_SEP_D2:
      return u"#,##0.00";
    case NUMFORMAT_PERCENT:
      return u"0%";
    case NUMFORMAT_PERCENT_D2:
      return u"0.00%";
    case NUMFORMAT_TEXT:
      return u"@";
    default:
      break;
  }
  if (id >= kFirstCustomNumFormat && size_t(id - kFirstCustomNumFormat) < custom_.size())
    return custom_[id - kFirstCustomNumFormat];
  return {};
}

bool Book::Save(const std::string& path) {
  for (const auto& s : sheets_) {
    if (!s->Finish()) {
      if (error_.empty()) SetError("a sheet could not be written");
      return false;
    }
  }
  plat::OutputFile out;
  std::string why;
  if (!out.Open(path, &why)) {
    SetError(why);
    return false;
  }
  if (!WriteFile(out.Fd(), out.WritePath())) {
    if (error_.empty()) SetError("the workbook could not be written to " + path);
    return false;
  }
  if (!out.Commit(&why)) {
    SetError(why);
    return false;
  }
  return true;
}

std::string XmlUtf8(std::u16string_view text) {
  std::string out;
  XmlUtf8Into(text, &out);
  return out;
}

void XmlUtf8Into(std::u16string_view text, std::string* into) {
  std::string& out = *into;
  // Printable ASCII, what nearly every cell holds, is its own bytes: tested and copied
  // without a branch per character.
  bool printable = true;
  for (char16_t c : text) printable &= c >= 0x20 && c < 0x80;
  if (printable) {
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
    return;
  }
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF) continue;
    plat::utf8::AppendCodePoint(c, out);
  }
}

}  // namespace plat::office
