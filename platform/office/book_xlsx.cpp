// The .xlsx writer over libxlsxwriter in its constant-memory mode: each row goes to the
// library as it leaves the sheet, and the library keeps one row of each worksheet. The
// library writes the package to a file of its own in the private temporary folder; saving
// copies that file into the output.
//
// In constant-memory mode the library drops writes to rows it has passed, so a merge is
// handed to it when its last row goes out: its cells in earlier rows are already written, and
// the blanks it writes into the current row are written over by the row's own cells.
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/office/book_writers.h"
#include "platform/sys/temp.h"

namespace plat::office {

namespace {

lxw_color_t LxwColor(uint32_t rgb) { return rgb == 0 ? lxw_color_t{LXW_COLOR_BLACK} : rgb; }

class XlsxBook;

class XlsxSheet : public Sheet {
 public:
  XlsxSheet(XlsxBook* book, std::u16string name, lxw_worksheet* ws);
  lxw_worksheet* ws() const { return ws_; }

 protected:
  bool EmitRow(const BookRow& row) override;

 private:
  struct Pending {
    BookMerge range;
    lxw_format* format;
  };
  void Merge(const Pending& p);
  XlsxBook* xlsx_;
  lxw_worksheet* ws_;
  std::vector<Pending> pending_;
};

class XlsxBook : public Book {
 public:
  XlsxBook() : Book(BookType::kXlsx) {}
  ~XlsxBook() override {
    if (wb_) {
      // Never saved: the library's state goes without writing the package.
      lxw_workbook_free(wb_);
      ::unlink(temp_.c_str());
    }
  }

  lxw_format* Realize(Format* format);

 protected:
  std::unique_ptr<Sheet> NewSheet(std::u16string name) override;
  bool WriteFile(int fd, const std::string& write_path) override;

 private:
  bool Open();

  lxw_workbook* wb_ = nullptr;
  std::string temp_, tmpdir_;
  std::vector<lxw_format*> realized_;
  bool closed_ = false;
};

XlsxSheet::XlsxSheet(XlsxBook* book, std::u16string name, lxw_worksheet* ws)
    : Sheet(book, std::move(name)), xlsx_(book), ws_(ws) {}

bool XlsxBook::Open() {
  if (wb_) return true;
  if (closed_) {
    SetError("the workbook was saved already");
    return false;
  }
  tmpdir_ = plat::PrivateTempFolder();
  if (tmpdir_.empty()) {
    SetError("the private temporary folder cannot be used");
    return false;
  }
  std::string pattern = tmpdir_ + "/book-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    SetError(std::string("cannot make a temporary file: ") + std::strerror(errno));
    return false;
  }
  ::close(fd);
  temp_ = pattern;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir_.data();
  wb_ = workbook_new_opt(temp_.c_str(), &options);
  if (!wb_) {
    ::unlink(temp_.c_str());
    SetError("the workbook library could not start a workbook");
    return false;
  }
  return true;
}

std::unique_ptr<Sheet> XlsxBook::NewSheet(std::u16string name) {
  if (!Open()) return nullptr;
  lxw_worksheet* ws = workbook_add_worksheet(wb_, XmlUtf8(name).c_str());
  if (!ws) {
    SetError("the workbook library refused the sheet name");
    return nullptr;
  }
  return std::make_unique<XlsxSheet>(this, std::move(name), ws);
}

lxw_format* XlsxBook::Realize(Format* format) {
  if (format == nullptr || wb_ == nullptr) return nullptr;
  if (format->realized >= 0) return realized_[format->realized];
  lxw_format* f = workbook_add_format(wb_);
  const Font& font = format->GetFont();
  if (!font.Name().empty()) format_set_font_name(f, XmlUtf8(font.Name()).c_str());
  if (font.Size() > 0) format_set_font_size(f, font.Size());
  if (font.Bold()) format_set_bold(f);
  if (font.Italic()) format_set_italic(f);
  if (font.Underline() != UNDERLINE_NONE) format_set_underline(f, LXW_UNDERLINE_SINGLE);
  if (font.Color() != kColorAuto) format_set_font_color(f, LxwColor(font.Color()));
  const int num = format->NumFormat();
  if (num >= kFirstCustomNumFormat) {
    const std::u16string text = NumFormatText(num);
    if (!text.empty()) format_set_num_format(f, XmlUtf8(text).c_str());
  } else if (num > 0 && num < kFirstCustomNumFormat) {
    format_set_num_format_index(f, static_cast<uint8_t>(num));
  }
  switch (format->AlignH()) {
    case ALIGNH_LEFT:
      format_set_align(f, LXW_ALIGN_LEFT);
      break;
    case ALIGNH_CENTER:
      format_set_align(f, LXW_ALIGN_CENTER);
      break;
    case ALIGNH_RIGHT:
      format_set_align(f, LXW_ALIGN_RIGHT);
      break;
    default:
      break;
  }
  switch (format->AlignV()) {
    case ALIGNV_TOP:
      format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
      break;
    case ALIGNV_CENTER:
      format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
      break;
    default:
      break;
  }
  if (format->Wrap()) format_set_text_wrap(f);
  if (format->Border() != BORDERSTYLE_NONE) {
    format_set_border(f, static_cast<uint8_t>(format->Border()));
    if (format->BorderColor() != kColorAuto)
      format_set_border_color(f, LxwColor(format->BorderColor()));
  }
  if (format->FillPattern() == FILLPATTERN_SOLID) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    if (format->FillColor() != kColorAuto) format_set_bg_color(f, LxwColor(format->FillColor()));
  }
  format->realized = static_cast<int>(realized_.size());
  realized_.push_back(f);
  return f;
}

