// The export methods' runs: the plan made on the page thread, the worker, its run-and-wait
// requests for records, the wait for it while the page thread pumps, and teardown.
#include "mgrid/export/export_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gridkit/runner/export_worker.h"
#include "mgrid/export/excel_export.h"
#include "mgrid/export/export_dialogs.h"
#include "mgrid/export/export_source.h"
#include "mgrid/export/export_target.h"
#include "mgrid/export/html_document.h"
#include "platform/sys/local_path.h"
#include "platform/sys/output_file.h"
#include "platform/sys/process.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"

namespace {

// A page-thread request of the worker: waiting in the queue, running, done (or skipped).
constexpr int kRequestPending = 0;
constexpr int kRequestRunning = 1;
constexpr int kRequestDone = 2;

// The HTML file's blocks written by a thread of their own while the worker assembles the
// next ones: the file's time and the markup's overlap. A few blocks may wait, so that the
// writer goes on from one block to the next without waiting for the worker to be scheduled
// (on a busy machine a hand-over of one block at a time left the writer idle for most of
// the export). Written blocks' buffers go back to the worker, so the blocks are swapped and
// never copied. Write answers false once a write failed; Finish waits for the last block
// and answers whether all went in.
class BlockWriter {
 public:
  explicit BlockWriter(plat::OutputFile& file) : file_(file), thread_([this] { Run(); }) {}
  ~BlockWriter() { Finish(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Takes the block's bytes, handing back the buffer of a block already written (its room
  // reused for the next one), or an empty one.
  bool Write(std::string* block) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || queue_.size() < kWaitingBlocks; });
    if (failed_) return false;
    queue_.push_back(std::move(*block));
    block->clear();
    if (!spare_.empty()) {
      block->swap(spare_.back());
      spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
    return true;
  }

  bool Finish() {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return queue_.empty() && !writing_; });
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return !failed_;
  }

 private:
  // Blocks that may wait for the writer besides the one it writes.
  static constexpr size_t kWaitingBlocks = 4;

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return !queue_.empty() || stop_; });
      if (queue_.empty()) return;
      std::string block = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
      lock.unlock();
      changed_.notify_all();  // room for another waiting block
      std::string error;
      const bool written = file_.Write(block, &error);
      lock.lock();
      writing_ = false;
      if (!written) {
        failed_ = true;
        queue_.clear();
      }
      spare_.push_back(std::move(block));
      changed_.notify_all();
    }
  }

  plat::OutputFile& file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;   // blocks waiting to be written, in order
  std::vector<std::string> spare_;  // written blocks' buffers
  bool writing_ = false;
  bool stop_ = false;
  bool failed_ = false;
  std::thread thread_;  // last: started once the members it uses stand
};

}  // namespace

void MGridExportShared::Cancel() {
  {
    std::lock_guard lock(mutex);
    cancel.fetch_add(1);
  }
  changed.notify_all();
}

// One export from the method's call to its worker's end.
class CMGridExportRun {
 public:
  CMGridExportRun(CMGridEngine& engine, plat::MessageLoop& loop)
      : shared(std::make_shared<MGridExportShared>()), page(loop.GetPoster()), source(engine) {
    shared->page_thread = loop.ThreadId();
    plan = source.MakePlan();
  }

  // The worker runs `body` and then tells the page thread and the dialog that it ended.
  void StartWorker() {
    if (worker) return;
    worker = std::make_unique<gridkit::ExportWorker>(
        [this] { return body(*this); },
        [this](int code) {
          shared->exit_code = code;
          {
            std::lock_guard lock(shared->mutex);
            shared->finished = true;
          }
          // Wakes a page thread waiting for a message, and lets the dialog see the end at
          // once instead of at its next tick.
          PostThreadMessageW(shared->page_thread, WM_NULL, 0, 0);
          if (HWND dialog = shared->progress_window.load()) {
            PostMessageW(dialog, WM_TIMER, timer, 0);
          }
        });
  }

