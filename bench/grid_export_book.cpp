// The workbook writers of the GridToOffice export:
//   - GridToOffice's worker on a dataset control of 100k rows, a grid of 10 columns, to .xlsx,
//     against libxlsxwriter writing the same cells directly in its constant-memory mode
//     ("x_libxlsxwriter_grid", goal 0.8 or more);
// and through the spreadsheet book alone (a style chosen and a typed cell written per cell, as
// the export does):
//   - .xlsx, 100k rows x 10 columns, against libxlsxwriter in the same way ("x_libxlsxwriter");
//   - .xls (the BIFF8 writer), 65,000 x 20, against Python's xlwt writing the same cells in
//     the same run ("x_xlwt", goal 5 or more); both files are read back by xlrd;
//   - .xlsx, 1M x 20: time, and peak memory against libxlsxwriter's own ("rss_ratio", goal 2
//     or less).
// Peak memory is measured in a child process per writer, so one does not hide another.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/ratio_reporter.h"
#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "grid/core/lugrid_control.h"
#include "grid/export/grid_export.h"
#include "grid/export/grid_to_office.h"
#include "grid/export/spreadsheet_book.h"
#include "platform/com/bstr.h"
#include "platform/sys/temp.h"
#include "platform/text/code_page.h"
#include "platform/web/html_page.h"

namespace {

const std::string kFolder = plat::PrivateTempFolder();

// The cell of a row and column: every third column text, the others numbers.
bool IsText(uint32_t col) { return col % 3 == 0; }
std::u16string CellText(uint32_t row, uint32_t col) {
  std::u16string s = u"name ";
  for (char c : std::to_string((row * 7 + col) % 5000)) s.push_back(c);
  return s;
}
double CellNumber(uint32_t row, uint32_t col) { return row * 1.5 + col; }

void WriteBook(const std::string& path, int type, uint32_t rows, uint32_t cols) {
  gridexport::CSpreadsheetBook book;
  book.SetTarget(plat::text::ToUtf16(path, CP_UTF8), type);
  book.CreateBook(0, u"Rows");
  gridexport::SheetCellStyle text, number;
  text.hAlign = 1;
  number.hAlign = 3;
  number.numberFormat = gridexport::kNumberFormatNumber;
  number.formatVariant = 1;
  number.decimals = 1;
  for (uint32_t c = 0; c < cols; ++c) {
    book.SelectCellStyle(text);
    book.WriteMergedText(u"Column", 0, 0, c, c, 12);
  }
  for (uint32_t r = 1; r <= rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      if (IsText(c)) {
        book.SelectCellStyle(text);
        book.WriteCell(CellText(r, c), r, r, c, VT_BSTR, false);
      } else {
        book.SelectCellStyle(number);
        book.WriteNumber(CellNumber(r, c), r, r, c, false);
      }
    }
  }
  book.SaveAndOpen(true, 0);
}

void WriteDirect(const std::string& path, uint32_t rows, uint32_t cols) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(kFolder.c_str());
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Rows");
  lxw_format* text = workbook_add_format(wb);
  format_set_align(text, LXW_ALIGN_LEFT);
  format_set_align(text, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(text);
  format_set_border(text, LXW_BORDER_THIN);
  lxw_format* number = workbook_add_format(wb);
  format_set_align(number, LXW_ALIGN_RIGHT);
  format_set_align(number, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(number);
  format_set_border(number, LXW_BORDER_THIN);
  format_set_num_format(number, "#,##0.0");
  for (uint32_t c = 0; c < cols; ++c) {
    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), "Column", text);
    worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), 12, nullptr);
  }
  for (uint32_t r = 1; r <= rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      if (IsText(c)) {
        worksheet_write_string(ws, r, static_cast<lxw_col_t>(c),
                               plat::text::FromUtf16(CellText(r, c), CP_UTF8).c_str(), text);
      } else {
        worksheet_write_number(ws, r, static_cast<lxw_col_t>(c), CellNumber(r, c), number);
      }
    }
  }
  workbook_close(wb);
}

