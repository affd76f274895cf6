// The grid's file exports on a dataset control bound to a grid:
//   - ExportFileEx's tab-separated text of 1M rows x 20 columns (titles, then the rows), against
//     Python's csv.writer writing the same rows ("x_python_csv", goal 5 or more) and one
//     buffered writer producing the same bytes ("x_floor", goal 0.5 or more: at most twice the
//     floor). Both start from the data in memory, as the grid's dataset holds it: the texts of
//     the text columns, the quantity as an integer and the amount as a number (Python: int and
//     Decimal, formatted by csv.writer; the floor: std::to_chars), so only the writing is timed
//     (Python without its start-up and the building of its rows). Each side runs three times in
//     the same run and its median counts; the three files must be equal byte for byte, else no
//     ratio is printed;
//   - GridToExcel's worker of 100k rows x 10 columns to .xlsx through the spreadsheet
//     application's direct-workbook backend, against libxlsxwriter writing the same cells
//     ("x_libxlsxwriter", goal 0.5 or more); skipped when the application saves no workbook;
//   - RunExcel: the application calls per cell (from its journal) and the time per 10k cells.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/core/lugrid_control.h"
#include "grid/export/grid_export.h"
#include "grid/export/grid_to_excel.h"
#include "grid/export/run_excel.h"
#include "grid/export/text_export.h"
#include "platform/com/bstr.h"
#include "platform/office/excel_automation.h"
#include "platform/office/sheet_model.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/text/code_page.h"
#include "platform/web/html_page.h"

namespace {

// The benchmark's files, in a folder of its own: runs at the same time (by other users of the
// private folder) write files of the same names.
const std::string kFolder = [] {
  std::string folder = plat::PrivateTempFolder() + "/bench_grid_export_files-" +
                       std::to_string(::getpid());
  ::mkdir(folder.c_str(), 0700);
  return folder;
}();

// The dataset's row r: ID "R<r>", NAME "Name <r % 977>", QTY r % 1000, AMT (r % 10007) x 1.25,
// CODE "C<r % 10000>", GRP "G<r / 10>". A grid of n columns shows them in turn.
constexpr const char16_t* kFields[] = {u"ID", u"NAME", u"QTY", u"AMT", u"CODE", u"GRP"};
std::string FieldText(long r, int f) {
  char text[48];
  switch (f) {
    case 0:
      std::snprintf(text, sizeof text, "R%ld", r);
      break;
    case 1:
      std::snprintf(text, sizeof text, "Name %ld", r % 977);
      break;
    case 2:
      std::snprintf(text, sizeof text, "%ld", r % 1000);
      break;
    case 3:
      std::snprintf(text, sizeof text, "%.2f", (r % 10007) * 1.25);
      break;
    case 4:
      std::snprintf(text, sizeof text, "C%ld", r % 10000);
      break;
    default:
      std::snprintf(text, sizeof text, "G%ld", r / 10);
      break;
  }
  return text;
}

class GridPage {
 public:
  // `titles`: each column is titled with its field name (the text export's title line).
  GridPage(long rows, int columns, bool titles = false) : rows_(rows), columns_(columns) {
    static const bool registered = [] {
      RegisterLuGridU();
      RegisterLuDataSetU();
      plat::office::RegisterExcelAutomation();
      plat::PromptService::SetEcho(false);
      return true;
    }();
    (void)registered;
    ds_ = plat::MakeComObject<CLuDataSetU>();
    auto& t = ds_->Table();
    const int32_t types[] = {CDataTable::kTypeString, CDataTable::kTypeString,
                             CDataTable::kTypeInt,    CDataTable::kTypeDecimal,
                             CDataTable::kTypeString, CDataTable::kTypeString};
    for (int f = 0; f < 6; ++f) {
      plat::CComBSTR id(kFields[f]);
      t.AddColumn(id, types[f], CDataTable::kKindNormal, 12, f == 3 ? 2 : 0);
    }
    for (long r = 0; r < rows; ++r) {
      std::string line;
      for (int f = 0; f < 6; ++f) {
        if (f) line += ',';
        line += FieldText(r, f);
      }
      t.AppendRow(plat::text::ToUtf16(line, CP_UTF8).c_str(), CDataTable::kRowNormal, 0);
    }
    plat::web::Element& ds = page_.AddElement(u"OBJECT", {{u"id", u"ds"}});
    ds.SetObject(static_cast<IDataSetU*>(ds_.get()));
    ds_->SetClientSite(&ds.Site());
    plat::web::Element& element = page_.AddElement(u"OBJECT", {{u"id", u"grid"}});
    grid_ = plat::MakeComObject<CLuGridU>();
    grid_->SetClientSite(&element.Site());
    element.SetObject(static_cast<IGridU*>(grid_.get()));
    std::u16string format;
    for (int c = 0; c < columns; ++c) {
      const std::u16string field(kFields[c % 6]);
      format += u"<C>id=" + field + (titles ? u" title=" + field : u"") + u"</C>";
    }
    grid_->put_Format(plat::CComBSTR(format));
    grid_->put_DataID(plat::CComBSTR(u"ds"));
  }
  ~GridPage() {
    grid_.Release();
    plat::web::ClosePage(&page_);
  }
  CLuGridU& grid() { return *grid_; }
  long rows() const { return rows_; }
  int columns() const { return columns_; }