  // Worker: asks the page thread to run the task; null when the page thread is gone. A
  // task that has not started when the export is cancelled never runs, and one that has
  // started is waited for (Wait), so a task may refer to the worker's own frame.
  using Request = std::shared_ptr<int>;
  Request Ask(std::function<void()> task) {
    auto request = std::make_shared<int>(kRequestPending);
    auto state = shared;
    const bool posted = page.Post([request, state, task = std::move(task)] {
      {
        std::lock_guard lock(state->mutex);
        *request = state->Cancelled() ? kRequestDone : kRequestRunning;
        state->task_running = *request == kRequestRunning;
      }
      if (*request == kRequestRunning) task();
      {
        std::lock_guard lock(state->mutex);
        *request = kRequestDone;
        state->task_running = false;
      }
      state->changed.notify_all();
    });
    if (!posted) return nullptr;
    PostThreadMessageW(shared->page_thread, WM_NULL, 0, 0);
    return request;
  }
  // Worker: waits until the request has run (or will never run); true when it ran and the
  // export goes on.
  bool Wait(const Request& request) {
    if (!request) return false;
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] {
      return *request == kRequestDone || (shared->Cancelled() && *request == kRequestPending);
    });
    return *request == kRequestDone && !shared->Cancelled();
  }

  // Progress reports go by posting: a worker never waits for a dialog (or for a page
  // thread that is tearing the control down).
  void Report(UINT message, WPARAM value, LPARAM extra = 0) {
    if (HWND dialog = shared->progress_window.load()) PostMessageW(dialog, message, value, extra);
  }

  std::shared_ptr<MGridExportShared> shared;
  plat::MessageLoop::Poster page;
  CMGridExportSource source;  // page thread only
  MGridExportPlan plan;
  std::function<int(CMGridExportRun&)> body;
  std::unique_ptr<gridkit::ExportWorker> worker;
  UINT_PTR timer = 0;
  long total = 0;
  HWND owner = nullptr;
  std::u16string written;  // the file the worker wrote (set by the worker before it ends)
  size_t write_calls = 0;
};

namespace {

// The HTML file export's worker: the target, then the file through one buffered writer,
// committed only when every part was written.
int ExportToHtml(CMGridExportRun& run, std::u16string path, long option) {
  if (!PrepareHtmlFile(run.owner, &path, (option & kHtmlAsk) != 0)) return 0;
  const MGridExportPlan& plan = run.plan;
  plat::OutputFile file;
  std::string error;
  if (!file.Open(plat::LocalPath(path), &error)) return 0;
  BlockWriter writer(file);
  MGridExportOut out(MGridExportOut::BlockSink([&](std::string* block) {
    ++run.write_calls;
    return writer.Write(block);
  }));
  out.Put(u"\xFEFF");
  WriteHtmlHead(out, plan.layout);
  WriteHtmlTitle(out, plan.title_lines, plan.layout, false);
  WriteHtmlHeader(out, plan.header, plan.layout);
  if (plan.view_summary == 2) WriteHtmlSummary(out, plan.summary, plan.layout);
  // Two chunks: the page thread takes the next one while this one is written. Each is
  // written over in place by the chunk after next, reusing its records' storage.
  std::vector<MGridExportRecord> chunks[2];
  bool more[2] = {false, false};
  auto fetch = [&](int k) {
    return run.Ask([&run, &chunks, &more, k] {
      more[k] = run.source.FillRecords(kExportChunkRecords, kHtmlSpanLimit, &chunks[k]);
    });
  };
  struct Outstanding {  // no request outlives this frame
    CMGridExportRun& run;
    CMGridExportRun::Request request;
    ~Outstanding() { run.Wait(request); }
  } pending{run, fetch(0)};
  MGridHtmlCellStarts starts;
  for (int k = 0;; k = 1 - k) {
    if (!run.Wait(pending.request)) return 0;
    pending.request = more[k] ? fetch(1 - k) : nullptr;
    for (const MGridExportRecord& record : chunks[k]) {
      if (run.shared->Cancelled() || out.Failed()) return 0;
      WriteHtmlRecord(out, record, &starts);
    }
    run.Report(WM_MGRID_HTML_PROGRESS, chunks[k].size());
    if (!more[k]) break;
  }
  if (plan.view_summary == 1) WriteHtmlSummary(out, plan.summary, plan.layout);
  WriteHtmlTitle(out, plan.footer_lines, plan.layout, true);
  WriteHtmlEnd(out);
  if (!out.Flush() || !writer.Finish() || run.shared->Cancelled() || !file.Commit(&error)) return 0;
  run.written = path;
  if (!(option & kHtmlNoOpen)) plat::DesktopOpen(plat::LocalPath(path), &error);
  return 1;
}

}  // namespace

CMGridExporter::CMGridExporter(CMGridEngine& engine)
    : engine_(engine), excel_worker_(ExportToExcel) {}