// Runs `work` in a child process; its wall time in seconds and peak memory in megabytes.
std::pair<double, double> InChild(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The dataset's row r: ID "R<r>", NAME "Name <r % 977>", QTY r % 1000, AMT (r % 10007) x 1.25,
// CODE "C<r % 10000>", GRP "G<r / 10>"; the grid shows ID, NAME, QTY, AMT, CODE, GRP, ID,
// NAME, QTY, AMT.
constexpr int kGridColumns = 10;
std::string GridText(long r, int c) {
  switch (c % 6) {
    case 0:
      return "R" + std::to_string(r);
    case 1:
      return "Name " + std::to_string(r % 977);
    case 4:
      return "C" + std::to_string(r % 10000);
    default:
      return "G" + std::to_string(r / 10);
  }
}
double GridNumber(long r, int c) { return c % 6 == 2 ? double(r % 1000) : (r % 10007) * 1.25; }
bool GridIsNumber(int c) { return c % 6 == 2 || c % 6 == 3; }
// The font and column width GridToOffice gives the grid's sheet.
constexpr char kGridFont[] = "\xEB\x8F\x8B\xEC\x9B\x80";
constexpr double kGridWidth = 7.57;

class GridPage {
 public:
  explicit GridPage(long rows) {
    static const bool registered = [] {
      RegisterLuGridU();
      RegisterLuDataSetU();
      return true;
    }();
    (void)registered;
    ds_ = plat::MakeComObject<CLuDataSetU>();
    auto& t = ds_->Table();
    struct Column {
      const char16_t* name;
      int32_t type, size, dec;
    };
    for (const Column& c : {Column{u"ID", CDataTable::kTypeString, 10, 0},
                            Column{u"NAME", CDataTable::kTypeString, 20, 0},
                            Column{u"QTY", CDataTable::kTypeInt, 10, 0},
                            Column{u"AMT", CDataTable::kTypeDecimal, 12, 2},
                            Column{u"CODE", CDataTable::kTypeString, 12, 0},
                            Column{u"GRP", CDataTable::kTypeString, 12, 0}}) {
      plat::CComBSTR id(c.name);
      t.AddColumn(id, c.type, CDataTable::kKindNormal, c.size, c.dec);
    }
    for (long r = 0; r < rows; ++r) {
      std::string line;
      for (int c = 0; c < 6; ++c) {
        if (c) line += ',';
        line += GridIsNumber(c)
                    ? (c == 2 ? std::to_string(r % 1000) : std::to_string(GridNumber(r, c)))
                    : GridText(r, c);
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
    const char16_t* fields[] = {u"ID", u"NAME", u"QTY", u"AMT", u"CODE", u"GRP"};
    std::u16string format;
    for (int c = 0; c < kGridColumns; ++c)
      format += u"<C>id=" + std::u16string(fields[c % 6]) + u"</C>";
    grid_->put_Format(plat::CComBSTR(format));
    grid_->put_DataID(plat::CComBSTR(u"ds"));
  }
  ~GridPage() {
    grid_.Release();
    plat::web::ClosePage(&page_);
  }
  // The worker of GridToOffice, as dialog 114 runs it.
  void Export(const std::string& path) {
    auto& state = gridexport::ExportState(*grid_);
    state.m_exportSheetName = u"Rows";
    state.m_exportPath = plat::text::ToUtf16(path, CP_UTF8);
    state.m_exportFlags = 4;
    state.m_officeTarget = gridexport::kTargetXlsx;
    state.m_exportFont = gridexport::ExportFontOf(*grid_);
    gridexport::CompileExpressions(*grid_);
    gridexport::WriteSpreadsheetBook(*grid_);
  }

 private:
  plat::web::Document page_;
  plat::CComPtr<CLuDataSetU> ds_;
  plat::CComPtr<CLuGridU> grid_;
};

// The same cells with the same formats and options as GridToOffice writes them: the grid's
// font, a header of blank filled cells, body cells filled white, centred vertically and
// wrapped, integers grouped without decimals, the columns' widths.
void WriteGridDirect(const std::string& path, long rows) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(kFolder.c_str());
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Rows");
  auto add = [&](uint8_t align, uint32_t fill, int number) {
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, kGridFont);
    format_set_font_size(f, 11);
    format_set_align(f, align);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(f);
    format_set_border(f, LXW_BORDER_THIN);
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, fill);
    if (number == 3) format_set_num_format_index(f, 3);  // "#,##0", built in
    if (number == 164) format_set_num_format(f, "#,##0.00");
    return f;
  };
  lxw_format* header = add(LXW_ALIGN_CENTER, 0xF0F0F0, 0);
  lxw_format* text = add(LXW_ALIGN_LEFT, 0xFFFFFF, 0);
  lxw_format* integer = add(LXW_ALIGN_RIGHT, 0xFFFFFF, 3);
  lxw_format* amount = add(LXW_ALIGN_RIGHT, 0xFFFFFF, 164);
  for (int c = 0; c < kGridColumns; ++c) {
    worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), kGridWidth,
                         nullptr);
    worksheet_write_blank(ws, 0, static_cast<lxw_col_t>(c), header);
  }
  for (long r = 0; r < rows; ++r) {
    for (int c = 0; c < kGridColumns; ++c) {
      if (GridIsNumber(c)) {
        worksheet_write_number(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                               GridNumber(r, c), c % 6 == 2 ? integer : amount);
      } else {
        worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                               GridText(r, c).c_str(), text);
      }
    }
  }
  workbook_close(wb);
}

