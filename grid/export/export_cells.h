// What the grid's exports read of a grid, shared by the HTML table file and the Excel-HTML
// documents: which columns go out, the export font, one body cell's text, colours,
// alignment and font style, the summary cells, the header texts and the runs of equal
// values that merge into one cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid/core/lugrid_control.h"
#include "interfaces/dataset.h"

namespace gridexport {

// Export option bits shared by the exports.
constexpr long kOptMerge = 0x1;           // equal cells of suppressing columns merge
constexpr long kOptHidden = 0x2;          // hidden columns go out too
constexpr long kOptLineBreaks = 0x80;     // line feeds in cells become line breaks
constexpr long kOptNoWrap = 0x100;        // body cells do not wrap
constexpr long kOptEscapeLt = 0x200;      // italic markers kept as text
constexpr long kOptTopmost = 0x400;       // the progress dialog stays on top
constexpr long kOptCentred = 0x800;       // the progress dialog is centred on the screen
constexpr long kOptCheckedOnly = 0x4000;  // only rows checked in the check-box column
constexpr long kOptMergeAcrossSubtotals = 0x8000;

// Dataset column types the exports tell apart.
constexpr int kTypeInt = 2;
constexpr int kTypeDecimal = 3;
constexpr int kTypeDate = 4;
constexpr int kTypeBigInt = 9;

// One entry per grid column: -1 when it does not go out, else its position among those
// that do. `count` is the number that go out.
struct ColumnMap {
  std::vector<int> map;
  int count = 0;
  bool Exported(int col) const {
    return col >= 0 && col < static_cast<int>(map.size()) && map[col] >= 0;
  }
};
// A column goes out when its value source is resolved (a bound dataset column or a valid
// expression, or a constant) and it is shown, or hidden with kOptHidden.
ColumnMap BuildColumnMap(CLuGridU& grid, long flags);

struct ExportFont {
  std::u16string face;
  int size = 11;  // points
};
// The grid font's face and size: the font object's when the grid has a window, else
// FontName ("돋움" when empty) and FontSize truncated (11 when 0).
ExportFont ExportFontOf(CLuGridU& grid);

// One body cell as the exports write it.
struct BodyCell {
  std::u16string text;  // the display text, not yet escaped
  COLORREF back = 0;
  COLORREF fore = 0;
  int align = 1;       // 1 left, 2 centre, 3 right
  int font_style = 0;  // 1 bold, 2 italic, 3 underline, 4 bold italic, 5 italic underline,
                       // 6 bold underline, 7 all three
  int32_t decimals = kDecimalsNone;
  VARTYPE vt = VT_EMPTY;  // the type of the value the text shows
};
// Reads the cell of grid row `row` (0-based) and grid column `col`; `subtotal` when the row's
// level is above 0.
// With `expression_styles` the column's style and alignment expressions apply ("fontstyle"
// or "bodyfontstyle" in braces, "fontexpr", "align" in braces).
BodyCell ReadBodyCell(CLuGridU& grid, LONG row, int col, bool subtotal,
                      bool expression_styles = false);
// The same into `cell` (its text's room kept), for exports that read cell after cell. `read`,
// when given, is the cell's dataset value already read in place (IDataSetUCells) for a row
// of level 0; a text then stays in place unless the cell changes it.
void ReadBodyCellInto(CLuGridU& grid, LONG row, int col, bool subtotal, bool expression_styles,
                      const DataSetCellRef* read, BodyCell* cell);
// The body cells of grid columns bound to a dataset column, read a row at a time in place
// (IDataSetUCells) where the dataset holds its rows: no variant or text copied per cell. A
// dataset that cannot (Huge mode) is read the grid's way from its first refusal on.
class RowCellReader {
 public:
  // `columns`: the grid columns the export reads, in any order; those bound to a dataset
  // column are read in place.
  RowCellReader(CLuGridU& grid, const std::vector<int>& columns);
  // Reads grid row `row` (0-based) of level 0; false when nothing was read in place.
  bool Read(LONG row);
  // What the last successful Read gave for grid column `col`, for ReadBodyCellInto; null when
  // the column is not read in place or the last Read gave nothing.
  const DataSetCellRef* Of(int col) const { return read_ ? Place(col) : nullptr; }
  // Where every successful Read puts grid column `col`'s cell, for the life of the reader;
  // null when the column is not read in place.
  const DataSetCellRef* Place(int col) const {
    if (col < 0 || static_cast<size_t>(col) >= slot_.size() || slot_[col] < 0) return nullptr;
    return &cells_[static_cast<size_t>(slot_[col])];
  }

