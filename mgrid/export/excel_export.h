// The spreadsheet export's run on its worker: the application started (or the workbook to
// extend found), the sheet named, the title, header, summary, record chunks and footer pasted
// one below the other with the layout's widths and heights, a further sheet whenever 65,535
// rows run out, then the save and the quit (or the application left visible).
#pragma once

#include <string>
#include <string_view>

#include "mgrid/export/export_run.h"

// The run's results: 0, or the error the control reports.
constexpr int kExcelCannotStart = 11;
constexpr int kExcelCallFailed = 12;
constexpr int kExcelDocumentFailed = 13;
// A record chunk holds about this many sheet rows (more only while a SUPPRESS span is open).
constexpr int kChunkSheetRows = 1000;

// WriteExcelRowsDoc's results.
constexpr int kRowsFailed = 0;
constexpr int kRowsSheetFull = 1;
constexpr int kRowsMore = 2;
constexpr int kRowsDone = 3;
constexpr int kRowsCancelled = 4;

// The worker body after stage 0: 0, 11, 12 or 13.
int ExportToExcel(MGridExcelJob& job);

// True when the workbook is to be saved at the path: saving asked for, a path, and its folder
// present or made. An existing file is left alone: the save replaces it only once written.
bool PrepareWorkbookSave(std::u16string_view path, bool save);
