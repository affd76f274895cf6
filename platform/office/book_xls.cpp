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
//
// Adding to a workbook (Load): its stream is kept record for record. The new fonts, number
// formats, XFs and BOUNDSHEETs go in after the last record of their kind, the new strings in
// CONTINUE records after its shared string table (whose counts are raised), and the new
// sheets after its own; the stream positions that moved are rewritten: the BOUNDSHEET
// offsets, the EXTSST buckets and the DBCELL positions of each sheet's INDEX. New formats
// take the palette as it is (the nearest colour), so the old sheets keep their colours.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <map>
#include <optional>

#include "platform/office/book_writers.h"
#include "platform/office/compound_doc.h"
#include "platform/office/compound_doc_writer.h"
#include "platform/office/xls_book.h"
#include "platform/office/xls_writer.h"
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
constexpr uint16_t kIndexRecord = 0x020B;
// The palette a workbook without a PALETTE record shows (indexes 8 to 63).
constexpr uint32_t kDefaultPalette[xls::kPaletteColours] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// The FONT index of the n-th FONT record (index 4 does not exist).
uint16_t FontRecordIndex(size_t record) {
  return static_cast<uint16_t>(record < 4 ? record : record + 1);
}

// What adding to a workbook keeps of it.
struct LoadedStream {
  std::vector<uint8_t> stream;
  size_t globals_end = 0, sheets_end = 0;
  size_t font_end = 0, format_end = 0, xf_end = 0, boundsheet_end = 0, eof_pos = 0;
  std::optional<size_t> sst_pos, sst_end, extsst_pos;
  uint32_t font_records = 0, xf_count = 0, sst_unique = 0;
  uint16_t next_format = kFirstCustomNumFormat;
  std::vector<size_t> boundsheets;  // positions of the BOUNDSHEET records
  std::vector<size_t> indexes;      // positions of the sheets' INDEX records
};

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
  // The shared string index of a text in the file.
  uint32_t StringIndex(std::u16string_view text) { return sst_base_ + sst.Add(text); }
  bool Load(const std::string& path) override;
  CXlsSstWriter sst;

 protected:
  std::unique_ptr<Sheet> NewSheet(std::u16string name) override {
    return std::make_unique<XlsSheet>(this, std::move(name));
  }
  bool WriteFile(int fd, const std::string& write_path) override;

 private:
  uint8_t ColourIndex(uint32_t rgb);
  uint16_t FontIndex(const Font& font);
  bool ReadStream(std::vector<uint8_t> stream, LoadedStream& out);
  // The globals and old sheets of a loaded workbook with the new records put in.
  bool WriteAdded(int fd, std::vector<XlsSheet*>& sheets, std::vector<std::vector<uint8_t>>& heads,
                  std::vector<std::vector<uint8_t>>& tails);

  std::vector<xls::FontFields> fonts_;
  std::map<std::tuple<uint16_t, bool, bool, uint8_t, uint16_t, std::u16string>, uint16_t>
      font_index_;
  std::vector<xls::XfFields> xfs_;
  std::map<std::array<int, 11>, uint16_t> xf_index_;
  std::array<uint32_t, xls::kPaletteColours> palette_{};
  size_t palette_used_ = 0;
  std::optional<LoadedStream> loaded_;
  uint32_t sst_base_ = 0;
  size_t font_base_ = 4;  // FONT records before the new ones
  uint16_t format_base_ = kFirstCustomNumFormat;
  uint16_t default_xf_ = kDefaultCellXf;
  uint16_t first_xf_ = kFirstFormatXf;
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
        xls::WriteLabelSst(body, r, col, xls_->XfOf(c.format), xls_->StringIndex(c.text));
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
  if (!loaded_ && key == std::make_tuple(kDefaultFontHeight, false, false, uint8_t{0},
                                         xls::kAutoColour, std::u16string(kDefaultFontName)))
    return 0;
  if (auto it = font_index_.find(key); it != font_index_.end()) return it->second;
  if (fonts_.size() >= kMaxFonts) return 0;
  const uint16_t index = FontRecordIndex(font_base_ + fonts_.size());
  fonts_.push_back(f);
  font_index_.emplace(key, index);
  return index;
}

