// The .xls writer: a BIFF8 "Workbook" stream in a compound document. Each sheet's cell records
// are made as its rows go out; the globals (fonts, number formats, XFs, palette, sheet list,
// shared strings) are made when the book is saved, then the sheets follow them.
//
// Stream written
//   globals   BOF(5) CODEPAGE WINDOW1 FONT x n FORMAT x n XF x n STYLE PALETTE
//             BOUNDSHEET x sheets SST CONTINUE... EXTSST EOF
//   per sheet BOF(16) COLINFO x n DIMENSIONS (ROW cells...) WINDOW2 MERGEDCELLS x n EOF
//   zeros up to 4096 bytes when shorter (the container's stream cutoff)
// XFs 0-14 are style XFs and 15 the default cell XF, as every reader expects; a format's XF
// follows from 16. FONT index 4 does not exist in the format, so the fifth FONT record is
// index 5. Colours are palette indexes: each colour asked for takes the next of the 56
// palette entries, and past 56 colours the nearest one is used.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <map>

#include "formats/compound_doc_writer.h"
#include "formats/xls_writer.h"
#include "platform/office/book_writers.h"
#include "support/endian.h"

namespace plat::office {

namespace {
constexpr uint16_t kDefaultCellXf = 15;
constexpr uint16_t kFirstFormatXf = 16;
// XFs the format holds (BIFF8's own limit is 4050 with the style XFs).
constexpr size_t kMaxXfs = 4000;
constexpr size_t kMaxFonts = 500;
constexpr uint8_t kFirstPaletteIndex = 8;
constexpr uint16_t kDefaultFontHeight = 200;  // 10 points
constexpr const char16_t* kDefaultFontName = u"Arial";

class XlsBook;

class XlsSheet : public Sheet {
 public:
  XlsSheet(XlsBook* book, std::u16string name);
  std::vector<uint8_t> body;
  uint32_t first_row = UINT32_MAX, end_row = 0;
  uint32_t first_column = UINT32_MAX, end_column = 0;

 protected:
  bool EmitRow(const BookRow& row) override;

 private:
  XlsBook* xls_;
};

class XlsBook : public Book {
 public:
  XlsBook() : Book(BookType::kXls) {}

  uint16_t XfOf(Format* format);
  CXlsSstWriter sst;

 protected:
  std::unique_ptr<Sheet> NewSheet(std::u16string name) override {
    return std::make_unique<XlsSheet>(this, std::move(name));
  }
  bool WriteFile(int fd, const std::string& write_path) override;

 private:
  uint8_t ColourIndex(uint32_t rgb);
  uint16_t FontIndex(const Font& font);

