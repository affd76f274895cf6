// The spreadsheet application's automation objects, as far as the workbook import calls them:
//   Application: AutomationSecurity (get, put), Visible (get, put), Workbooks (get),
//                Worksheets(index or name) of the active workbook (get), Quit()
//   Workbooks:   Open(path) -> Workbook
//   Workbook:    Close([save]), Worksheets(index or name) (get)
//   Worksheet:   Range("A1" or "A1:A1") (get) -> Range
//   Range:       Value, Text, NumberFormat (get)
// and on the workbooks a client builds (sheet_model.h): Workbooks.Add, Worksheets.Add, Range
// puts (Value, NumberFormat, ColumnWidth, RowHeight, alignments, Font, Interior, Borders),
// Merge, Paste of a placed Excel-HTML document, SaveAs and Save (.xls, .xlsx, .ods, and
// dBASE tables for a sheet), Saved, Close, Version, DisplayAlerts, PageSetup.
// No application runs here: a workbook is read from its file (workbook_file.h) and written by
// the book writers (spreadsheet_book.h); PrintOut fails, there being nothing to print with.
// Every call is also written to a journal that tests read. Registered as
// "Excel.Application".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

namespace plat::office {

// {7D1E4F60-3A2B-4C6D-9E8F-0A1B2C3D4E5F}
constexpr CLSID CLSID_ExcelApplication = {
    0x7D1E4F60, 0x3A2B, 0x4C6D, {0x9E, 0x8F, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}};
inline constexpr char16_t kExcelProgId[] = u"Excel.Application";

// Registers the application class with the class registry (idempotent).
HRESULT RegisterExcelAutomation();
HRESULT UnregisterExcelAutomation();

// The calls made on the objects, oldest first ("Workbooks.Open /tmp/a.xls", "Range A1:A1",
// "Range.Value", "Workbook.Close", "Application.Quit", ...), kept under the test runner only;
// the number of calls since the last clear, kept always; and the number of applications
// alive. Process-wide.
std::vector<std::u16string> AutomationJournal();
size_t AutomationCallCount();
void ClearAutomationJournal();
int LiveApplications();

}  // namespace plat::office
