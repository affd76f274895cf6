// The grid's exports as its methods run them: GridToHtml and GridToExcel settle the target,
// show progress dialog 104 or 103 modally, and wait for the export's worker while the page
// thread keeps pumping. The worker never reads the engine, its expressions or the dataset: it
// takes a plan made on the page thread and asks the page thread, by run-and-wait, for the
// records one chunk at a time. One export runs at a time; teardown cancels and joins it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mgrid/engine/mgrid_engine.h"
#include "platform/sys/message_loop.h"
#include "platform/win/messages.h"

// The workers' reports to the progress dialogs: the Excel stage (wParam; with stage 4 the
// records written since the last report in lParam, one when 0), and the records the HTML
// worker wrote since its last report (wParam).
constexpr UINT WM_MGRID_EXCEL_PROGRESS = WM_USER + 4;
constexpr UINT WM_MGRID_HTML_PROGRESS = WM_USER + 5;

// Dialog numbers, timers and control ids.
constexpr int IDD_MGRID_EXCEL_EXPORT = 103;
constexpr int IDD_MGRID_HTML_EXPORT = 104;
constexpr UINT_PTR kExcelDialogTimer = 2;
constexpr UINT_PTR kHtmlDialogTimer = 3;
constexpr UINT kExportDialogTick = 1000;
constexpr int IDC_MGRID_STAGE_EXCEL = 201;
constexpr int IDC_MGRID_STAGE_HEADER = 202;
constexpr int IDC_MGRID_STAGE_ROWS = 203;
constexpr int IDC_MGRID_STAGE_COMPLETE = 204;
constexpr int IDC_MGRID_PERCENT = 205;
constexpr int IDC_MGRID_PROGRESS = 206;

// GridToExcel's and GridToHtml's option bits.
constexpr long kExcelQuit = 0x01;
constexpr long kExcelSave = 0x02;
constexpr long kExcelAsk = 0x04;
constexpr long kExcelOpenExisting = 0x08;
constexpr long kExcelVisibleOnly = 0x10;
constexpr long kExcelAbortOnCancel = 0x20;
constexpr long kHtmlNoOpen = 0x01;
constexpr long kHtmlAsk = 0x04;

// Records a worker asks the page thread for at once: about a thousand sheet rows.
constexpr size_t kExportChunkRecords = 1000;
// How far a SUPPRESS span of the HTML file may reach.
constexpr long kHtmlSpanLimit = 1000000;

// What the page thread, the progress dialog and the worker share for one export.
struct MGridExportShared {
  // Incremented (on the page thread only: the dialog's Cancel, teardown); read by the worker.
  std::atomic<long> cancel{0};
  std::atomic<HWND> progress_window{nullptr};
  std::atomic<bool> finished{false};
  std::atomic<int> exit_code{0};
  DWORD page_thread = 0;
  std::mutex mutex;
  bool task_running = false;  // a worker's request runs on the page thread (under mutex)
  std::condition_variable changed;
  void Cancel();
  bool Cancelled() const { return cancel.load() > 0; }
};

class CMGridExportRun;
struct MGridExportPlan;
struct MGridExportRecord;

// What the spreadsheet export's worker is given: the run values, the plan made on the page
// thread, the records (asked of the page thread chunk by chunk) and the progress stages.
struct MGridExcelJob {
  std::u16string sheet;
  std::u16string path;  // empty: nothing is saved
  long options = 0;
  const MGridExportPlan* plan = nullptr;
  MGridExportShared* shared = nullptr;
  // Appends at most `count` records, the first one's SUPPRESS spans reaching at most
  // `span_limit` records and each later one's one record less (at least one); false when the
  // export was cancelled first. `more` tells whether records are left.
  std::function<bool(size_t count, long span_limit, std::vector<MGridExportRecord>* out,
                     bool* more)>
      next_records;
  // The same asked without waiting: the page thread appends the records while the worker goes
  // on, until finish_records waits for them (false when the export was cancelled first);
  // `out` and `more` stay until then. Every request started is finished.
  std::function<std::shared_ptr<void>(size_t count, long span_limit,
                                      std::vector<MGridExportRecord>* out, bool* more)>
      start_records;
  std::function<bool(const std::shared_ptr<void>& request)> finish_records;
  // A worker stage for dialog 103 (WM_MGRID_EXCEL_PROGRESS); with stage 4 the records written
  // since the last report.
  std::function<void(int stage, long records)> report;
  // The rows of a sheet (smaller only in tests, which roll sheets over cheaply).
  int sheet_rows = 65535;
};

class CMGridExporter {
 public:
  explicit CMGridExporter(CMGridEngine& engine);
  ~CMGridExporter();  // Stop
  CMGridExporter(const CMGridExporter&) = delete;
  CMGridExporter& operator=(const CMGridExporter&) = delete;

  // The methods' work once a dataset is bound. A call while an export runs returns at once.
  void GridToHtml(std::u16string_view path, long option);
  void GridToExcel(std::u16string_view sheet, std::u16string_view path, long option);
  // Teardown: cancels a running export and joins its worker.
  void Stop();
  bool Running() const { return run_ != nullptr; }
  // Writes the last HTML export made to its file (one per buffered block), for measuring.
  size_t LastWriteCalls() const { return last_write_calls_; }

  // The worker body of the spreadsheet export after its stage 0: 0, or the error it ends
  // with (ExportToExcel unless a test gives another).
  using ExcelWorker = std::function<int(MGridExcelJob&)>;
  void SetExcelWorker(ExcelWorker worker) { excel_worker_ = std::move(worker); }

 private:
  // Runs the dialog (or, when it cannot be made, the worker alone) and waits for the worker.
  void RunExport(int dialog, long total);

  CMGridEngine& engine_;
  CMGridExportRun* run_ = nullptr;  // the running export, owned by the method's frame
  size_t last_write_calls_ = 0;
  ExcelWorker excel_worker_;
};