  void ExportTab(const std::string& path) {
    gridexport::ExportText(*grid_, plat::text::ToUtf16(path, CP_UTF8), u"\t",
                           gridexport::TEXT_EXPORT_NO_DIALOG, false);
  }
  // GridToExcel's worker as dialog 113 runs it: saved to `path` and closed.
  void ExportWorkbook(const std::string& path) {
    auto& state = gridexport::ExportState(*grid_);
    state.m_exportSheetName = u"Rows";
    state.m_exportPath = plat::text::ToUtf16(path, CP_UTF8);
    state.m_exportFlags = 0xC;
    state.m_excelV12 = 1;
    state.m_saveWanted = 1;
    state.m_gridToExcel97 = 0;
    state.m_exportFont = gridexport::ExportFontOf(*grid_);
    gridexport::CompileExpressions(*grid_);
    gridexport::WriteExcelByAutomation(*grid_);
  }
  void RunExcel() {
    gridexport::ExcelRunRequest request;
    request.sheetName = u"Rows";
    gridexport::RunExcelExport(*grid_, request);
  }

 private:
  long rows_;
  int columns_;
  plat::web::Document page_;
  plat::CComPtr<CLuDataSetU> ds_;
  plat::CComPtr<CLuGridU> grid_;
};

constexpr long kTextRows = 1000000;
constexpr int kTextColumns = 20;

// The rows as the dataset holds them: the texts of the text columns, the quantity and the
// amount as numbers.
struct TextRow {
  std::string id, name, code, group;
  int qty;
  double amount;
};
const std::vector<TextRow>& TextRows() {
  static const std::vector<TextRow> rows = [] {
    std::vector<TextRow> out;
    out.reserve(kTextRows);
    for (long r = 0; r < kTextRows; ++r)
      out.push_back({FieldText(r, 0), FieldText(r, 1), FieldText(r, 4), FieldText(r, 5),
                     static_cast<int>(r % 1000), (r % 10007) * 1.25});
    return out;
  }();
  return rows;
}

// The floor: the same bytes (titles, then the cells of each row; numbers in their shortest
// form, as the grid writes them) through one buffered writer.
void WriteFloor(const std::string& path, int columns) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::string buffer;
  buffer.reserve(1 << 16);
  for (int c = 0; c < columns; ++c) {
    if (c) buffer += '\t';
    buffer += plat::text::FromUtf16(kFields[c % 6], CP_UTF8);
  }
  buffer += "\r\n";
  for (const TextRow& row : TextRows()) {
    for (int c = 0; c < columns; ++c) {
      if (c) buffer += '\t';
      char number[32];
      switch (c % 6) {
        case 0:
          buffer += row.id;
          break;
        case 1:
          buffer += row.name;
          break;
        case 2:
          buffer.append(number, std::to_chars(number, number + sizeof number, row.qty).ptr);
          break;
        case 3:
          buffer.append(number, std::to_chars(number, number + sizeof number, row.amount).ptr);
          break;
        case 4:
          buffer += row.code;
          break;
        default:
          buffer += row.group;
          break;
      }
    }
    buffer += "\r\n";
    if (buffer.size() > (1 << 16) - 512) {
      std::fwrite(buffer.data(), 1, buffer.size(), f);
      buffer.clear();
    }
  }
  std::fwrite(buffer.data(), 1, buffer.size(), f);
  std::fclose(f);
}

