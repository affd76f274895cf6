// The grid's exports as the grid runs them: the state each grid keeps for them (title
// lists, the running export's arguments, its cancel counter and progress dialog), the
// starting method's road (sinks marshalled, the model held, the progress dialog run modally,
// the worker joined before anything it left is read), and the script members GridToNexcel
// and SetNexcelTitle. The state is the grid's exports object, which runs every export member.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "grid/core/lugrid_control.h"
#include "grid/export/export_cells.h"
#include "gridkit/runner/export_worker.h"
#include "platform/win/messages.h"

namespace gridexport {

// The progress report a worker sends to its dialog: wParam the stage (0 start, 1 header,
// 3 rows, 4 progress with lParam an ExportProgressCounts, 5 completing, 6 done), answer 1.
constexpr UINT ExportProgress = WM_USER + 0x6E;
struct ExportProgressCounts {
  int32_t done = 0;   // rows written so far
  int32_t total = 1;  // rows to write, at least 1
};

// One export member: its dispatch id and its handler.
using ExportMember = HRESULT (*)(CLuGridU& grid, WORD kind, plat::DispArgs& args,
                                 VARIANT* result);
struct ExportMemberEntry {
  DISPID id;
  ExportMember member;
};

// The members of each export, by dispatch id.
std::span<const ExportMemberEntry> GridExportMembers();    // GridToNexcel, SetNexcelTitle
std::span<const ExportMemberEntry> GridToOfficeMembers();  // GridToOffice, SetExcelTitle
// GridToExcel, GridToExcel97, GridToExcelExtProp, GetGTESaveFileName, ExcelToAutoPrint.
std::span<const ExportMemberEntry> GridToExcelMembers();
// RunExcel, RunExcelSheet, RunExcelEx, RunExcelSheetEx, SaveExcel.
std::span<const ExportMemberEntry> RunExcelMembers();
// ExportFile, ExportFileEx, ExportFile2, SummaryString.
std::span<const ExportMemberEntry> TextExportMembers();
std::span<const ExportMemberEntry> DbfExportMembers();  // ExportDBF

// What a grid keeps for its exports, and the export members it runs.
class CGridExportState : public CGridExports {
 public:
  explicit CGridExportState(CLuGridU& grid) : grid_(grid) {}
  HRESULT InvokeExportMember(DISPID id, WORD kind, plat::DispArgs& args,
                             VARIANT* result) override;

  std::vector<std::u16string> m_nexcelTitles;  // SetNexcelTitle, kept across exports
  std::vector<std::u16string> m_excelTitles;   // SetExcelTitle, kept across exports

  // The running export's arguments, stored by the starting method.
  std::u16string m_exportSheetName;
  std::u16string m_exportPath;
  LONG m_exportFlags = 0;
  LONG m_exportOpenMode = 0;
  LONG m_officeOpenType = 0;
  int m_exportToHtmlTable = 0;  // the writer of dialog 113: 1 the HTML table file
  ExportFont m_exportFont;      // taken on the page thread before the worker starts

  // Raised by the dialog's Cancel; any non-zero value stops the worker at its next poll.
  std::atomic<int> m_exportCancel{0};
  // The open progress dialog, null outside an export and once the dialog is gone.
  std::atomic<HWND> m_exportDlgWnd{nullptr};
  // The worker of the last export, joined before its results are read.
  std::unique_ptr<gridkit::ExportWorker> m_exportThread;

  // What the worker left: an error id (0 none) and its detail.
  LONG m_workerError = 0;
  std::u16string m_workerDetail;
  // The number of title items of the last HTML table export (the column classes follow).
  int m_htmlTitleCount = 0;
  // GridToOffice: the target type, and the temporary file the export named (returned).
  int m_officeTarget = 1;
  std::u16string m_officeTempName;
  // Rows of a GridToOffice sheet when set below the format's own (a test's small sheet).
  uint32_t m_officeSheetRows = 0;

  // GridToExcel and GridToExcel97 (grid_to_excel.h).
  std::vector<std::u16string> m_exportHideColumns;  // GridToExcelExtProp "HideColumn", kept
  int m_excelV12 = 0;                               // the application is version 12 or later
  int m_saveFilterIndex = 0;   // the filter chosen in the Save As dialog, 0 without it
  int m_saveAsExcel97 = 0;     // saved in the 97-2003 format
  int m_saveWanted = 1;        // the workbook is saved
  int m_replaceConfirmed = 0;  // the user agreed to replace the file (replaced when saved)
  int m_gridToExcel97 = 0;     // the Excel 97 writers when the application is "8.0"
  int m_xlsxTarget = 0;        // a later-Excel .xlsx target: 1,048,576 rows a sheet
  LONG m_excelExportFlags = 0;
  std::u16string m_exportTempName;      // the temporary workbook, returned by the method
  std::u16string m_exportErrorText;     // a target held by another program
  std::u16string m_lastExportFileName;  // GetGTESaveFileName
  std::u16string m_savedFileName;       // the file saved, for Cargo after the dialog
  // Rows of a sheet and of a pasted block when set below the format's own (a test's sizes).
  LONG m_excelSheetRows = 0;
  LONG m_excelBlockRows = 0;

  bool Cancelled() const { return m_exportCancel.load() != 0; }

 private:
  CLuGridU& grid_;
};

// The grid's export state.
CGridExportState& ExportState(CLuGridU& grid);

// Worker side: sends ExportProgress to the open dialog (nothing once it is gone).
void SendExportProgress(CGridExportState& state, int stage,
                        const ExportProgressCounts* counts = nullptr);

// The body of an export's worker: 1 done, 0 failed or cancelled.
using ExportWorkerProc = int (*)(CLuGridU& grid);

// The worker procedures of dialogs 113 and 114.
int GridToExcelThreadProc(CLuGridU& grid);
int GridToOfficeThreadProc(CLuGridU& grid);

// The starting method's road once it stored its arguments: clears the cancel counter and
// the error properties, compiles the expressions, marshals the sinks, holds the column
// model, runs progress dialog 113 or 114 modally over the grid window with `worker` on its
// thread, joins the worker, frees the sinks and lets the model change again. Answers the
// worker's exit code.
int RunExportDialog(CLuGridU& grid, int dialog_id, ExportWorkerProc worker);

// The HTML table export's writer (on the worker): 1 done, 0 failed or cancelled, with the
// error left in the state.
int WriteHtmlTable(CLuGridU& grid, const std::u16string& path, LONG flags, LONG open_mode);

// Whether something exists at the path, and whether it is a folder.
bool ExportPathExists(const std::u16string& path);
bool ExportFolderExists(const std::u16string& path);

}  // namespace gridexport