void BM_GridToOfficeXlsx100k(benchmark::State& state) {
  GridPage page(100000);
  const std::string path = kFolder + "/bench_grid.xlsx";
  for (auto _ : state) {
    ::unlink(path.c_str());  // a new file each pass, as the grid export benchmarks write
    page.Export(path);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_GridToOfficeXlsx100k)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_LibxlsxwriterGrid100k(benchmark::State& state) {
  const std::string path = kFolder + "/bench_grid_direct.xlsx";
  for (auto _ : state) WriteGridDirect(path, 100000);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_LibxlsxwriterGrid100k)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_BookXlsx100k(benchmark::State& state) {
  const std::string path = kFolder + "/bench_book.xlsx";
  for (auto _ : state) WriteBook(path, gridexport::kTargetXlsx, 100000, 10);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BookXlsx100k)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_LibxlsxwriterDirect100k(benchmark::State& state) {
  const std::string path = kFolder + "/bench_direct.xlsx";
  for (auto _ : state) WriteDirect(path, 100000, 10);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_LibxlsxwriterDirect100k)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_BookXls65k(benchmark::State& state) {
  const std::string path = kFolder + "/bench_book.xls";
  for (auto _ : state) WriteBook(path, gridexport::kTargetXls, 65000, 20);
  state.SetItemsProcessed(state.iterations() * 65000);
}
BENCHMARK(BM_BookXls65k)->Unit(benchmark::kMillisecond)->Repetitions(3);

constexpr char kXlwtScript[] = R"(
import sys, time, xlwt
rows, cols, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
start = time.perf_counter()
book = xlwt.Workbook()
sheet = book.add_sheet('Rows')
text = xlwt.easyxf('align: horiz left; borders: left thin, right thin, top thin, bottom thin')
number = xlwt.easyxf('align: horiz right; borders: left thin, right thin, top thin, bottom thin',
                     num_format_str='#,##0.0')
for c in range(cols):
    sheet.write(0, c, 'Column', text)
    sheet.col(c).width = 12 * 256
for r in range(1, rows + 1):
    row = sheet.row(r)
    for c in range(cols):
        if c % 3 == 0:
            row.write(c, 'name %d' % ((r * 7 + c) % 5000), text)
        else:
            row.write(c, r * 1.5 + c, number)
book.save(path)
print(time.perf_counter() - start)
)";

double XlrdRows(const std::string& path) {
  const std::string cmd =
      "/usr/bin/python3 -c \"import xlrd,sys; "
      "print(xlrd.open_workbook(sys.argv[1]).sheet_by_index(0).nrows)\" '" +
      path + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  double rows = -1;
  if (p) {
    if (std::fscanf(p, "%lf", &rows) != 1) rows = -1;
    ::pclose(p);
  }
  return rows;
}

// Whether two workbooks hold the same parts byte for byte, but for the time stamps of
// docProps/core.xml: "same", or the first part that differs and where.
constexpr char kSameParts[] = R"(
import sys, zipfile
a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
if a.namelist() != b.namelist():
    print('parts', a.namelist(), b.namelist()); sys.exit()
for n in a.namelist():
    x, y = a.read(n), b.read(n)
    if n != 'docProps/core.xml' and x != y:
        i = next((i for i in range(min(len(x), len(y))) if x[i] != y[i]), min(len(x), len(y)))
        print(n, x[max(i - 60, 0):i + 60], y[max(i - 60, 0):i + 60]); sys.exit()
print('same')
)";

