// The spreadsheet export's run (excel_export.h). Every failing automation call ends the run
// with 12 and every document that cannot be built with 13; both, and a cancel, close the
// workbook without saving it and quit the application. No application stays open here to
// show the workbook: a run that would leave it visible saves it (into the private folder
// when no save was asked for) and opens the file with the desktop's opener.
#include "mgrid/export/excel_export.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "gridkit/office/sheet_client.h"
#include "mgrid/export/excel_document.h"
#include "mgrid/export/export_source.h"
#include "mgrid/export/export_target.h"
#include "platform/sys/local_path.h"
#include "platform/sys/process.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"

namespace {

// Sheet-name pattern of the further sheets: "<sheet> - <n>".
constexpr char16_t kSheetNumberSeparator[] = u" - ";

class ExcelRun {
 public:
  explicit ExcelRun(MGridExcelJob& job)
      : job_(job),
        plan_(*job.plan),
        layout_(job.plan->layout),
        rows_per_record_(std::max(1, job.plan->layout.rows_per_record)) {}
  ~ExcelRun() {
    // A request the page thread may still be running refers to this run's members.
    if (prefetch_) job_.finish_records(prefetch_);
  }

  int Run();
  // A new file in the private folder for a workbook that is shown without being saved; empty
  // when none can be made.
  static std::string ShowFile();
  // Closes the workbook without saving it and quits: nothing is written anywhere.
  void DiscardWorkbook() {
    xl_.CloseWithoutSaving();
    xl_.Quit();
  }

 private:
  void Report(int stage, long records = 0) {
    if (job_.report) job_.report(stage, records);
  }
  bool Cancelled() const { return job_.shared && job_.shared->Cancelled(); }
  // A document at a 0-based sheet row; an empty document is no paste and succeeds.
  bool PasteHtml(const std::u16string& document, int row) {
    return document.empty() || SUCCEEDED(xl_.PasteAt(row, document));
  }
  bool SetSheetGeometry(bool header);
  // Title, header and (with ViewSummary 2) the summary at the top of a sheet.
  bool StartSheet();
  // (With ViewSummary 1) the summary and the footer at the end of a sheet.
  bool EndSheet();
  int WriteExcelRowsDoc();
  // How many records to ask for below the current row, and how far the first one's SUPPRESS
  // spans may reach; false when no record fits.
  bool FetchSize(size_t* count, long* span_limit) const;
  // Asks the page thread for the next records that fit on this sheet (or takes the ones
  // asked for before the last paste); false when cancelled.
  bool Fetch();
  // Asks for the next chunk's records without waiting, when the next record fits on this
  // sheet: the page thread reads them while the chunk is pasted.
  void Prefetch();