// Python builds the same rows first (the amount as a Decimal whose text is the shortest form
// of the number), then times csv.writer writing them three times; it prints the median.
constexpr char kCsvScript[] = R"(
import csv, statistics, sys, time
from decimal import Decimal
rows, cols, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
names = ['ID', 'NAME', 'QTY', 'AMT', 'CODE', 'GRP']
def amount(r):
    a = (r % 10007) * 1.25
    return Decimal(int(a)) if a == int(a) else Decimal(repr(a))
data = []
for r in range(rows):
    t = ['R%d' % r, 'Name %d' % (r % 977), r % 1000, amount(r), 'C%d' % (r % 10000), 'G%d' % (r // 10)]
    data.append([t[c % 6] for c in range(cols)])
times = []
for _ in range(3):
    start = time.perf_counter()
    with open(path, 'w', newline='', encoding='utf-8') as out:
        w = csv.writer(out, delimiter='\t', lineterminator='\r\n')
        w.writerow([names[c % 6] for c in range(cols)])
        w.writerows(data)
    times.append(time.perf_counter() - start)
print(statistics.median(times))
)";

double PythonCsvSeconds(long rows, int columns, const std::string& path) {
  const std::string script = kFolder + "/bench_csv.py";
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(kCsvScript, f);
    std::fclose(f);
  }
  const std::string cmd = "/usr/bin/python3 '" + script + "' " + std::to_string(rows) + " " +
                          std::to_string(columns) + " '" + path + "'";
  double seconds = -1;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    ::pclose(p);
  }
  ::unlink(script.c_str());
  return seconds;
}

// True when the two files hold the same bytes.
bool SameFiles(const std::string& a, const std::string& b) {
  FILE* fa = std::fopen(a.c_str(), "rb");
  FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa && fb;
  std::vector<char> x(1 << 16), y(1 << 16);
  while (same) {
    const size_t n = std::fread(x.data(), 1, x.size(), fa);
    const size_t m = std::fread(y.data(), 1, y.size(), fb);
    same = n == m && std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin());
    if (n == 0) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

GridPage& TextPage() {
  static GridPage page(kTextRows, kTextColumns, true);
  return page;
}

void BM_ExportFileExTab1M(benchmark::State& state) {
  GridPage& page = TextPage();
  const std::string path = kFolder + "/bench_export.txt";
  for (auto _ : state) {
    ::unlink(path.c_str());  // a new file, as the workbook benchmark writes
    page.ExportTab(path);
  }
  state.SetItemsProcessed(state.iterations() * kTextRows);
}
BENCHMARK(BM_ExportFileExTab1M)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_BufferedWriterFloor1M(benchmark::State& state) {
  const std::string path = kFolder + "/bench_floor.txt";
  TextRows();
  for (auto _ : state) WriteFloor(path, kTextColumns);
  state.SetItemsProcessed(state.iterations() * kTextRows);
}
BENCHMARK(BM_BufferedWriterFloor1M)->Unit(benchmark::kMillisecond)->Repetitions(3);

constexpr long kBookRows = 100000;
constexpr int kBookColumns = 10;

void WriteDirect(const std::string& path, long rows, int columns) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(kFolder.c_str());
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Rows");
  lxw_format* text = workbook_add_format(wb);
  format_set_border(text, LXW_BORDER_THIN);
  lxw_format* number = workbook_add_format(wb);
  format_set_align(number, LXW_ALIGN_RIGHT);
  format_set_border(number, LXW_BORDER_THIN);
  format_set_num_format(number, "#,##0.00");
  for (int c = 0; c < columns; ++c) {
    const std::string title = plat::text::FromUtf16(kFields[c % 6], CP_UTF8);
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), title.c_str(), text);
  }
  for (long r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int f = c % 6;
      const auto row = static_cast<lxw_row_t>(r + 1);
      if (f == 2 || f == 3) {
        worksheet_write_number(ws, row, static_cast<lxw_col_t>(c),
                               f == 2 ? double(r % 1000) : (r % 10007) * 1.25, number);
      } else {
        worksheet_write_string(ws, row, static_cast<lxw_col_t>(c), FieldText(r, f).c_str(), text);
      }
    }
  }
  workbook_close(wb);
}

