// The HTML table file of GridToNexcel: a style sheet with a class per title item and per
// exported column, a table of title lines, a table of the header bands and column titles,
// then the rows in tables of at most 1000, with summary rows where the grid shows them. A
// sheet holds 65536 rows less the title rows; past that the style sheet, titles and header
// are written again and the rows go on. The file is UTF-16LE with a byte-order mark, and the
// META names that encoding.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "grid/export/export_cells.h"
#include "grid/export/grid_export.h"
#include "grid/export/html_text.h"

namespace gridexport {

// The rows of a sheet (the spreadsheet's row limit, title rows included) and of one table of
// the body.
struct HtmlTableLimits {
  LONG sheet_rows = kSheetRows;
  LONG block_rows = 1000;
};

class CHtmlTableWriter {
 public:
  // Progress reports go to `progress` (stage, counts); `cancelled` is polled once per row.
  CHtmlTableWriter(CLuGridU& grid, const ColumnMap& map, ExportFont font, LONG flags,
                   const std::vector<std::u16string>& titles,
                   std::function<void(int, const ExportProgressCounts*)> progress,
                   std::function<bool()> cancelled, HtmlTableLimits limits = {});

  // "<HTML><HEAD>" and the META of the encoding.
  static std::u16string Head();
  // "<STYLE>" .. "</HEAD><BODY><TABLE>" the title rows "</TABLE>"; adds the title rows to
  // *rows (a line feed and each empty row count one more).
  std::u16string StyleAndTitles(long long* rows) const;
  // The header bands and column titles ("" when ViewHeader is off).
  std::u16string HeaderTable();
  // The rows of block `block` of sheet `sheet` (rows_in_sheet rows, title_rows above them);
  // *overflow in: rows of the block pulled into the block before; out: rows pulled into
  // this one by a merged run. False when cancelled.
  bool RowBlock(int sheet, int block, LONG rows_in_sheet, LONG title_rows, LONG* overflow,
                std::u16string* out);
  // One summary row.
  void SummaryRow(std::u16string* out);

  int TitleCount() const { return static_cast<int>(titles_.size()); }

 private:
  void AppendBodyCell(std::u16string* out, LONG row, int col, bool subtotal, int rowspan);
  void AppendFont(std::u16string* out, int style) const;
  void AppendHeaderCell(std::u16string* out, int col, int kind, std::u16string_view spans);

  CLuGridU& grid_;
  const ColumnMap& map_;
  ExportFont font_;
  LONG flags_;
  std::vector<TitleItem> titles_;
  std::function<void(int, const ExportProgressCounts*)> progress_;
  std::function<bool()> cancelled_;
  HtmlTableLimits limits_;
  int last_percent_ = -1;
};

// WriteHtmlTable with other limits than the spreadsheet's (tests scale them down).
int WriteHtmlTableFile(CLuGridU& grid, const std::u16string& path, LONG flags,
                       HtmlTableLimits limits);

}  // namespace gridexport
