// GridToExcel and GridToExcel97: the grid written into a worksheet of the spreadsheet
// application through the automation client, under progress dialog 113. The method checks its
// arguments and settles the target file on the page thread (extension fixing, the Save As
// dialog, the replace question); the worker opens the application, pastes the titles, writes
// the header cells and pastes the rows in blocks of 1000 over as many sheets as the row limit
// needs, then shows, saves, closes or prints. Also the small surface around it:
// GridToExcelExtProp, GetGTESaveFileName and ExcelToAutoPrint.
#pragma once

#include <string>

#include "grid/core/lugrid_control.h"
#include "grid/export/export_cells.h"

namespace gridexport {

// GridToExcel's option bits beyond those of export_cells.h.
constexpr long kExcelSaveClose = 0x4;  // hidden, closed after saving; needs kExcelSave
constexpr long kExcelSave = 0x8;       // the workbook is saved to the path
constexpr long kExcelSaveAs = 0x10;    // the file is chosen in a Save As dialog
constexpr long kExcelAddSheet = 0x20;  // a new sheet of the path's workbook, saved in place
constexpr long kExcelCancelIsError = 0x40;
constexpr long kExcel97Filter = 0x1000;  // the dialog preselects the 97-2003 filter
constexpr long kExcelTextFallback = 0x2000;

// Error ids of the automation export.
constexpr LONG kExcelErrColumns = 40001;
constexpr LONG kExcelErrSaveAs = 40002;
constexpr LONG kExcelErrOpen = 40003;
constexpr LONG kExcelErrSheetName = 40004;
constexpr LONG kExcelErrTitles = 40005;
constexpr LONG kExcelErrRows = 40006;
constexpr LONG kExcelErrTitles2 = 40007;
constexpr LONG kExcelErrHeader2 = 40008;
constexpr LONG kExcelErrVisible = 40009;
constexpr LONG kExcelErrCancelled = 40010;
constexpr LONG kExcelErrHeader = 40011;
constexpr LONG kExcelErrNotInstalled = 40012;
constexpr LONG kExcelErrFileInUse = 30006;

// The name with the extension its type needs appended (nothing is replaced). The extension
// is the text after the file name's last "." (not a leading one). New Excel: type 1 keeps
// ".xlsx", else appends it; type 2 sets *save_as_97 and keeps ".xls", else appends it; type 3
// keeps the name; others append ".xls". Older Excel: type 1 keeps ".xls", else appends it;
// type 2 keeps the name; others append ".xls".
std::u16string FixExcelFileExtension(std::u16string name, int type, bool new_excel,
                                     int* save_as_97);

// The columns of the automation export: bound to a dataset column, shown (or hidden with
// kOptHidden) and not in the "HideColumn" list.
ColumnMap ExcelColumnMap(CLuGridU& grid, long flags);

// The worker body of dialog 113 for the automation export: 1 done, 0 failed or cancelled
// (the error left in the state).
int WriteExcelByAutomation(CLuGridU& grid);

}  // namespace gridexport
