// The export progress dialogs: "Grid to Excel" (113) and "Grid to Office" (114). Opened
// modally by the starting method, each starts its worker, shows the stages and the
// percentage the worker sends by ExportProgress, blinks the current step every second,
// counts a Cancel, and ends at the first tick after the worker has exited or reported 100 %.
#pragma once

#include <memory>

#include "grid/export/grid_export.h"
#include "platform/win/dialog.h"
#include "platform/win/stage_progress.h"

namespace gridexport {

constexpr int IDD_GRIDTOEXCEL = 113;
constexpr int IDD_GRIDTOOFFICE = 114;
// Control ids.
constexpr int IDC_EXPORT_LOADING_EXCEL = 307;
constexpr int IDC_EXPORT_LOADING_OFFICE = 312;
constexpr int IDC_EXPORT_HEADER = 308;
constexpr int IDC_EXPORT_ROWS = 309;
constexpr int IDC_EXPORT_COMPLETING = 310;
constexpr int IDC_EXPORT_PROGRESS = 306;
constexpr int IDC_EXPORT_PERCENT = 311;
constexpr UINT_PTR kExportTimerId = 1;
constexpr UINT kExportTimerMs = 1000;
// The colour of the current step's label (a COLORREF: red 10, green 120, blue 10).
constexpr COLORREF kStepColour = 0x0A780A;

// The dialog's template (113 or 114).
const plat::win::DialogTemplate& ExportDialogTemplate(int id);

class CGridExportDlg {
 public:
  // The dialog of template `id`, whose worker runs `worker` over the grid.
  CGridExportDlg(int id, CLuGridU& grid, ExportWorkerProc worker);
  ~CGridExportDlg();
  CGridExportDlg(const CGridExportDlg&) = delete;
  CGridExportDlg& operator=(const CGridExportDlg&) = delete;

  // Runs the dialog modally over `owner`; the worker it started is handed to the grid's
  // export state (m_exportThread).
  INT_PTR DoModal(HWND owner);

  int stage() const { return progress_.stage(); }
  int percent() const { return progress_.percent(); }

 private:
  static INT_PTR Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog();
  void OnProgress(int stage, const ExportProgressCounts* counts);
  void OnTimer(UINT_PTR id);
  void OnCancel();

  const int id_;
  CLuGridU& grid_;
  const ExportWorkerProc worker_;
  CGridExportState& state_;
  HWND hwnd_ = nullptr;
  plat::win::StageProgress progress_;
  std::unique_ptr<gridkit::ExportWorker> thread_;
};

}  // namespace gridexport