CMGridExporter::~CMGridExporter() { Stop(); }

void CMGridExporter::Stop() {
  if (!run_) return;
  run_->shared->Cancel();
  // Asked from inside one of the worker's own page-thread requests, the worker waits for
  // that request: the export's method, further up this thread, joins it when it unwinds.
  bool inside_request = false;
  {
    std::lock_guard lock(run_->shared->mutex);
    inside_request = run_->shared->task_running;
  }
  if (!inside_request && run_->worker) run_->worker->Join();
}

void CMGridExporter::RunExport(int dialog, long total) {
  CMGridExportRun& run = *run_;
  run.total = total;
  run.timer = dialog == IDD_MGRID_HTML_EXPORT ? kHtmlDialogTimer : kExcelDialogTimer;
  engine_.HoldLayout();
  MGridExportDialogHost host{run.shared, total, [&run] { run.StartWorker(); }};
  RunExportDialog(dialog, run.owner, host);
  // A dialog that could not be made leaves the export to run without one.
  run.StartWorker();
  while (!run.shared->finished.load()) {
    MSG msg;
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      run.shared->Cancel();
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (run.worker) run.worker->Join();
  engine_.ReleaseLayout();
}

void CMGridExporter::GridToHtml(std::u16string_view path, long option) {
  if (run_) return;
  std::optional<plat::MessageLoop> own_loop;
  if (!plat::MessageLoop::Current()) own_loop.emplace();
  CMGridExportRun run(engine_, *plat::MessageLoop::Current());
  run.owner = engine_.EngineWindow();
  run.body = [p = std::u16string(path), option](CMGridExportRun& r) {
    return ExportToHtml(r, p, option);
  };
  run_ = &run;
  RunExport(IDD_MGRID_HTML_EXPORT, run.plan.total_rows);
  engine_.ExportPath() = run.written;
  last_write_calls_ = run.write_calls;
  run_ = nullptr;
}

void CMGridExporter::GridToExcel(std::u16string_view sheet, std::u16string_view path, long option) {
  if (run_) return;
  std::u16string target(path);
  // Until the workbook is saved nothing names a written file.
  engine_.ExportPath().clear();
  if (!PrepareSaveFile(engine_.EngineWindow(), &target, option & kExcelQuit, option & kExcelSave,
                       option & kExcelAsk, option & kExcelOpenExisting,
                       option & kExcelAbortOnCancel))
    return;
  std::optional<plat::MessageLoop> own_loop;
  if (!plat::MessageLoop::Current()) own_loop.emplace();
  CMGridExportRun run(engine_, *plat::MessageLoop::Current());
  run.owner = engine_.EngineWindow();
  if (option & kExcelVisibleOnly) run.source.KeepVisibleRowsOnly();
  ExcelWorker worker = excel_worker_;
  run.body = [worker, job_sheet = std::u16string(sheet), target, option](CMGridExportRun& r) {
    MGridExcelJob job;
    job.sheet = job_sheet;
    job.path = target;
    job.options = option;
    job.plan = &r.plan;
    job.shared = r.shared.get();
    job.start_records = [&r](size_t count, long span_limit, std::vector<MGridExportRecord>* out,
                             bool* more) -> std::shared_ptr<void> {
      return r.Ask([&r, count, span_limit, out, more] {
        // Each record's spans reach one record less than the one before it.
        *more = r.source.RecordsLeft() > 0;
        for (size_t i = 0; i < count && *more; ++i)
          *more = r.source.NextRecords(1, std::max(1L, span_limit - static_cast<long>(i)), out);
      });
    };
    job.finish_records = [&r](const std::shared_ptr<void>& request) {
      return r.Wait(std::static_pointer_cast<int>(request));
    };
    job.next_records = [&job](size_t count, long span_limit, std::vector<MGridExportRecord>* out,
                              bool* more) {
      return job.finish_records(job.start_records(count, span_limit, out, more));
    };
    job.report = [&r](int stage, long records) {
      r.Report(WM_MGRID_EXCEL_PROGRESS, stage, records);
    };
    job.report(0, 0);
    return worker(job);
  };
  run_ = &run;
  RunExport(IDD_MGRID_EXCEL_EXPORT, run.plan.total_rows);
  run_ = nullptr;
  const int code = run.shared->exit_code.load();
  if (code == 0 && !run.shared->Cancelled()) engine_.ExportPath() = target;
  if (code != 0 && !run.shared->Cancelled()) engine_.FireError(code);
}