  std::vector<xls::FontFields> fonts_;
  std::map<std::tuple<uint16_t, bool, bool, uint8_t, uint16_t, std::u16string>, uint16_t>
      font_index_;
  std::vector<xls::XfFields> xfs_;
  std::map<std::array<int, 11>, uint16_t> xf_index_;
  std::array<uint32_t, xls::kPaletteColours> palette_{};
  size_t palette_used_ = 0;
};

XlsSheet::XlsSheet(XlsBook* book, std::u16string name) : Sheet(book, std::move(name)), xls_(book) {}

bool XlsSheet::EmitRow(const BookRow& row) {
  const auto r = static_cast<uint16_t>(row.row);
  const bool has_height = row.height >= 0;
  uint16_t first = 0, end = 0;
  bool any = false;
  for (const BookCell& c : row.cells) {
    if (c.kind == BookCell::Kind::kBlank && c.format == nullptr) continue;
    if (!any) first = static_cast<uint16_t>(c.column);
    end = static_cast<uint16_t>(c.column + 1);
    any = true;
  }
  if (!any && !has_height && !row.hidden && row.format == nullptr) return true;
  const uint16_t height =
      has_height ? static_cast<uint16_t>(std::min(std::lround(row.height * 20), 8192L)) : 255;
  xls::WriteRow(body, r, first, end, height, has_height, row.hidden,
                row.format ? xls_->XfOf(row.format) : -1);
  first_row = std::min(first_row, row.row);
  end_row = std::max(end_row, row.row + 1);
  if (any) {
    first_column = std::min<uint32_t>(first_column, first);
    end_column = std::max<uint32_t>(end_column, end);
  }
  for (const BookCell& c : row.cells) {
    const auto col = static_cast<uint16_t>(c.column);
    switch (c.kind) {
      case BookCell::Kind::kText:
        xls::WriteLabelSst(body, r, col, xls_->XfOf(c.format), xls_->sst.Add(c.text));
        break;
      case BookCell::Kind::kNumber:
        xls::WriteNumber(body, r, col, xls_->XfOf(c.format), c.number);
        break;
      case BookCell::Kind::kBlank:
        if (c.format) xls::WriteBlank(body, r, col, xls_->XfOf(c.format));
        break;
    }
  }
  return true;
}

uint8_t XlsBook::ColourIndex(uint32_t rgb) {
  for (size_t i = 0; i < palette_used_; ++i)
    if (palette_[i] == rgb) return static_cast<uint8_t>(kFirstPaletteIndex + i);
  if (palette_used_ < palette_.size()) {
    palette_[palette_used_] = rgb;
    return static_cast<uint8_t>(kFirstPaletteIndex + palette_used_++);
  }
  // Every entry taken: the nearest colour.
  auto distance = [rgb](uint32_t c) {
    const int dr = int(c >> 16 & 0xFF) - int(rgb >> 16 & 0xFF);
    const int dg = int(c >> 8 & 0xFF) - int(rgb >> 8 & 0xFF);
    const int db = int(c & 0xFF) - int(rgb & 0xFF);
    return dr * dr + dg * dg + db * db;
  };
  size_t best = 0;
  for (size_t i = 1; i < palette_.size(); ++i)
    if (distance(palette_[i]) < distance(palette_[best])) best = i;
  return static_cast<uint8_t>(kFirstPaletteIndex + best);
}

uint16_t XlsBook::FontIndex(const Font& font) {
  xls::FontFields f;
  f.height = kDefaultFontHeight;
  f.name = kDefaultFontName;
  if (font.Size() > 0)
    f.height = static_cast<uint16_t>(std::clamp(std::lround(font.Size() * 20), 20L, 8191L));
  f.italic = font.Italic();
  f.bold = font.Bold();
  f.underline = font.Underline() != UNDERLINE_NONE ? 1 : 0;
  if (font.Color() != kColorAuto) f.colour = ColourIndex(font.Color());
  if (!font.Name().empty()) f.name = font.Name().substr(0, 255);
  const auto key = std::make_tuple(f.height, f.italic, f.bold, f.underline, f.colour, f.name);
  if (key == std::make_tuple(kDefaultFontHeight, false, false, uint8_t{0}, xls::kAutoColour,
                             std::u16string(kDefaultFontName)))
    return 0;
  if (auto it = font_index_.find(key); it != font_index_.end()) return it->second;
  if (fonts_.size() >= kMaxFonts) return 0;
  // Records 0-3 are the defaults; the next record is index 5.
  const auto index = static_cast<uint16_t>(fonts_.size() + 5);
  fonts_.push_back(f);
  font_index_.emplace(key, index);
  return index;
}

uint16_t XlsBook::XfOf(Format* format) {
  if (format == nullptr) return kDefaultCellXf;
  if (format->realized >= 0) return static_cast<uint16_t>(format->realized);
  xls::XfFields xf;
  xf.font = FontIndex(format->GetFont());
  const int num = format->NumFormat();
  xf.format = static_cast<uint16_t>(NumFormatText(num).empty() ? 0 : num);
  xf.align_h = static_cast<uint8_t>(std::clamp(format->AlignH(), 0, 3));
  xf.align_v = static_cast<uint8_t>(std::clamp(format->AlignV(), 0, 2));
  xf.wrap = format->Wrap();
  xf.border = static_cast<uint8_t>(std::clamp(format->Border(), 0, 13));
  if (xf.border && format->BorderColor() != kColorAuto)
    xf.border_colour = ColourIndex(format->BorderColor());
  if (format->FillPattern() == FILLPATTERN_SOLID) {
    xf.fill = 1;
    if (format->FillColor() != kColorAuto) xf.fill_colour = ColourIndex(format->FillColor());
  }
  const std::array<int, 11> key{xf.font,   xf.format,        xf.align_h, xf.align_v,     xf.wrap,
                                xf.border, xf.border_colour, xf.fill,    xf.fill_colour, 0,
                                0};
  uint16_t index = kDefaultCellXf;
  if (auto it = xf_index_.find(key); it != xf_index_.end()) {
    index = it->second;
  } else if (xfs_.size() < kMaxXfs) {
    index = static_cast<uint16_t>(kFirstFormatXf + xfs_.size());
    xfs_.push_back(xf);
    xf_index_.emplace(key, index);
  }
  format->realized = index;
  return index;
}

bool XlsBook::WriteFile(int fd, const std::string&) {
  std::vector<XlsSheet*> sheets;
  for (auto& s : this->sheets()) sheets.push_back(static_cast<XlsSheet*>(s.get()));
  if (sheets.empty()) {
    SetError("a workbook needs a sheet");
    return false;
  }
  // Sheet headers and tails first: column widths and merges ask for XFs.
  std::vector<std::vector<uint8_t>> heads(sheets.size()), tails(sheets.size());
  for (size_t i = 0; i < sheets.size(); ++i) {
    XlsSheet& s = *sheets[i];
    auto& head = heads[i];
    xls::WriteBof(head, xls::kWorksheetSubstream);
    // Column widths: later calls win for each column.
    struct Col {
      bool set = false;
      uint16_t width = 0, xf = kDefaultCellXf;
      bool hidden = false;
    };
    std::vector<Col> cols(MaxColumns());
    for (const BookColumn& c : s.Columns()) {
      for (uint32_t k = c.first; k <= c.last && k < cols.size(); ++k) {
        cols[k].set = true;
        cols[k].width = static_cast<uint16_t>(std::clamp(std::lround(c.width * 256), 0L, 65535L));
        cols[k].xf = c.format ? XfOf(c.format) : kDefaultCellXf;
        cols[k].hidden = c.hidden;
      }
    }
    for (size_t k = 0; k < cols.size();) {
      if (!cols[k].set) {
        ++k;
        continue;
      }
      size_t e = k;
      while (e + 1 < cols.size() && cols[e + 1].set && cols[e + 1].width == cols[k].width &&
             cols[e + 1].xf == cols[k].xf && cols[e + 1].hidden == cols[k].hidden)
        ++e;
      xls::WriteColInfo(head, static_cast<uint16_t>(k), static_cast<uint16_t>(e), cols[k].width,
                        cols[k].xf, cols[k].hidden);
      k = e + 1;
    }
    if (s.first_row == UINT32_MAX) {
      xls::WriteDimensions(head, 0, 0, 0, 0);
    } else {
      xls::WriteDimensions(head, s.first_row, s.end_row,
                           static_cast<uint16_t>(s.first_column == UINT32_MAX ? 0 : s.first_column),
                           static_cast<uint16_t>(s.end_column));
    }
    auto& tail = tails[i];
    xls::WriteWindow2(tail, i == 0);
    std::vector<xls::MergeRange> merges;
    for (const BookMerge& m : s.Merges())
      merges.push_back({static_cast<uint16_t>(m.first_row), static_cast<uint16_t>(m.last_row),
                        static_cast<uint16_t>(m.first_column),
                        static_cast<uint16_t>(m.last_column)});
    xls::WriteMergedCells(tail, merges);
    xls::WriteEof(tail);
  }

  std::vector<uint8_t> globals;
  xls::WriteBof(globals, xls::kGlobalsSubstream);
  xls::WriteCodePage(globals);
  xls::WriteWindow1(globals);
  xls::FontFields base;
  base.height = kDefaultFontHeight;
  base.name = kDefaultFontName;
  for (int i = 0; i < 4; ++i) xls::WriteFont(globals, base);
  for (const auto& f : fonts_) xls::WriteFont(globals, f);
  for (size_t i = 0; i < CustomNumFormats().size(); ++i)
    xls::WriteFormat(globals, static_cast<uint16_t>(kFirstCustomNumFormat + i),
                     CustomNumFormats()[i]);
  xls::XfFields style;
  style.style = true;
  for (int i = 0; i < 15; ++i) xls::WriteXf(globals, style);
  xls::WriteXf(globals, xls::XfFields());
  for (const auto& xf : xfs_) xls::WriteXf(globals, xf);
  xls::WriteNormalStyle(globals);
  xls::WritePalette(globals, palette_);
  std::vector<size_t> positions;
  for (XlsSheet* s : sheets) positions.push_back(xls::WriteBoundSheet(globals, s->Name()));
  sst.Write(globals);
  xls::WriteEof(globals);

  uint64_t at = globals.size();
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (at > 0xFFFFFFFFull) {
      SetError("the workbook is too large for the .xls format");
      return false;
    }
    support::StoreLE32(globals.data() + positions[i], static_cast<uint32_t>(at));
    at += heads[i].size() + sheets[i]->body.size() + tails[i].size();
  }
  std::vector<uint8_t> padding;
  if (at < CCompoundDocWriter::kMinStreamSize)
    padding.resize(CCompoundDocWriter::kMinStreamSize - at);

  CCompoundDocWriter::Stream stream{u"Workbook", {}};
  stream.parts.push_back(globals);
  for (size_t i = 0; i < sheets.size(); ++i) {
    stream.parts.push_back(heads[i]);
    stream.parts.push_back(sheets[i]->body);
    stream.parts.push_back(tails[i]);
  }
  stream.parts.push_back(padding);
  const int rc = CCompoundDocWriter::Write({stream}, [fd](std::span<const uint8_t> bytes) {
    return WriteAll(fd, bytes.data(), bytes.size());
  });
  if (rc == CCompoundDocWriter::kErrTooLarge)
    SetError("the workbook is too large for the .xls format");
  return rc == CCompoundDocWriter::kOk;
}
}  // namespace

std::unique_ptr<Book> MakeXlsBook() { return std::make_unique<XlsBook>(); }

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace plat::office