  MGridExcelJob& job_;
  const MGridExportPlan& plan_;
  const CMGridExportLayout& layout_;
  const int rows_per_record_;
  gridkit::CSheetClient xl_;
  std::u16string title_, header_, summary_, footer_;
  int title_rows_ = 0, footer_rows_ = 0, trailer_rows_ = 0;
  int row_ = 0;  // the sheet row (0-based) where the next paste goes
  std::deque<MGridExportRecord> ready_;
  bool more_ = true;
  // The record chunk's document and its text, kept from chunk to chunk with their room: every
  // chunk is about as large as the one before.
  MGridExportOut rows_;
  std::u16string rows_text_;
  MGridExcelCellStarts starts_;
  // The records asked for before a paste, until Fetch takes them.
  std::shared_ptr<void> prefetch_;
  std::vector<MGridExportRecord> prefetched_;
  bool prefetch_more_ = false;
};

bool ExcelRun::SetSheetGeometry(bool header) {
  if (header) {
    // The tree's indentation columns, then the layout's columns.
    int column = 0;
    for (; column < layout_.tree_depth - 1; ++column) {
      if (FAILED(xl_.SelectColumn(column)) || FAILED(xl_.SetColumnWidth(1))) return false;
    }
    for (int chars : layout_.column_chars) {
      if (FAILED(xl_.SelectColumn(column++)) || FAILED(xl_.SetColumnWidth(chars))) return false;
    }
  }
  const std::vector<int>& heights = header ? layout_.header_row_heights : layout_.view_row_heights;
  for (size_t i = 0; i < heights.size(); ++i) {
    if (FAILED(xl_.SelectCell(row_ + static_cast<int>(i), 0)) ||
        FAILED(xl_.SetRowHeight(heights[i])))
      return false;
  }
  return true;
}

bool ExcelRun::StartSheet() {
  if (!PasteHtml(title_, row_)) return false;
  row_ += title_rows_;
  if (!SetSheetGeometry(true) || !PasteHtml(header_, row_)) return false;
  row_ += plan_.header_sheet_rows;
  if (plan_.view_summary == 2) {
    if (!SetSheetGeometry(false) || !PasteHtml(summary_, row_)) return false;
    row_ += rows_per_record_;
  }
  return true;
}

bool ExcelRun::EndSheet() {
  if (plan_.view_summary == 1) {
    if (!SetSheetGeometry(false) || !PasteHtml(summary_, row_)) return false;
    row_ += rows_per_record_;
  }
  return PasteHtml(footer_, row_);
}

bool ExcelRun::FetchSize(size_t* count, long* span_limit) const {
  // Records that fit below the current row; the first one's SUPPRESS spans may reach the
  // records that fit after it, each later one's one record less, so none crosses the end.
  const int room = job_.sheet_rows - trailer_rows_ - row_;
  const long fit = room / rows_per_record_;
  *count = std::min<size_t>(kExportChunkRecords, static_cast<size_t>(std::max(0L, fit)));
  *span_limit = std::max(1L, static_cast<long>((room - rows_per_record_) / rows_per_record_));
  return fit > 0;
}

void ExcelRun::Prefetch() {
  size_t count = 0;
  long span_limit = 0;
  if (prefetch_ || !job_.start_records || !ready_.empty() || !more_ ||
      !FetchSize(&count, &span_limit)) {
    return;
  }
  prefetched_.clear();
  // (Null when the page thread is gone: the next chunk asks again and learns the same.)
  prefetch_ = job_.start_records(count, span_limit, &prefetched_, &prefetch_more_);
}

bool ExcelRun::Fetch() {
  std::vector<MGridExportRecord> records;
  if (prefetch_) {
    // Asked at the row the chunk now starts at, so with the count and reach asked here.
    const bool ran = job_.finish_records(prefetch_);
    prefetch_.reset();
    if (!ran) return false;
    records.swap(prefetched_);
    more_ = prefetch_more_;
  } else {
    size_t count = 0;
    long span_limit = 0;
    FetchSize(&count, &span_limit);
    if (!job_.next_records(count, span_limit, &records, &more_)) return false;
  }
  if (records.empty()) more_ = false;
  for (MGridExportRecord& r : records) ready_.push_back(std::move(r));
  return true;
}

int ExcelRun::WriteExcelRowsDoc() {
  const int first = row_;
  MGridExportOut& out = rows_;
  out.Clear();
  WriteExcelRowsHead(out, plan_);
  long largest_end = -1;
  bool span_open = false;
  bool started = false, sheet_full = false;
  long written = 0;  // reported to the dialog once per chunk, not once per record
  while (row_ - first < kChunkSheetRows || span_open) {
    if (Cancelled()) return kRowsCancelled;
    if (rows_per_record_ + row_ > job_.sheet_rows - trailer_rows_) {
      sheet_full = true;  // the record is left for the next sheet
      break;
    }
    if (ready_.empty() && more_ && !Fetch()) return kRowsCancelled;
    if (ready_.empty()) break;
    MGridExportRecord record = std::move(ready_.front());
    ready_.pop_front();
    if (!started) largest_end = record.row;
    started = true;
    if (!SetSheetGeometry(false)) return kRowsFailed;
    row_ += rows_per_record_;
    WriteExcelRecord(out, record, &starts_);
    // A cell's SUPPRESS span covers rowspan / (the layout's rowspan) records.
    for (size_t i = 0; i < record.cells.size() && i < layout_.view_cells.size(); ++i) {
      const MGridExportCellText& c = record.cells[i];
      const int base = std::max(1, layout_.view_cells[i].rowspan);
      if (!c.skip) largest_end = std::max(largest_end, record.row + c.rowspan / base - 1);
    }
    span_open = largest_end != record.row;
    ++written;
  }
  if (written > 0) Report(4, written);
  WriteExcelRowsTail(out);
  if (out.Failed()) return kRowsFailed;
  if (!sheet_full) Prefetch();
  // A chunk that could not be pasted would leave rows missing from the sheet.
  out.TextTo(&rows_text_);
  if (!PasteHtml(rows_text_, first)) return kRowsFailed;
  if (ready_.empty() && !more_) return kRowsDone;
  return sheet_full ? kRowsSheetFull : kRowsMore;
}

int ExcelRun::Run() {
  const bool open_existing = (job_.options & kExcelOpenExisting) != 0;
  xl_.SetFileName(job_.path);
  // A BIFF8 workbook has 256 columns; any other type the sheet's full width.
  xl_.SetColumnLimit(HasExportExtension(job_.path, {u".xls"}) ? gridkit::kMaxXlsColumns
                                                              : gridkit::kMaxXlsxColumns);
  if (FAILED(xl_.Open(open_existing ? 2 : 0, false))) return kExcelCannotStart;
  if (FAILED(xl_.SetSheetName(job_.sheet))) return kExcelCallFailed;
  Report(1);
  header_ = WriteExcelHeaderDoc(plan_);
  summary_ = WriteExcelSummaryDoc(plan_);
  title_ = WriteExcelTitleDoc(plan_.title_lines, plan_, false, &title_rows_);
  footer_ = WriteExcelTitleDoc(plan_.footer_lines, plan_, true, &footer_rows_);
  if (header_.empty() || summary_.empty()) return kExcelDocumentFailed;
  row_ = 0;
  if (!StartSheet()) return kExcelCallFailed;
  trailer_rows_ = footer_rows_ + (plan_.view_summary == 1 ? rows_per_record_ : 0);
  Report(3);
  for (int sheet = 1;;) {
    const int result = WriteExcelRowsDoc();
    if (result == kRowsFailed) return kExcelCallFailed;
    if (result == kRowsCancelled) {
      DiscardWorkbook();
      return 0;
    }
    if (result == kRowsDone) {
      if (!EndSheet()) return kExcelCallFailed;
      break;
    }
    if (result != kRowsSheetFull) continue;
    if (!EndSheet() || FAILED(xl_.GetWorksheets()) || FAILED(xl_.AddSheetAfterActive()))
      return kExcelCallFailed;
    const std::u16string number = [&] {
      const std::string digits = std::to_string(sheet++);
      return std::u16string(digits.begin(), digits.end());
    }();
    if (FAILED(xl_.SetSheetName(job_.sheet + kSheetNumberSeparator + number)))
      return kExcelCallFailed;
    row_ = 0;
    if (!StartSheet()) return kExcelCallFailed;
  }
  Report(5);
  bool saved = false;
  if (PrepareWorkbookSave(job_.path, (job_.options & kExcelSave) != 0)) {
    // A save that fails is an error: the target keeps its old contents.
    const HRESULT hr = open_existing ? xl_.Save(job_.path) : xl_.SaveAs(job_.path);
    if (FAILED(hr)) return kExcelCallFailed;
    saved = true;
  }
  if (job_.options & kExcelQuit) {
    // An unsaved workbook is closed first, so quitting never waits on a save question.
    if (!saved) xl_.CloseWithoutSaving();
    xl_.Quit();
  } else {
    const std::string shown = saved ? plat::LocalPath(job_.path) : ShowFile();
    if (shown.empty() || (!saved && FAILED(xl_.SaveAs(plat::utf8::ToUtf16(shown)))))
      return kExcelCallFailed;
    xl_.SetVisible();
    std::string error;
    if (!plat::DesktopOpen(shown, &error)) return kExcelCallFailed;
  }
  Report(6);
  return 0;
}

std::string ExcelRun::ShowFile() {
  // A new name in the private folder ("MGX" and six characters), made so no other run's
  // file is taken.
  const std::string folder = plat::PrivateTempFolder();
  if (folder.empty()) return {};
  std::string name = folder + "/MGX-XXXXXX.xlsx";
  const int fd = mkstemps(name.data(), 5);
  if (fd < 0) return {};
  ::close(fd);
  return name;
}

}  // namespace

bool PrepareWorkbookSave(std::u16string_view path, bool save) {
  if (!save || path.empty()) return false;
  return EnsureDirectory(path);
}

int ExportToExcel(MGridExcelJob& job) {
  ExcelRun run(job);
  const int code = run.Run();
  if (code == kExcelCallFailed || code == kExcelDocumentFailed) run.DiscardWorkbook();
  return code;
}