 private:
  plat::CComPtr<IDataSetUCells> source_;
  std::vector<LONG> ids_;   // the dataset columns read, in order
  std::vector<int> slot_;   // per grid column: its place in ids_, or -1
  std::vector<DataSetCellRef> cells_;
  bool read_ = false;
};
// Bold, italic and underline of a font style code.
bool StyleBold(int style);
bool StyleItalic(int style);
bool StyleUnderline(int style);

// One cell as the cell-by-cell exports (RunExcel, SaveExcel, ExportDBF) send it: the value
// text (unformatted numbers, a leading apostrophe where the sheet must keep it as text), the
// colours (kNoSheetColor: not sent), the alignment and the decimals of its number format.
constexpr LONG kNoSheetColor = -1;
constexpr int kNoNumberFormat = -1;
struct SheetCellOut {
  std::u16string text;
  LONG back = kNoSheetColor;
  LONG fore = kNoSheetColor;
  int align = 1;                   // 1 left, 2 centre, 3 right
  int decimals = kNoNumberFormat;  // "#,##0" with this many decimals, or none
  bool has_value = true;           // a summary cell without a definition sends no value
};
// Body cell of grid row `row` at row level `level`; bit 1 of `run_option` puts an apostrophe
// before every text cell.
SheetCellOut ReadSheetCell(CLuGridU& grid, LONG row, int col, int level, LONG run_option);
// The summary cell of a column ("sum": "@" words, "$" references, expressions, texts), with
// the summary's grouping and separators.
SheetCellOut ReadSheetSummaryCell(CLuGridU& grid, int col);

// The first summary row's cell of a column ("sum"/"sumtext" with "@sum", "@max", "@min",
// "@avg", "@cnt", "@count", "$column", an expression or a text); its alignment by
// "sumtextalign", else by kind.
struct SummaryCell {
  std::u16string text;
  int align = 1;
};
// `second`: the second summary row ("sumtext2", "sumtextalign2"; "@" words on the dataset
// column named like the grid column).
SummaryCell ReadSummaryCell(CLuGridU& grid, int col, bool second = false);

// A header cell's text: the column title (kind 0), its group band cell (1) or title band
// cell (2), computed when it is an expression or a dataset reference, masked when it has a
// display mask, else split at "\" (or ";") into lines joined by `line_break`.
std::u16string HeaderCellText(CLuGridU& grid, int col, int kind, std::u16string_view line_break);

// Runs of equal values of suppressing columns. Mode 0: 1 when row continues the run of the
// row above (0 for row 0). Mode 1: the length of the run that starts at row (at least 1),
// stopping at a subtotal row unless `across_subtotals`.
int CountMergedRows(CLuGridU& grid, int col, LONG row, const ColumnMap& map, int mode,
                    bool across_subtotals);

// The cell's number-format CSS (html_text.h ExcelNumberFormatCss) for a grid column.
std::u16string ColumnNumberFormatCss(CLuGridU& grid, LONG row, int col, bool summary,
                                     std::u16string_view cell_text);
// A decimal column whose decimals come from a dataset column or an expression, or drop
// trailing zeros: its cells carry their own number format.
bool DecimalsVaryByRow(const CGridColumn& column);

// Compiles every expression of the grid's column model now, on the page thread, so that a
// worker only evaluates.
void CompileExpressions(CLuGridU& grid);

}  // namespace gridexport
