// The .xlsx writer over libxlsxwriter in its constant-memory mode: each row goes to the
// library as it leaves the sheet, and the library keeps one row of each worksheet. The
// library writes the package to a file of its own in the private temporary folder; saving
// copies that file into the output.
//
// In constant-memory mode the library drops writes to rows it has passed, so a merge is
// handed to it when its last row goes out: its cells in earlier rows are already written, and
// the blanks it writes into the current row are written over by the row's own cells.
//
// Adding to a workbook (Load): the new sheets are written as a package of their own, then
// the old package is copied part for part, byte for byte, except four parts that list what
// it holds: [Content_Types].xml and xl/_rels/workbook.xml.rels gain the new sheet parts,
// xl/workbook.xml gains the sheets, and xl/styles.xml gains the new number formats, fonts,
// fills, borders and cell formats after its own; the new sheet parts follow, their style
// indexes moved past the old ones. Texts are inline in the new sheets, so the shared strings
// stay as they are.
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "platform/office/book_writers.h"
#include "platform/office/xls_book.h"
#include "platform/office/xlsx_book.h"
#include "platform/office/zip_archive.h"
#include "platform/office/zip_writer.h"
#include "platform/sys/temp.h"

namespace plat::office {

namespace {

// ---- Parts of a package, as text ----

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return n == 0;
    }
    out->insert(out->end(), buffer, buffer + n);
  }
}

bool PartText(const CZipArchive& zip, std::string_view name, std::string* out) {
  out->clear();
  return zip.Extract(name, [out](std::span<const uint8_t> b) {
    out->append(reinterpret_cast<const char*>(b.data()), b.size());
    return true;
  }) == CZipArchive::kOk;
}

// The element <tag ...> ... </tag> (or <tag .../>) at or after `from`: its start, the end of
// its opening tag and its end; false when there is none.
struct Span {
  size_t start = 0, open_end = 0, end = 0;
  bool empty = false;  // written <tag/>
};
bool FindElement(const std::string& xml, std::string_view tag, size_t from, Span* out) {
  for (size_t at = xml.find("<" + std::string(tag), from); at != std::string::npos;
       at = xml.find("<" + std::string(tag), at + 1)) {
    const char next = at + 1 + tag.size() < xml.size() ? xml[at + 1 + tag.size()] : 0;
    if (next != ' ' && next != '>' && next != '/') continue;
    const size_t close = xml.find('>', at);
    if (close == std::string::npos) return false;
    out->start = at;
    out->open_end = close + 1;
    out->empty = xml[close - 1] == '/';
    if (out->empty) {
      out->end = close + 1;
      return true;
    }
    const size_t end = xml.find("</" + std::string(tag) + ">", close);
    if (end == std::string::npos) return false;
    out->end = end + tag.size() + 3;
    return true;
  }
  return false;
}

// The children <child ...> of an element, each as its text.
std::vector<std::string> Children(const std::string& xml, const Span& parent,
                                  std::string_view child) {
  std::vector<std::string> out;
  Span c;
  for (size_t at = parent.open_end; FindElement(xml, child, at, &c) && c.end <= parent.end;
       at = c.end)
    out.push_back(xml.substr(c.start, c.end - c.start));
  return out;
}

// The integer value of attribute `name` in an element's opening tag, or -1.
long Attribute(std::string_view element, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const size_t open_end = element.find('>');
  const size_t at = element.find(key);
  if (at == std::string_view::npos || at > open_end) return -1;
  long v = 0;
  size_t i = at + key.size();
  if (i >= element.size() || element[i] < '0' || element[i] > '9') return -1;
  for (; i < element.size() && element[i] >= '0' && element[i] <= '9' && v < 100000000; ++i)
    v = v * 10 + (element[i] - '0');
  return v;
}

// The element with attribute `name` (in its opening tag) given `value`.
std::string WithAttribute(std::string element, std::string_view name, long value) {
  const std::string key = " " + std::string(name) + "=\"";
  const size_t open_end = element.find('>');
  const size_t at = element.find(key);
  if (at == std::string::npos || at > open_end) return element;
  const size_t start = at + key.size();
  const size_t end = element.find('"', start);
  return element.replace(start, end - start, std::to_string(value));
}

