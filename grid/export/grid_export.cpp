// The grid's exports as the grid runs them (grid_export.h).
#include "grid/export/grid_export.h"

#include <sys/stat.h>

#include <algorithm>

#include "grid/export/dbf_export.h"
#include "grid/export/export_dialog.h"
#include "grid/export/grid_to_excel.h"
#include "grid/export/grid_to_office.h"
#include "grid/export/run_excel.h"
#include "grid/export/text_export.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/sys/local_path.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/utf8.h"
#include "platform/win/message_queue.h"
#include "support/ascii.h"

namespace gridexport {

namespace {

using plat::CComPtr;

constexpr DISPID kDispGridToNexcel = 0x14d;
constexpr DISPID kDispSetNexcelTitle = 0x14e;

// GridToNexcel's option flags:
//   0x1    equal cells of suppressing columns merge into one cell with a row span
//   0x2    hidden columns go out too
//   0x4    print request: without 0x8 the call does nothing
//   0x8    save request
//   0x400  the progress dialog stays on top
//   0x800  the progress dialog is centred on the screen (unless 0x400)
// Other bits are not read.
constexpr long kNexcelPrint = 0x4;
constexpr long kNexcelSave = 0x8;

// The error id of a path the HTML table export refuses.
constexpr LONG kErrBadExtension = 40063;

// A path a page may name for the HTML table file: .htm, .html or .xls (the file opens in a
// spreadsheet application), never a name that the desktop would run.
bool AllowedNexcelPath(std::u16string_view path) {
  for (std::u16string_view ext : {u".htm", u".html", u".xls"}) {
    if (path.size() > ext.size() &&
        support::EqualNoCaseAscii(path.substr(path.size() - ext.size()), ext)) {
      const char16_t before = path[path.size() - ext.size() - 1];
      return before != u'/' && before != u'\\';
    }
  }
  return false;
}

HRESULT GridToNexcelMember(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT*) {
  std::u16string path;
  LONG flags = 0;
  HRESULT hr = args.GetText(0, &path);
  if (SUCCEEDED(hr)) hr = args.GetI4(1, &flags);
  if (FAILED(hr)) return hr;
  if ((flags & kNexcelPrint) && !(flags & kNexcelSave)) return S_OK;
  if (grid.Exports().Running()) {
    grid.SetError(GRIDERR_EXPORT_RUNNING, nullptr);
    return S_OK;
  }
  if (!AllowedNexcelPath(path)) {
    grid.SetError(kErrBadExtension, path.c_str());
    return S_OK;
  }
  CGridExportState& state = ExportState(grid);
  state.m_exportPath = path;
  state.m_exportFlags = flags;
  state.m_exportOpenMode = 0;
  state.m_exportToHtmlTable = 1;
  RunExportDialog(grid, IDD_GRIDTOEXCEL, &GridToExcelThreadProc);
  if (state.m_workerError) {
    grid.SetError(state.m_workerError,
                  state.m_workerDetail.empty() ? nullptr : state.m_workerDetail.c_str());
  }
  return S_OK;
}

HRESULT SetNexcelTitleMember(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT*) {
  LONG option = 0;
  HRESULT hr = args.GetI4(0, &option);
  if (FAILED(hr)) return hr;
  CGridExportState& state = ExportState(grid);
  if (option == 0) {
    state.m_nexcelTitles.clear();
  } else if (option == 1) {
    std::u16string value;
    if (!args.IsMissing(1)) {
      hr = args.GetText(1, &value);
      if (FAILED(hr)) return hr;
    }
    state.m_nexcelTitles.push_back(std::move(value));
  }
  return S_OK;
}

}  // namespace

HRESULT CGridExportState::InvokeExportMember(DISPID id, WORD kind, plat::DispArgs& args,
                                             VARIANT* result) {
  for (auto members : {GridExportMembers(), GridToOfficeMembers(), GridToExcelMembers(),
                       RunExcelMembers(), TextExportMembers(), DbfExportMembers()}) {
    for (const ExportMemberEntry& entry : members) {
      if (entry.id == id) return entry.member(grid_, kind, args, result);
    }
  }
  return DISP_E_MEMBERNOTFOUND;
}

CGridExportState& ExportState(CLuGridU& grid) {
  return static_cast<CGridExportState&>(grid.Exports());
}

void SendExportProgress(CGridExportState& state, int stage, const ExportProgressCounts* counts) {
  HWND dialog = state.m_exportDlgWnd.load();
  if (!dialog) return;
  SendMessageW(dialog, ExportProgress, static_cast<WPARAM>(stage),
               reinterpret_cast<LPARAM>(counts));
}

int GridToExcelThreadProc(CLuGridU& grid) {
  CGridExportState& state = ExportState(grid);
  int done = 0;
  if (state.m_exportToHtmlTable) {
    done = WriteHtmlTable(grid, state.m_exportPath, state.m_exportFlags, state.m_exportOpenMode);
  } else {
    done = WriteExcelByAutomation(grid);
  }
  return done ? 1 : 0;
}

int GridToOfficeThreadProc(CLuGridU& grid) { return WriteSpreadsheetBook(grid) ? 1 : 0; }

int RunExportDialog(CLuGridU& grid, int dialog_id, ExportWorkerProc worker) {
  CComPtr<CLuGridU> hold(&grid);  // the page may drop the grid while its dialog runs
  CGridExportState& state = ExportState(grid);
  state.m_exportCancel.store(0);
  state.m_workerError = 0;
  state.m_workerDetail.clear();
  grid.ClearError();
  state.m_exportFont = ExportFontOf(grid);
  CompileExpressions(grid);
  grid.Events().MarshalSinks();
  grid.Exports().SetRunning(true);
  {
    CGridExportDlg dialog(dialog_id, grid, worker);
    dialog.DoModal(grid.Window());
  }
  int code = 0;
  if (state.m_exportThread) {
    state.m_exportThread->JoinPumping();
    code = state.m_exportThread->ExitCode();
  }
  grid.Exports().SetRunning(false);
  grid.Events().FreeMarshalledSinks();
  return code;
}

bool ExportPathExists(const std::u16string& path) {
  struct stat st {};
  return !path.empty() && ::stat(plat::LocalPath(path).c_str(), &st) == 0;
}

bool ExportFolderExists(const std::u16string& path) {
  struct stat st {};
  return ::stat(plat::LocalPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::span<const ExportMemberEntry> GridExportMembers() {
  static constexpr ExportMemberEntry kMembers[] = {
      {kDispGridToNexcel, &GridToNexcelMember},
      {kDispSetNexcelTitle, &SetNexcelTitleMember},
  };
  return kMembers;
}

}  // namespace gridexport

std::unique_ptr<CGridExports> MakeGridExports(CLuGridU& grid) {
  return std::make_unique<gridexport::CGridExportState>(grid);
}