uint16_t XlsBook::XfOf(Format* format) {
  if (format == nullptr) return default_xf_;
  if (format->realized >= 0) return static_cast<uint16_t>(format->realized);
  xls::XfFields xf;
  xf.font = FontIndex(format->GetFont());
  const int num = format->NumFormat();
  xf.format = static_cast<uint16_t>(NumFormatText(num).empty() ? 0
                                    : num >= kFirstCustomNumFormat
                                        ? format_base_ + (num - kFirstCustomNumFormat)
                                        : num);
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
  uint16_t index = default_xf_;
  if (auto it = xf_index_.find(key); it != xf_index_.end()) {
    index = it->second;
  } else if (first_xf_ + xfs_.size() < kMaxXfs) {
    index = static_cast<uint16_t>(first_xf_ + xfs_.size());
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
      uint16_t width = 0, xf = 0;
      bool hidden = false;
    };
    std::vector<Col> cols(MaxColumns());
    for (const BookColumn& c : s.Columns()) {
      for (uint32_t k = c.first; k <= c.last && k < cols.size(); ++k) {
        cols[k].set = true;
        cols[k].width = static_cast<uint16_t>(std::clamp(std::lround(c.width * 256), 0L, 65535L));
        cols[k].xf = c.format ? XfOf(c.format) : default_xf_;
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
    xls::WriteWindow2(tail, i == 0 && !loaded_);
    std::vector<xls::MergeRange> merges;
    for (const BookMerge& m : s.Merges())
      merges.push_back({static_cast<uint16_t>(m.first_row), static_cast<uint16_t>(m.last_row),
                        static_cast<uint16_t>(m.first_column),
                        static_cast<uint16_t>(m.last_column)});
    xls::WriteMergedCells(tail, merges);
    xls::WriteEof(tail);
  }

  if (loaded_) return WriteAdded(fd, sheets, heads, tails);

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

// ---- Adding to a workbook ----

bool XlsBook::Load(const std::string& path) {
  if (!sheets().empty() || loaded_) {
    SetError("a workbook is read before any sheet is added");
    return false;
  }
  // The project's reader must take the whole workbook first.
  CXlsBook check;
  if (!check.Load(path.c_str()) || check.LoadError() != 0) {
    SetError("the workbook " + path + " cannot be read");
    return false;
  }
  CCompoundDoc doc;
  std::vector<uint8_t> stream;
  if (!doc.Open(path.c_str(), CSectorFile::kModeRead) ||
      doc.ReadStream("Workbook", stream) != CCompoundDoc::kOk) {
    SetError("the workbook " + path + " has no BIFF8 workbook stream");
    return false;
  }
  LoadedStream loaded;
  if (!ReadStream(std::move(stream), loaded)) {
    SetError("the workbook " + path + " is not a BIFF8 workbook this writer can add to");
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
  sst_base_ = loaded.sst_unique;
  font_base_ = loaded.font_records;
  format_base_ = loaded.next_format;
  xf_index_.clear();
  first_xf_ = static_cast<uint16_t>(loaded.xf_count);
  default_xf_ = loaded.xf_count > kDefaultCellXf ? kDefaultCellXf : 0;
  palette_used_ = palette_.size();  // new colours take the nearest of the palette as it is
  loaded_ = std::move(loaded);
  return true;
}

// Walks the globals and every sheet substream, noting where new records go and which
// positions must move. False for anything it cannot account for.
bool XlsBook::ReadStream(std::vector<uint8_t> stream, LoadedStream& out) {
  const size_t n = stream.size();
  const uint8_t* b = stream.data();
  auto header = [&](size_t pos, uint16_t* id, uint16_t* size) {
    if (pos > n || n - pos < 4) return false;
    *id = support::LoadLE16(b + pos);
    *size = support::LoadLE16(b + pos + 2);
    return n - pos - 4 >= *size;
  };
  uint16_t id = 0, size = 0;
  if (!header(0, &id, &size) || id != xls::kBof || size < 4 || support::LoadLE16(b + 4) != 0x0600 ||
      support::LoadLE16(b + 6) != xls::kGlobalsSubstream)
    return false;
  std::copy(std::begin(kDefaultPalette), std::end(kDefaultPalette), palette_.begin());
  size_t pos = 0;
  bool ended = false;
  while (!ended && header(pos, &id, &size)) {
    // A record with the CONTINUE records after it is one unit: new records go after all of it.
    size_t next = pos + 4 + size;
    for (uint16_t cid, csize;
         id != xls::kEof && header(next, &cid, &csize) && cid == xls::kContinue;)
      next += 4 + csize;
    const uint8_t* d = b + pos + 4;
    switch (id) {
      case xls::kFont:
        ++out.font_records;
        out.font_end = next;
        break;
      case xls::kFormat:
        if (size >= 2)
          out.next_format = std::max<uint16_t>(out.next_format, support::LoadLE16(d) + 1);
        out.format_end = next;
        break;
      case xls::kXf:
        ++out.xf_count;
        out.xf_end = next;
        break;
      case xls::kPalette:
        for (size_t i = 0; i < palette_.size() && size >= 2 + 4 * (i + 1); ++i)
          palette_[i] = uint32_t(d[2 + 4 * i]) << 16 | uint32_t(d[3 + 4 * i]) << 8 | d[4 + 4 * i];
        break;
      case xls::kBoundSheet:
        if (size < 6) return false;
        out.boundsheets.push_back(pos);
        out.boundsheet_end = next;
        break;
      case xls::kSst: {
        if (size < 8 || out.sst_pos) return false;
        out.sst_pos = pos;
        out.sst_unique = support::LoadLE32(d + 4);
        out.sst_end = next;
        break;
      }
      case xls::kExtSst:
        out.extsst_pos = pos;
        break;
      case xls::kEof:
        out.eof_pos = pos;
        out.globals_end = next;
        ended = true;
        break;
      default:
        break;
    }
    pos = next;
  }
  if (!ended || out.font_records == 0 || out.xf_count == 0 || out.boundsheets.empty() ||
      out.next_format == 0)
    return false;
  if (out.format_end == 0) out.format_end = out.font_end;
  // The substreams after the globals, one after the other as readers walk them: each from
  // its BOF to the EOF that closes it (substreams nested in it included). What follows the
  // last one (padding, or bytes no reader reaches) is left behind, and every sheet the
  // BOUNDSHEETs name must lie among them. They must all be worksheets: the project's reader
  // reads no sheet after a chart, macro sheet or module, so a sheet added after one would
  // be saved where it never reads it back.
  size_t p = out.globals_end;
  while (header(p, &id, &size) && id == xls::kBof) {
    if (size < 4 || support::LoadLE16(b + p + 6) != xls::kWorksheetSubstream) return false;
    int depth = 0;
    while (header(p, &id, &size)) {
      if (id == xls::kBof) ++depth;
      if (id == kIndexRecord) out.indexes.push_back(p);
      p += 4 + size;
      if (id == xls::kEof && --depth == 0) break;
    }
    if (depth != 0) return false;
  }
  // A BOF whose record runs past the stream still starts a sheet for the reader: a sheet
  // added here would not be the one after the others.
  if (n - p >= 2 && support::LoadLE16(b + p) == xls::kBof) return false;
  out.sheets_end = p;
  for (size_t at : out.boundsheets) {
    const size_t bof = support::LoadLE32(b + at + 4);
    if (bof < out.globals_end || bof >= out.sheets_end || !header(bof, &id, &size) ||
        id != xls::kBof)
      return false;
  }
  out.stream = std::move(stream);
  return true;
}

bool XlsBook::WriteAdded(int fd, std::vector<XlsSheet*>& sheets,
                         std::vector<std::vector<uint8_t>>& heads,
                         std::vector<std::vector<uint8_t>>& tails) {
  LoadedStream& old = *loaded_;
  const uint8_t* b = old.stream.data();
  // The records to put in, each before the old record at its position.
  struct Insert {
    size_t pos;
    std::vector<uint8_t> bytes;
  };
  std::vector<Insert> inserts;
  auto add = [&](size_t pos) -> std::vector<uint8_t>& {
    inserts.push_back({pos, {}});
    return inserts.back().bytes;
  };
  {
    auto& fonts = add(old.font_end);
    for (const auto& f : fonts_) xls::WriteFont(fonts, f);
    auto& formats = add(old.format_end);
    for (size_t i = 0; i < CustomNumFormats().size(); ++i)
      xls::WriteFormat(formats, static_cast<uint16_t>(format_base_ + i), CustomNumFormats()[i]);
    auto& xfs = add(old.xf_end);
    for (const auto& xf : xfs_) xls::WriteXf(xfs, xf);
  }
  std::vector<size_t> positions;  // of the new BOUNDSHEETs' offset fields, in their insert
  {
    auto& bound = add(old.boundsheet_end);
    for (XlsSheet* s : sheets) positions.push_back(xls::WriteBoundSheet(bound, s->Name()));
  }
  if (old.sst_pos) {
    sst.WriteContinuation(add(*old.sst_end));
  } else if (sst.unique() > 0) {
    sst.Write(add(old.eof_pos));
  }
  std::stable_sort(inserts.begin(), inserts.end(),
                   [](const Insert& x, const Insert& y) { return x.pos < y.pos; });
  auto moved = [&](size_t pos) {
    size_t shift = 0;
    for (const Insert& i : inserts)
      if (i.pos <= pos) shift += i.bytes.size();
    return pos + shift;
  };

  std::vector<uint8_t> globals;
  size_t at = 0;
  std::vector<size_t> new_bound_at;  // where each insert landed
  for (const Insert& i : inserts) {
    globals.insert(globals.end(), b + at, b + i.pos);
    at = i.pos;
    new_bound_at.push_back(globals.size());
    globals.insert(globals.end(), i.bytes.begin(), i.bytes.end());
  }
  globals.insert(globals.end(), b + at, b + old.globals_end);
  // Where the BOUNDSHEET insert landed after sorting.
  size_t bound_base = 0;
  for (size_t k = 0; k < inserts.size(); ++k)
    if (inserts[k].pos == old.boundsheet_end && !inserts[k].bytes.empty() &&
        support::LoadLE16(inserts[k].bytes.data()) == xls::kBoundSheet)
      bound_base = new_bound_at[k];

  // Old sheets follow the new globals: every position in them moves by the same amount.
  const int64_t sheet_shift = int64_t(globals.size()) - int64_t(old.globals_end);
  for (size_t p : old.boundsheets) {
    uint8_t* field = globals.data() + moved(p) + 4;
    support::StoreLE32(field,
                       static_cast<uint32_t>(int64_t(support::LoadLE32(field)) + sheet_shift));
  }
  if (old.sst_pos) {
    uint8_t* d = globals.data() + moved(*old.sst_pos) + 4;
    support::StoreLE32(d, support::LoadLE32(d) + sst.total());
    support::StoreLE32(d + 4, support::LoadLE32(d + 4) + static_cast<uint32_t>(sst.unique()));
  }
  if (old.extsst_pos) {
    const size_t p = moved(*old.extsst_pos);
    const uint16_t size = support::LoadLE16(globals.data() + p + 2);
    for (size_t k = 0; 2 + 8 * (k + 1) <= size; ++k) {
      uint8_t* field = globals.data() + p + 4 + 2 + 8 * k;
      support::StoreLE32(field, static_cast<uint32_t>(moved(support::LoadLE32(field))));
    }
  }
  std::vector<uint8_t> old_sheets(b + old.globals_end, b + old.sheets_end);
  for (size_t p : old.indexes) {
    const size_t q = p - old.globals_end;
    const uint16_t size = support::LoadLE16(old_sheets.data() + q + 2);
    for (size_t f = 16; f + 4 <= size; f += 4) {
      uint8_t* field = old_sheets.data() + q + 4 + f;
      support::StoreLE32(field,
                         static_cast<uint32_t>(int64_t(support::LoadLE32(field)) + sheet_shift));
    }
  }
  uint64_t pos = globals.size() + old_sheets.size();
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (pos > 0xFFFFFFFFull) {
      SetError("the workbook is too large for the .xls format");
      return false;
    }
    support::StoreLE32(globals.data() + bound_base + positions[i], static_cast<uint32_t>(pos));
    pos += heads[i].size() + sheets[i]->body.size() + tails[i].size();
  }
  std::vector<uint8_t> padding;
  if (pos < CCompoundDocWriter::kMinStreamSize)
    padding.resize(CCompoundDocWriter::kMinStreamSize - pos);
  CCompoundDocWriter::Stream stream{u"Workbook", {globals, old_sheets}};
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
