// The .xlsx workbook reader: a zip package of XML parts read into the same book, sheets and
// cells as an .xls file, so that everything that reads a CXlsBook reads both formats alike.
//
//   _rels/.rels                     the workbook part (officeDocument relationship)
//   xl/workbook.xml                 sheets in order: name and relationship id
//   xl/_rels/workbook.xml.rels      relationship id -> worksheet part; shared strings; styles
//   xl/sharedStrings.xml            <si> strings: <t>, or rich text runs <r><t>; <rPh> skipped
//   xl/styles.xml                   <numFmts> format codes by id; <cellXfs> xf -> numFmtId
//   xl/worksheets/sheetN.xml        <sheetData><row r><c r t s><v>|<is> cells
//
// Cells become what the .xls reader makes of the same workbook: numbers are doubles (dates
// stay serial day numbers, typed by their number format where they are read), Booleans are
// integers 0 and 1, texts are narrow when every character fits in 8 bits and wide otherwise,
// an empty text leaves the cell empty, and error cells stay empty. A formula cell holds its
// cached result. Chart sheets are not worksheets and are not listed.
//
// The package is outside input: the zip reader bounds sizes and ratios, XML with a DOCTYPE (and
// so any entity) is refused, element depth and text lengths are bounded, and the cells and
// strings a book may hold are bounded by the named limits below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class CXlsBook;
class CZipArchive;

class CXlsxReader {
 public:
  // Result codes; the zip reader's codes (CZipArchive, -1 to -10) pass through unchanged.
  static constexpr int kOk = 0;
  static constexpr int kErrXml = -20;             // not well-formed XML, or an encoding unknown
  static constexpr int kErrDoctype = -21;         // a DOCTYPE declaration
  static constexpr int kErrXmlDepth = -22;        // elements nested deeper than kMaxXmlDepth
  static constexpr int kErrTextTooLong = -23;     // a text or value longer than kMaxTextBytes
  static constexpr int kErrMissingPart = -24;     // the workbook or a sheet part is missing
  static constexpr int kErrBadReference = -25;    // a cell or row reference that is no cell
  static constexpr int kErrBadValue = -26;        // a number cell whose value is no number
  static constexpr int kErrTooManyCells = -27;    // past kMaxCellSlots
  static constexpr int kErrTooManyStrings = -28;  // past kMaxStrings
  static constexpr int kErrFileTooLarge = -29;    // the package file is past kMaxPackageBytes
  static constexpr int kErrOpen = -30;            // the file cannot be read

  // The sheet size of the format.
  static constexpr uint32_t kMaxRows = 1048576;
  static constexpr uint32_t kMaxColumns = 16384;
  // The package file is read whole: the largest one taken.
  static constexpr size_t kMaxPackageBytes = size_t{512} << 20;
  // Cells the grids of one book may hold, counting the empty ones inside each row and each
  // row's entry: as many as the largest .xls sheet has, so that one cell far to the right on
  // every row, or far down on every sheet, cannot make the grids grow without bound.
  static constexpr size_t kMaxCellSlots = size_t{65536} * 256;
  // Shared strings one book may hold. A cell's own text (inline, or a formula's text result)
  // is one per cell, bounded with the cells.
  static constexpr size_t kMaxStrings = size_t{1} << 22;
  // Bytes of one text, value or attribute-free run of characters (a cell holds at most 32767
  // characters; this leaves room for any writer's escapes).
  static constexpr size_t kMaxTextBytes = size_t{1} << 20;
  // Element nesting (a worksheet needs six levels).
  static constexpr int kMaxXmlDepth = 64;

  // Reads the package held in `bytes` into `book` (emptied first). kOk or a code above.
  static int Read(std::span<const uint8_t> bytes, CXlsBook& book);
  // True when the bytes start like a zip package.
  static bool LooksLikePackage(std::span<const uint8_t> head);

  // The parts of a package as Read finds them: the workbook (named by the package's
  // relationships), its relationships, and the styles and shared strings its relationships
  // name (which need not be there). A writer that changes a package changes these parts.
  struct PackageParts {
    std::string workbook, rels, styles, strings;
  };
  // kOk, or a code above when the package's relationships cannot be read or name no workbook.
  static int FindParts(const CZipArchive& zip, PackageParts* out);
};