bool XlsxSheet::EmitRow(const BookRow& row) {
  lxw_format* row_format = xlsx_->Realize(row.format);
  if (row.height >= 0 || row.hidden || row_format) {
    lxw_row_col_options options{};
    options.hidden = row.hidden ? 1 : 0;
    const double height = row.height >= 0 ? row.height : LXW_DEF_ROW_HEIGHT;
    if (worksheet_set_row_opt(ws_, row.row, height, row_format, &options) != LXW_NO_ERROR)
      return false;
  }
  // Merges that start here. One within this row goes to the library before the row's cells
  // (which then write over its blanks); a taller one when its last row has gone out.
  for (const BookCell& c : row.cells) {
    if (!c.merge_first || c.covered) continue;
    const Pending p{{row.row, c.merge_last_row, c.column, c.merge_last_column},
                    xlsx_->Realize(c.format)};
    if (p.range.last_row == row.row) {
      Merge(p);
    } else {
      pending_.push_back(p);
    }
  }
  for (const BookCell& c : row.cells) {
    const auto col = static_cast<lxw_col_t>(c.column);
    lxw_format* f = xlsx_->Realize(c.format);
    lxw_error rc = LXW_NO_ERROR;
    switch (c.kind) {
      case BookCell::Kind::kText:
        rc = worksheet_write_string(ws_, row.row, col, XmlUtf8(c.text).c_str(), f);
        break;
      case BookCell::Kind::kNumber:
        rc = std::isfinite(c.number) ? worksheet_write_number(ws_, row.row, col, c.number, f)
                                     : worksheet_write_blank(ws_, row.row, col, f);
        break;
      case BookCell::Kind::kBlank:
        if (f) rc = worksheet_write_blank(ws_, row.row, col, f);
        break;
    }
    if (rc != LXW_NO_ERROR) return false;
  }
  // Taller merges whose last row this is: this row is the library's current one now, so the
  // first cell's row is behind it and only this row's covered cells are written (blank, as
  // they already are).
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->range.last_row == row.row) {
      Merge(*it);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

void XlsxSheet::Merge(const Pending& p) {
  worksheet_merge_range(ws_, p.range.first_row, static_cast<lxw_col_t>(p.range.first_column),
                        p.range.last_row, static_cast<lxw_col_t>(p.range.last_column), "",
                        p.format);
}

bool XlsxBook::WriteFile(int fd, const std::string&) {
  if (!wb_) {
    SetError("a workbook needs a sheet");
    return false;
  }
  for (auto& s : sheets()) {
    auto* sheet = static_cast<XlsxSheet*>(s.get());
    for (const BookColumn& c : sheet->Columns()) {
      lxw_row_col_options options{};
      options.hidden = c.hidden ? 1 : 0;
      worksheet_set_column_opt(sheet->ws(), static_cast<lxw_col_t>(c.first),
                               static_cast<lxw_col_t>(c.last), c.width, Realize(c.format),
                               &options);
    }
  }
  const lxw_error rc = workbook_close(wb_);
  wb_ = nullptr;
  closed_ = true;
  bool ok = rc == LXW_NO_ERROR;
  if (!ok) SetError(std::string("the workbook library failed: ") + lxw_strerror(rc));
  if (ok) {
    const int in = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    ok = in >= 0;
    char buffer[1 << 16];
    while (ok) {
      const ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      ok = WriteAll(fd, buffer, static_cast<size_t>(n));
    }
    if (in >= 0) ::close(in);
  }
  ::unlink(temp_.c_str());
  return ok;
}
}  // namespace

std::unique_ptr<Book> MakeXlsxBook() { return std::make_unique<XlsxBook>(); }

}  // namespace plat::office
