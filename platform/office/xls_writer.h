// The workbook record writer: appends the records of a BIFF8 "Workbook" stream to a byte
// buffer, each with the layout documented beside it (every number little-endian). Record ids
// and the header (id u16, data size u16, data) are those of xls_records.h; no record's data
// passes 8224 bytes, and the shared string table continues in CONTINUE records.
//
// Strings: an 8-bit count (short string) or 16-bit count (long string), then an option byte
// (bit 0: 16-bit characters), then the characters: one byte each when every unit is at most
// U+00FF, UTF-16 otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/office/xls_records.h"

namespace xls {
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kColInfo = 0x007D;
constexpr uint16_t kPalette = 0x0092;
constexpr uint16_t kMergedCells = 0x00E5;

constexpr size_t kMaxRecordData = 8224;
// Ranges one MERGEDCELLS record carries (2 + 1026 x 8 bytes stays below kMaxRecordData).
constexpr size_t kMergesPerRecord = 1026;
// The colours a PALETTE record lists: indexes 8 to 63.
constexpr size_t kPaletteColours = 56;
constexpr uint16_t kAutoColour = 0x7FFF;  // FONT colour "automatic"

// Record header and data; the data must not pass kMaxRecordData.
void AppendRecord(std::vector<uint8_t>& out, uint16_t id, std::span<const uint8_t> data);
// The short (8-bit count) and long (16-bit count) strings; the text is cut at the count's limit.
void AppendShortString(std::vector<uint8_t>& out, std::u16string_view text);
void AppendLongString(std::vector<uint8_t>& out, std::u16string_view text);

// BOF (16 bytes): version 0x0600, type (5 globals, 16 worksheet), build 6560, year 1997,
// history flags 0xC1 (u32), lowest version 6 (u32).
void WriteBof(std::vector<uint8_t>& out, uint16_t type);
void WriteEof(std::vector<uint8_t>& out);
// CODEPAGE (2 bytes): 1200, the strings are UTF-16.
void WriteCodePage(std::vector<uint8_t>& out);
// WINDOW1 (18 bytes): h, v, width, height (twips), options 0x38, active sheet, first tab,
// selected tabs 1, tab ratio 600.
void WriteWindow1(std::vector<uint8_t>& out);

// FONT: height (twips) u16, options u16 (bit 0 bold, bit 1 italic), colour index u16, weight u16
// (400 or 700), escapement u16, underline u8 (1 single), family u8, charset u8, reserved u8, name
// as a short string.
struct FontFields {
  uint16_t height = 200;
  bool italic = false, bold = false;
  uint8_t underline = 0;
  uint16_t colour = kAutoColour;
  std::u16string name = u"Arial";
};
void WriteFont(std::vector<uint8_t>& out, const FontFields& f);
// FORMAT: index u16, the format text as a long string.
void WriteFormat(std::vector<uint8_t>& out, uint16_t index, std::u16string_view text);

// XF (20 bytes):
//   0  u16 font index           2  u16 format index
//   4  u16 bit 0 locked, bit 2 style XF, bits 4-15 parent style XF (0xFFF for a style XF)
//   6  u8  bits 0-2 horizontal (0 general, 1 left, 2 centre, 3 right), bit 3 wrap,
//          bits 4-6 vertical (0 top, 1 centre, 2 bottom)
//   7  u8  rotation             8  u8 indent and shrink
//   9  u8  attributes set here: 0x04 format, 0x08 font, 0x10 alignment, 0x20 border,
//          0x40 fill, 0x80 protection (a style XF sets the bits it leaves to its cells)
//   10 u32 border styles: left bits 0-3, right 4-7, top 8-11, bottom 12-15; colour index of
//          left bits 16-22, right bits 23-29
//   14 u32 top colour bits 0-6, bottom colour bits 7-13, fill pattern bits 26-31
//   18 u16 pattern colour bits 0-6, pattern background colour bits 7-13
struct XfFields {
  uint16_t font = 0, format = 0;
  bool style = false;
  uint8_t align_h = 0, align_v = 2;
  bool wrap = false;
  uint8_t border = 0;          // the same line style on all four sides
  uint8_t border_colour = 64;  // system window text
  uint8_t fill = 0;            // 1 solid
  uint8_t fill_colour = 64, fill_background = 65;
};
void WriteXf(std::vector<uint8_t>& out, const XfFields& xf);
// STYLE of the built-in Normal style: XF index 0 | 0x8000, built-in id 0, level 0xFF.
void WriteNormalStyle(std::vector<uint8_t>& out);
// PALETTE: count u16 (56), then per colour R, G, B, 0.
void WritePalette(std::vector<uint8_t>& out, std::span<const uint32_t, kPaletteColours> rgb);
// BOUNDSHEET: stream position of the sheet's BOF u32, visibility u8, sheet type u8 (0
// worksheet), name as a short string. Returns where the position field lies in `out`.
size_t WriteBoundSheet(std::vector<uint8_t>& out, std::u16string_view name);

// DIMENSIONS (14 bytes): first row u32, last row + 1 u32, first column u16, last column + 1
// u16, reserved u16.
void WriteDimensions(std::vector<uint8_t>& out, uint32_t first_row, uint32_t end_row,
                     uint16_t first_column, uint16_t end_column);
// COLINFO (12 bytes): first column u16, last column u16, width u16 (1/256 of a character),
// XF u16, options u16 (bit 0 hidden), reserved u16.
void WriteColInfo(std::vector<uint8_t>& out, uint16_t first, uint16_t last, uint16_t width,
                  uint16_t xf, bool hidden);
// ROW (16 bytes): row u16, first column u16, last column + 1 u16, height u16 (twips), two
// reserved u16, options u32: bit 5 hidden, bit 6 height set by hand, bit 8 always, bit 7 the
// row has an XF, bits 16-27 that XF (15 otherwise).
void WriteRow(std::vector<uint8_t>& out, uint16_t row, uint16_t first_column, uint16_t end_column,
              uint16_t height, bool custom_height, bool hidden, int xf);
// Cells: row u16, column u16, XF u16, then LABELSST the string index u32, NUMBER the IEEE
// double, BLANK nothing.
void WriteLabelSst(std::vector<uint8_t>& out, uint16_t row, uint16_t column, uint16_t xf,
                   uint32_t sst_index);
void WriteNumber(std::vector<uint8_t>& out, uint16_t row, uint16_t column, uint16_t xf,
                 double value);
void WriteBlank(std::vector<uint8_t>& out, uint16_t row, uint16_t column, uint16_t xf);
// MERGEDCELLS: count u16, then per range first row, last row, first column, last column (u16
// each); more ranges than kMergesPerRecord go on in further records.
struct MergeRange {
  uint16_t first_row, last_row, first_column, last_column;
};
void WriteMergedCells(std::vector<uint8_t>& out, std::span<const MergeRange> ranges);
// WINDOW2 (18 bytes): options u16 (0x06B6 for the selected first sheet, 0x00B6 otherwise),
// first row u16, first column u16, grid colour 64 u16, reserved u16, page-break zoom u16,
// normal zoom u16, reserved u32.
void WriteWindow2(std::vector<uint8_t>& out, bool selected);
}  // namespace xls

// The shared string table being built: each distinct text once, in the order first added.
class CXlsSstWriter {
 public:
  // The index of the text, adding it when new; counts one use.
  uint32_t Add(std::u16string_view text);
  size_t unique() const { return strings_.size(); }
  uint32_t total() const { return total_; }

  // SST: total uses u32, unique count u32, the strings as long strings. A string whose count
  // and option byte (and first character) would not fit the record starts a CONTINUE; a string
  // whose characters do not fit goes on in a CONTINUE that opens with a fresh option byte.
  // Then EXTSST: strings per bucket u16, then per bucket the stream position of its first
  // string u32, that string's offset from its record's start u16, reserved u16. `out` begins
  // at stream position 0.
  void Write(std::vector<uint8_t>& out) const;
  // The strings alone, in CONTINUE records that go on from an existing table's last record
  // (the strings of a workbook being added to); no EXTSST.
  void WriteContinuation(std::vector<uint8_t>& out) const;

 private:
  void WriteStrings(std::vector<uint8_t>& out, bool with_header) const;

  std::vector<std::u16string> strings_;
  std::unordered_map<std::u16string, uint32_t> index_;
  uint32_t total_ = 0;
};