GridPage& BookPage() {
  static GridPage page(kBookRows, kBookColumns);
  return page;
}

void BM_GridToExcelXlsx100k(benchmark::State& state) {
  GridPage& page = BookPage();
  const std::string path = kFolder + "/bench_gte.xlsx";
  for (auto _ : state) {
    plat::office::ClearAutomationJournal();
    plat::office::ClearWorkbookModels();
    ::unlink(path.c_str());
    page.ExportWorkbook(path);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) state.SkipWithError("the application saved no workbook");
  state.SetItemsProcessed(state.iterations() * kBookRows);
}
BENCHMARK(BM_GridToExcelXlsx100k)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_LibxlsxwriterDirect100k(benchmark::State& state) {
  const std::string path = kFolder + "/bench_gte_direct.xlsx";
  for (auto _ : state) WriteDirect(path, kBookRows, kBookColumns);
  state.SetItemsProcessed(state.iterations() * kBookRows);
}
BENCHMARK(BM_LibxlsxwriterDirect100k)->Unit(benchmark::kMillisecond)->Repetitions(3);

constexpr long kRunRows = 1000;
constexpr int kRunColumns = 10;

void BM_RunExcel10kCells(benchmark::State& state) {
  static GridPage page(kRunRows, kRunColumns);
  double calls = 0;
  for (auto _ : state) {
    plat::office::ClearAutomationJournal();
    plat::office::ClearWorkbookModels();
    page.RunExcel();
    calls = static_cast<double>(plat::office::AutomationCallCount());
  }
  state.counters["calls_per_cell"] = calls / (kRunRows * kRunColumns);
  state.SetItemsProcessed(state.iterations() * kRunRows * kRunColumns);
}
BENCHMARK(BM_RunExcel10kCells)->Unit(benchmark::kMillisecond)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plexo_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double text = reporter.Time("BM_ExportFileExTab1M/repeats:3");
  const double floor = reporter.Time("BM_BufferedWriterFloor1M/repeats:3");
  const double python =
      text > 0 ? PythonCsvSeconds(kTextRows, kTextColumns, kFolder + "/bench_csv.txt") : 0;
  const std::string exported = kFolder + "/bench_export.txt";
  if (text > 0 && python > 0) {
    if (SameFiles(exported, kFolder + "/bench_csv.txt")) {
      std::printf("x_python_csv (ExportFileEx tab 1M x 20 vs csv.writer, goal >= 5): %.2f\n",
                  python * 1e3 / text);
    } else {
      std::printf("x_python_csv: not measured (csv.writer's file differs from ExportFileEx's)\n");
    }
  }
  if (text > 0 && floor > 0) {
    if (SameFiles(exported, kFolder + "/bench_floor.txt")) {
      std::printf("x_floor (ExportFileEx vs one buffered writer, goal >= 0.5): %.2f\n",
                  floor / text);
    } else {
      std::printf("x_floor: not measured (the buffered writer's file differs from ExportFileEx's)\n");
    }
  }
  const double book = reporter.Time("BM_GridToExcelXlsx100k/repeats:3");
  const double direct = reporter.Time("BM_LibxlsxwriterDirect100k/repeats:3");
  if (book > 0 && direct > 0) {
    std::printf("x_libxlsxwriter (GridToExcel 100k x 10 .xlsx, goal >= 0.5): %.2f\n",
                direct / book);
  } else {
    std::printf("x_libxlsxwriter: not measured (the application saved no workbook)\n");
  }
  const double run = reporter.Time("BM_RunExcel10kCells/repeats:3");
  const double calls = reporter.Counter("BM_RunExcel10kCells/repeats:3", "calls_per_cell");
  if (run > 0)
    std::printf("RunExcel: %.1f application calls per cell, %.1f ms per 10k cells\n", calls, run);
  // PLEXO_BENCH_KEEP keeps the files written (to compare them between builds); the folder is
  // named on standard error.
  if (std::getenv("PLEXO_BENCH_KEEP")) {
    std::fprintf(stderr, "files kept in %s\n", kFolder.c_str());
    return 0;
  }
  for (const char* name : {"bench_export.txt", "bench_floor.txt", "bench_csv.txt", "bench_gte.xlsx",
                           "bench_gte_direct.xlsx"})
    ::unlink((kFolder + "/" + name).c_str());
  ::rmdir(kFolder.c_str());
  return 0;
}