std::string SameParts(const std::string& ours, const std::string& theirs) {
  const std::string script = kFolder + "/bench_same_parts.py";
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(kSameParts, f);
    std::fclose(f);
  }
  std::string out;
  if (FILE* p = ::popen(("/usr/bin/python3 " + script + " '" + ours + "' '" + theirs + "'").c_str(),
                        "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  ::unlink(script.c_str());
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out.empty() ? "not compared" : out;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  plexo_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Each pair of writers wrote the same workbook: cells, styles and options.
  std::printf("GridToOffice's workbook against libxlsxwriter's: %s\n",
              SameParts(kFolder + "/bench_grid.xlsx", kFolder + "/bench_grid_direct.xlsx").c_str());
  std::printf("the book's workbook against libxlsxwriter's: %s\n",
              SameParts(kFolder + "/bench_book.xlsx", kFolder + "/bench_direct.xlsx").c_str());
  const double grid = reporter.Time("BM_GridToOfficeXlsx100k/repeats:3");
  const double grid_direct = reporter.Time("BM_LibxlsxwriterGrid100k/repeats:3");
  if (grid > 0 && grid_direct > 0)
    std::printf("x_libxlsxwriter_grid (GridToOffice 100k x 10 .xlsx, goal >= 0.8): %.2f\n",
                grid_direct / grid);
  const auto [grid_time, grid_rss] = InChild([] {
    GridPage page(100000);
    page.Export(kFolder + "/bench_grid.xlsx");
  });
  const auto [page_time, page_rss] = InChild([] { GridPage page(100000); });
  std::printf(
      "GridToOffice 100k x 10 peak memory: %.1f MB, of which the page and its dataset %.1f MB\n",
      grid_rss, page_rss);
  (void)grid_time;
  (void)page_time;
  const double book = reporter.Time("BM_BookXlsx100k/repeats:3");
  const double direct = reporter.Time("BM_LibxlsxwriterDirect100k/repeats:3");
  if (book > 0 && direct > 0)
    std::printf("x_libxlsxwriter (100k x 10 .xlsx, goal >= 0.8): %.2f\n", direct / book);

  // xlwt in the same run, timed by itself; both files read back by xlrd.
  const std::string xls = kFolder + "/bench_book.xls";
  const std::string xlwt_path = kFolder + "/bench_xlwt.xls";
  const std::string script = kFolder + "/bench_xlwt.py";
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(kXlwtScript, f);
    std::fclose(f);
  }
  double xlwt_seconds = -1;
  if (FILE* p =
          ::popen(("/usr/bin/python3 " + script + " 65000 20 '" + xlwt_path + "'").c_str(), "r")) {
    if (std::fscanf(p, "%lf", &xlwt_seconds) != 1) xlwt_seconds = -1;
    ::pclose(p);
  }
  const double own = reporter.Time("BM_BookXls65k/repeats:3") / 1000.0;
  if (own > 0 && xlwt_seconds > 0)
    std::printf("x_xlwt (65,000 x 20 .xls, goal >= 5): %.1f (xlrd rows: ours %.0f, xlwt's %.0f)\n",
                xlwt_seconds / own, XlrdRows(xls), XlrdRows(xlwt_path));

  // 1M x 20 .xlsx, each writer in its own process.
  const auto [big_time, big_rss] =
      InChild([] { WriteBook(kFolder + "/bench_1m.xlsx", gridexport::kTargetXlsx, 1000000, 20); });
  const auto [direct_time, direct_rss] =
      InChild([] { WriteDirect(kFolder + "/bench_1m_direct.xlsx", 1000000, 20); });
  std::printf(
      "1M x 20 .xlsx: %.1f s, peak %.1f MB; libxlsxwriter %.1f s, peak %.1f MB; rss_ratio (goal <= "
      "2): %.2f\n",
      big_time, big_rss, direct_time, direct_rss, big_rss / direct_rss);
  const auto [small_time, small_rss] =
      InChild([] { WriteBook(kFolder + "/bench_book.xlsx", gridexport::kTargetXlsx, 100000, 10); });
  const auto [small_direct_time, small_direct_rss] =
      InChild([] { WriteDirect(kFolder + "/bench_direct.xlsx", 100000, 10); });
  std::printf("100k x 10 .xlsx peak memory: %.1f MB (libxlsxwriter %.1f MB)\n", small_rss,
              small_direct_rss);
  (void)small_time;
  (void)small_direct_time;
  for (const char* name :
       {"/bench_grid.xlsx", "/bench_grid_direct.xlsx", "/bench_book.xlsx", "/bench_direct.xlsx", "/bench_book.xls", "/bench_xlwt.xls",
        "/bench_xlwt.py", "/bench_1m.xlsx", "/bench_1m_direct.xlsx"})
    ::unlink((kFolder + name).c_str());
  benchmark::Shutdown();
  return 0;
}