// Adds `add` children at the end of the element `tag` of `xml` and sets its count; false when
// the element is missing. `present` takes how many it held.
bool Append(std::string* xml, std::string_view tag, std::string_view child,
            const std::vector<std::string>& add, size_t* present) {
  Span s;
  if (!FindElement(*xml, tag, 0, &s)) return false;
  const size_t old = Children(*xml, s, child).size();
  if (present) *present = old;
  std::string body;
  for (const auto& a : add) body += a;
  std::string element = xml->substr(s.start, s.end - s.start);
  if (s.empty) {
    element.replace(element.size() - 2, 2, ">" + body + "</" + std::string(tag) + ">");
  } else {
    element.insert(element.size() - tag.size() - 3, body);
  }
  if (Attribute(element, "count") >= 0)
    element = WithAttribute(element, "count", long(old + add.size()));
  xml->replace(s.start, s.end - s.start, element);
  return true;
}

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
  std::string utf8_;  // a text cell's UTF-8, its room kept from cell to cell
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
  bool Load(const std::string& path) override;

 protected:
  std::unique_ptr<Sheet> NewSheet(std::u16string name) override;
  bool WriteFile(int fd, const std::string& write_path) override;

 private:
  bool Open();
  // The old package with the new sheets of the package at `added` put in.
  bool WriteAdded(int fd, const std::string& added);

  // A workbook read to be added to.
  struct Loaded {
    std::vector<uint8_t> bytes;
    CZipArchive zip;
    std::string content_types, workbook, rels, styles;
    CXlsxReader::PackageParts parts;
  };
  std::unique_ptr<Loaded> loaded_;

  lxw_workbook* wb_ = nullptr;
  std::string temp_, tmpdir_;
  std::vector<lxw_format*> realized_;
  std::map<std::string, int> shared_;  // index into realized_ by what the library is told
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
  // What the library is told of the format, as one text: formats that tell it the same share
  // one library format. (The library would file them under one style anyway, but it looks a
  // duplicate up again for every cell written with it.)
  const Font& font = format->GetFont();
  const int num = format->NumFormat();
  const bool named = !font.Name().empty();
  const std::string name = named ? XmlUtf8(font.Name()) : std::string();
  const std::u16string custom =
      num >= kFirstCustomNumFormat ? NumFormatText(num) : std::u16string();
  const std::string num_text = XmlUtf8(custom);
  const bool border = format->Border() != BORDERSTYLE_NONE;
  const bool fill = format->FillPattern() == FILLPATTERN_SOLID;
  char numbers[160];
  std::snprintf(
      numbers, sizeof numbers, "%d%d|%a|%d%d%d|%u|%d|%d|%d|%d|%d:%u|%d:%u|", named, !custom.empty(),
      font.Size() > 0 ? font.Size() : 0.0, font.Bold(), font.Italic(),
      font.Underline() != UNDERLINE_NONE, font.Color(), num >= kFirstCustomNumFormat ? -1 : num,
      format->AlignH(), format->AlignV(), format->Wrap(), border ? format->Border() : 0,
      border ? format->BorderColor() : kColorAuto, fill, fill ? format->FillColor() : kColorAuto);
  std::string key(numbers);
  key.append(name).push_back('\0');
  key.append(num_text);
  if (const auto it = shared_.find(key); it != shared_.end()) {
    format->realized = it->second;
    return realized_[it->second];
  }
  lxw_format* f = workbook_add_format(wb_);
  if (named) format_set_font_name(f, name.c_str());
  if (font.Size() > 0) format_set_font_size(f, font.Size());
  if (font.Bold()) format_set_bold(f);
  if (font.Italic()) format_set_italic(f);
  if (font.Underline() != UNDERLINE_NONE) format_set_underline(f, LXW_UNDERLINE_SINGLE);
  if (font.Color() != kColorAuto) format_set_font_color(f, LxwColor(font.Color()));
  if (num >= kFirstCustomNumFormat) {
    if (!custom.empty()) format_set_num_format(f, num_text.c_str());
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
  if (border) {
    format_set_border(f, static_cast<uint8_t>(format->Border()));
    if (format->BorderColor() != kColorAuto)
      format_set_border_color(f, LxwColor(format->BorderColor()));
  }
  if (fill) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    if (format->FillColor() != kColorAuto) format_set_bg_color(f, LxwColor(format->FillColor()));
  }
  format->realized = static_cast<int>(realized_.size());
  shared_.emplace(std::move(key), format->realized);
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
        XmlUtf8Into(c.text, &utf8_);
        rc = worksheet_write_string(ws_, row.row, col, utf8_.c_str(), f);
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
  if (ok && loaded_) {
    ok = WriteAdded(fd, temp_);
  } else if (ok) {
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
bool XlsxBook::Load(const std::string& path) {
  if (!sheets().empty() || loaded_) {
    SetError("a workbook is read before any sheet is added");
    return false;
  }
  CXlsBook check;
  if (!check.Load(path.c_str()) || check.LoadError() != 0) {
    SetError("the workbook " + path + " cannot be read");
    return false;
  }
  auto loaded = std::make_unique<Loaded>();
  // The parts are the ones the reader takes, found the same way, and each is replaced under
  // the name it is stored with: a book whose parts the reader finds elsewhere would otherwise
  // be saved with the old parts in force and the added sheets lost.
  CXlsxReader::PackageParts& parts = loaded->parts;
  if (!ReadWhole(path, &loaded->bytes) || loaded->zip.Open(loaded->bytes) != CZipArchive::kOk ||
      CXlsxReader::FindParts(loaded->zip, &parts) != CXlsxReader::kOk ||
      !PartText(loaded->zip, "[Content_Types].xml", &loaded->content_types) ||
      !PartText(loaded->zip, parts.workbook, &loaded->workbook) ||
      !PartText(loaded->zip, parts.rels, &loaded->rels) ||
      !PartText(loaded->zip, parts.styles, &loaded->styles)) {
    SetError("the workbook " + path + " is not a package this writer can add to");
    return false;
  }
  Span span;
  for (const char* tag : {"fonts", "fills", "borders", "cellXfs"}) {
    if (!FindElement(loaded->styles, tag, 0, &span)) {
      SetError("the workbook " + path + " has no " + tag + " in its styles");
      return false;
    }
  }
  if (!FindElement(loaded->workbook, "sheets", 0, &span) || span.empty ||
      loaded->rels.find("</Relationships>") == std::string::npos ||
      loaded->content_types.find("</Types>") == std::string::npos) {
    SetError("the workbook " + path + " lists no sheets");
    return false;
  }
  for (const CXlsBoundSheet& b : check.globals().sheets) {
    std::u16string name;
    if (b.name.wide) {
      name = b.name.wide_text;
    } else {
      for (unsigned char c : b.name.narrow) name.push_back(c);
    }
    loaded_names().push_back(std::move(name));
  }
  loaded_ = std::move(loaded);
  return true;
}

bool XlsxBook::WriteAdded(int fd, const std::string& added) {
  Loaded& old = *loaded_;
  std::vector<uint8_t> bytes;
  CZipArchive fresh;
  std::string styles;
  if (!ReadWhole(added, &bytes) || fresh.Open(bytes) != CZipArchive::kOk ||
      !PartText(fresh, "xl/styles.xml", &styles)) {
    SetError("the new sheets could not be read back");
    return false;
  }
  // Styles: the new package's lists go after the old ones; ids move by the old counts.
  std::string merged = old.styles;
  Span span;
  std::map<long, long> formats;  // new custom number format id -> id in the old book
  long next_format = 164;
  if (FindElement(merged, "numFmts", 0, &span))
    for (const auto& f : Children(merged, span, "numFmt"))
      next_format = std::max(next_format, Attribute(f, "numFmtId") + 1);
  std::vector<std::string> new_formats;
  if (FindElement(styles, "numFmts", 0, &span)) {
    for (const auto& f : Children(styles, span, "numFmt")) {
      formats[Attribute(f, "numFmtId")] = next_format;
      new_formats.push_back(WithAttribute(f, "numFmtId", next_format++));
    }
  }
  if (!new_formats.empty() && !Append(&merged, "numFmts", "numFmt", new_formats, nullptr)) {
    // No list of its own: one goes first in the style sheet.
    Span sheet;
    if (!FindElement(merged, "styleSheet", 0, &sheet)) return false;
    std::string list = "<numFmts count=\"" + std::to_string(new_formats.size()) + "\">";
    for (const auto& f : new_formats) list += f;
    merged.insert(sheet.open_end, list + "</numFmts>");
  }
  size_t fonts = 0, fills = 0, borders = 0, xfs = 0;
  auto list = [&](std::string_view tag, std::string_view child) {
    Span s;
    return FindElement(styles, tag, 0, &s) ? Children(styles, s, child)
                                           : std::vector<std::string>();
  };
  bool ok = Append(&merged, "fonts", "font", list("fonts", "font"), &fonts) &&
            Append(&merged, "fills", "fill", list("fills", "fill"), &fills) &&
            Append(&merged, "borders", "border", list("borders", "border"), &borders);
  std::vector<std::string> new_xfs;
  for (std::string xf : list("cellXfs", "xf")) {
    if (long v = Attribute(xf, "fontId"); v >= 0) xf = WithAttribute(xf, "fontId", v + long(fonts));
    if (long v = Attribute(xf, "fillId"); v >= 0) xf = WithAttribute(xf, "fillId", v + long(fills));
    if (long v = Attribute(xf, "borderId"); v >= 0)
      xf = WithAttribute(xf, "borderId", v + long(borders));
    if (long v = Attribute(xf, "numFmtId"); formats.count(v))
      xf = WithAttribute(xf, "numFmtId", formats[v]);
    if (Attribute(xf, "xfId") >= 0) xf = WithAttribute(xf, "xfId", 0);
    new_xfs.push_back(std::move(xf));
  }
  ok = ok && Append(&merged, "cellXfs", "xf", new_xfs, &xfs);
  if (!ok) {
    SetError("the styles of the workbook could not take the new ones");
    return false;
  }

  // The new sheet parts, with free names, ids and relationship ids.
  std::string workbook = old.workbook, rels = old.rels, types = old.content_types;
  long sheet_id = 0, rel_id = 0;
  if (FindElement(workbook, "sheets", 0, &span))
    for (const auto& sh : Children(workbook, span, "sheet"))
      sheet_id = std::max(sheet_id, Attribute(sh, "sheetId"));
  for (size_t at = rels.find("Id=\"rId"); at != std::string::npos;
       at = rels.find("Id=\"rId", at + 1))
    rel_id = std::max(rel_id, std::atol(rels.c_str() + at + 7));
  std::vector<std::pair<std::string, std::string>> parts;  // name, XML
  // The new sheets go beside the workbook part ("xl/" of "xl/workbook.xml").
  const std::string folder =
      old.parts.workbook.substr(0, old.parts.workbook.rfind('/') + 1);
  int file = 1;
  for (size_t i = 0; i < sheets().size(); ++i) {
    std::string xml;
    if (!PartText(fresh, "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", &xml)) {
      SetError("the new sheets could not be read back");
      return false;
    }
    // Style indexes past the old book's.
    for (const char* key : {" s=\"", " style=\""}) {
      for (size_t at = xml.find(key); at != std::string::npos; at = xml.find(key, at + 1)) {
        const size_t start = at + std::strlen(key);
        const size_t end = xml.find('"', start);
        const long v = std::atol(xml.substr(start, end - start).c_str());
        xml.replace(start, end - start, std::to_string(v + long(xfs)));
      }
    }
    while (old.zip.Find(folder + "worksheets/sheet" + std::to_string(file) + ".xml")) ++file;
    const std::string target = "worksheets/sheet" + std::to_string(file++) + ".xml";
    const std::string rid = "rId" + std::to_string(++rel_id);
    std::string name;
    for (char c : XmlUtf8(sheets()[i]->Name())) {
      if (c == '&')
        name += "&amp;";
      else if (c == '<')
        name += "&lt;";
      else if (c == '>')
        name += "&gt;";
      else if (c == '"')
        name += "&quot;";
      else
        name.push_back(c);
    }
    const size_t sheets_end = workbook.find("</sheets>");
    // The relationship prefix is declared on the element itself: a package may declare it
    // per sheet rather than on the workbook.
    workbook.insert(
        sheets_end,
        "<sheet xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "name=\"" +
            name + "\" sheetId=\"" + std::to_string(++sheet_id) + "\" r:id=\"" + rid + "\"/>");
    rels.insert(rels.find("</Relationships>"), "<Relationship Id=\"" + rid +
                                                   "\" "
                                                   "Type=\"http://schemas.openxmlformats.org/"
                                                   "officeDocument/2006/relationships/worksheet\" "
                                                   "Target=\"" +
                                                   target + "\"/>");
    types.insert(types.find("</Types>"),
                 "<Override PartName=\"/" + folder + target +
                     "\" "
                     "ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
    parts.emplace_back(folder + target, std::move(xml));
  }

  CZipWriter zip([fd](std::span<const uint8_t> b) { return WriteAll(fd, b.data(), b.size()); });
  int rc = CZipWriter::kOk;
  // Each changed part under the name it is stored with (names are found without regard to case).
  std::map<std::string, const std::string*> changed;
  for (const auto& [name, text] : {std::pair{std::string("[Content_Types].xml"), &types},
                                   {old.parts.workbook, &workbook},
                                   {old.parts.rels, &rels},
                                   {old.parts.styles, &merged}})
    if (const CZipArchive::Entry* e = old.zip.Find(name)) changed[e->name] = text;
  for (const CZipArchive::Entry& e : old.zip.entries()) {
    if (rc != CZipWriter::kOk) break;
    if (auto it = changed.find(e.name); it != changed.end()) {
      rc = zip.AddEntry(e.name, *it->second);
    } else {
      rc =
          zip.AddRawEntry(e.name, e.method, e.crc, e.uncompressed,
                          std::span<const uint8_t>(old.bytes).subspan(e.data_offset, e.compressed));
    }
  }
  for (const auto& [name, xml] : parts)
    if (rc == CZipWriter::kOk) rc = zip.AddEntry(name, xml);
  if (rc == CZipWriter::kOk) rc = zip.Finish();
  if (rc == CZipWriter::kErrTooLarge) SetError("the workbook is too large for a zip without zip64");
  return rc == CZipWriter::kOk;
}
}  // namespace

std::unique_ptr<Book> MakeXlsxBook() { return std::make_unique<XlsxBook>(); }

}  // namespace plat::office
