// RunExcel, RunExcelEx, RunExcelSheet, RunExcelSheetEx and SaveExcel: the grid written into a
// worksheet cell by cell through the automation client, on the caller's thread, with no
// progress dialog, no event and no error property (the client's boxes tell failures). The
// RunExcel methods leave the application shown with the sheet; SaveExcel saves the workbook
// to a file and quits. The sheet writer (widths, header bands, rows, summary) also serves
// ExportDBF.
#pragma once

#include <string>

#include "grid/core/lugrid_control.h"
#include "grid/export/excel_automation.h"
#include "grid/export/export_cells.h"

namespace gridexport {

// The driver's arguments.
struct ExcelRunRequest {
  std::u16string sheetName;
  int toRunningExcel = 0;  // 1: a sheet of the running application (Open type 1)
  bool suppress = false;   // repeated values are left out
  bool suppressEdge = false;
  int saveToFile = 0;  // hidden instance, saved to filePath, quit
  bool showSaveDialog = false;
  std::u16string filePath;
};

// The width of "0" in the grid font, in pixels (at least 1); measured from the font, so a
// grid that never painted has it too.
int GridDigitWidth(CLuGridU& grid);

// Writes the sheet's parts from sheet row `first_row`. Each answers false at the first
// failing client call.
class CSheetCellWriter {
 public:
  CSheetCellWriter(CLuGridU& grid, CExcelAutomation& xl, const ColumnMap& map)
      : grid_(grid), xl_(xl), map_(map) {}
  bool Widths();
  // The header bands and column titles; *rows gets the header rows (0 without ViewHeader).
  bool Header(int first_row, int* rows);
  // The data rows from sheet row `first_row`; `suppress` leaves repeated values out.
  bool Rows(int first_row, LONG run_option, bool suppress);
  bool Summary(int sheet_row);

 private:
  bool Cell(int row, int col, const SheetCellOut& cell, bool send_value);
  bool HeaderCell(int r1, int r2, int c1, int c2, COLORREF back, COLORREF fore,
                  const std::u16string& text);
  CLuGridU& grid_;
  CExcelAutomation& xl_;
  const ColumnMap& map_;
};

// The column map of SaveExcel, the RunExcel methods and ExportDBF: a bound column always
// goes out, shown or not; a column without a dataset column goes out only when it is not
// shown on screen.
ColumnMap RunColumnMap(CLuGridU& grid);

// The driver of the five methods.
void RunExcelExport(CLuGridU& grid, ExcelRunRequest request);

}  // namespace gridexport
