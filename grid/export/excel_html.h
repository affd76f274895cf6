// The Excel-HTML documents of the automation export: the title rows, the 1000-row blocks of
// body rows (a style class per column, number formats, merged runs, colours, fonts, the
// summary rows), and the header cells written through the automation client. Each document
// is pasted into the worksheet at its row through the application's paste buffer. Two
// dialects: the later-Excel one (CSS classes, "mso-number-format") and the Excel 97 one
// (FONT attributes, "vnd.ms-excel.numberformat").
//
// Every text and attribute value is escaped and every attribute quoted; italic markers
// ("<i>", "</i>") in cell texts stay markup unless the export keeps them as text (0x200).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "grid/export/excel_automation.h"
#include "grid/export/export_cells.h"
#include "grid/export/grid_export.h"

namespace gridexport {

constexpr LONG kExcelBlockRows = 1000;

// Where a block of body rows lies.
struct ExcelBlock {
  int sheet = 0;                      // sheet index
  int block = 0;                      // block index within the sheet
  LONG rows_of_sheet = 0;             // data rows of this sheet
  LONG rows_above = 0;                // title and header rows above the data
  LONG sheet_rows = 65536;            // the worksheet's row limit (1048576 for a later-Excel .xlsx)
  LONG block_rows = kExcelBlockRows;  // rows of one document (tests scale it down)
  LONG summary_rows = 0;              // rows every sheet keeps for its summary rows
};

// The summary rows each sheet of an automation export keeps free: the one on top of every
// sheet (ViewSummary 2), or those below the last row (ViewSummary 1, two with
// ViewMultiSummary where the writer puts the second one), so no sheet runs past its last row.
LONG ExcelSummaryRows(CLuGridU& grid, bool excel97);

// A built document and the worksheet row (0-based) it is pasted at.
struct ExcelDocument {
  std::u16string html;
  LONG paste_row = 0;
  bool empty = false;  // nothing to paste (a grid without rows)
};

// The body options of one export (bits of its option flags).
struct ExcelBodyOptions {
  bool merge = false;                   // 0x1
  bool line_breaks = false;             // 0x80
  bool no_wrap = false;                 // 0x100
  bool escape_lt = false;               // 0x200: italic markers written as text
  bool checked_only = false;            // 0x4000
  bool merge_across_subtotals = false;  // 0x8000
  static ExcelBodyOptions FromFlags(long flags);
};

// The charset name of the grid's control code page ("KS_C_5601-1987" for 949).
std::u16string ControlCharsetName(CLuGridU& grid);

// ---- Later Excel ----

// The title document; *rows gets the rows it takes (1 + line feeds + empty rows per item).
std::u16string BuildExcelTitleDocument(CLuGridU& grid, const std::vector<std::u16string>& titles,
                                       int exported_count, long long* rows);
// One block of body rows; *carry in: rows the previous block pulled in, out: rows this block
// pulled in. False when the export was cancelled (nothing to paste).
bool BuildExcelRowBlock(CLuGridU& grid, const ExportFont& font, const ColumnMap& map,
                        const ExcelBodyOptions& options, const ExcelBlock& where, LONG* carry,
                        ExcelDocument* out);
// Appends the summary row, and the second summary rows of ViewMultiSummary.
void AppendExcelSummaryRow(CLuGridU& grid, std::u16string* out, const ExportFont& font,
                           const ColumnMap& map);
void AppendMultiSummaryRows(CLuGridU& grid, std::u16string* out, const ExportFont& font,
                            const ColumnMap& map);
void AppendSecondSummaryRow(CLuGridU& grid, std::u16string* out, const ExportFont& font,
                            const ColumnMap& map);

// Builds and pastes: 1 done, 0 failed (or cancelled).
int WriteExcelTitles(CLuGridU& grid, CExcelAutomation& xl, int* title_rows, int exported_count);
int WriteExcelHeader(CLuGridU& grid, CExcelAutomation& xl, int* header_rows, int first_row,
                     const ExportFont& font, const ColumnMap& map, bool report);
int WriteExcelRowBlock(CLuGridU& grid, CExcelAutomation& xl, const ExportFont& font,
                       const ColumnMap& map, const ExcelBodyOptions& options,
                       const ExcelBlock& where, LONG* carry);

// ---- Excel 97 ----

std::u16string BuildExcel97TitleDocument(CLuGridU& grid, const std::vector<std::u16string>& titles,
                                         int exported_count, long long* rows);
bool BuildExcel97RowBlock(CLuGridU& grid, const ExportFont& font, const ColumnMap& map,
                          const ExcelBodyOptions& options, const ExcelBlock& where, LONG* carry,
                          ExcelDocument* out);
void AppendExcel97SummaryRow(CLuGridU& grid, std::u16string* out, const ExportFont& font,
                             const ColumnMap& map);
int WriteExcel97TitleRows(CLuGridU& grid, CExcelAutomation& xl, int* title_rows,
                          int exported_count);
int WriteExcel97Rows(CLuGridU& grid, CExcelAutomation& xl, const ExportFont& font,
                     const ColumnMap& map, const ExcelBodyOptions& options, const ExcelBlock& where,
                     LONG* carry);

// The HTML font size ("1" to "7") of a point size.
int HtmlFontSize(int points);
// "vnd.ms-excel.numberformat:..." of a cell (empty for an unknown type).
std::u16string Excel97NumberFormat(std::u16string_view type_text, bool summary, int data_type,
                                   int32_t decimals, int declared, std::u16string_view cell_text);

// ---- Texts ----

// A new text in which every "<i>" and "<I>" has its angle brackets written as "&lt;" and
// "&gt;"; false (and *out untouched) when the text holds none.
bool EscapeItalicTags(std::u16string_view text, std::u16string* out);
// Every "<" as "&lt;".
std::u16string HtmlEscapeLt(std::u16string_view text);
// A cell text of the Excel-HTML documents: escaped, blanks as spacerun spans, line breaks
// with `line_breaks`, the italic markers kept as markup unless `italics_as_text`.
void AppendExcelCellText(std::u16string* out, std::u16string_view text, bool line_breaks,
                         bool italics_as_text);

}  // namespace gridexport
