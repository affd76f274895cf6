// GridToOffice: the grid written into a workbook file (.xls, .xlsx, .ods, .nxl, .cell) through
// the spreadsheet book, under progress dialog 114, then opened for the user. The method
// settles the file (a Save As dialog, the replace prompt) on the page thread; the worker
// writes the title lines, the header bands, the rows (row by row, so the workbook writer
// holds one row), the summary rows and, when the rows pass a sheet, further sheets named
// "<name> - k" that repeat titles and header.
#pragma once

#include <string>

#include "grid/core/lugrid_control.h"
#include "grid/export/export_cells.h"
#include "grid/export/spreadsheet_book.h"

namespace gridexport {

// GridToOffice's option bits beyond those of export_cells.h.
constexpr long kOfficePrint = 0x4;    // saved, not opened
constexpr long kOfficeSaveAs = 0x10;  // the file is chosen in a Save As dialog
constexpr long kOfficeAppend = 0x20;  // a sheet is added to the existing workbook
constexpr long kOfficeXlsFilter = 0x1000;

// Error ids by cause; the id of a target type is the xls id plus 40 (ods) or 20 (nxl, cell).
constexpr LONG kOfficeErrColumns = 40001;
constexpr LONG kOfficeErrSaveAs = 40002;
constexpr LONG kOfficeErrCreate = 40003;
constexpr LONG kOfficeErrTitles = 40004;
constexpr LONG kOfficeErrRows = 40006;
constexpr LONG kOfficeErrCancelled = 40010;
constexpr LONG kOfficeErrHeader = 40011;
LONG OfficeErrorId(LONG xls_id, int target_type);

// The most columns and rows per sheet of a target type. The .nxl and .cell types are BIFF8
// content and keep its 256 columns.
uint32_t OfficeMaxColumns(int target_type);
uint32_t OfficeMaxRows(int target_type);

// The number-format part of a cell's style from a column's export type text ("number:2:true",
// "currency:2:us$", "percent:1", "date:1", "text", "general"), with the cell's decimals code
// and text for the decimals that come from them.
struct CellNumberFormat {
  const char16_t* kind = nullptr;  // one of the kNumberFormat... names, or null
  int decimals = 0;
  int option = 0;
};
CellNumberFormat GetCellNumberFormat(std::u16string_view type_text, int data_type,
                                     int32_t cell_decimals, std::u16string_view cell_text);

// The worker body of dialog 114: 1 done, 0 failed or cancelled (the error left in the state).
int WriteSpreadsheetBook(CLuGridU& grid);

}  // namespace gridexport
