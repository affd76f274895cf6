// The RunExcel family, SaveExcel and the cell-by-cell sheet writer (run_excel.h).
#include "grid/export/run_excel.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "common/max_length.h"
#include "grid/export/excel_html.h"
#include "grid/export/grid_export.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/sys/files.h"
#include "platform/sys/local_path.h"
#include "platform/sys/prompt.h"
#include "platform/sys/utf8.h"
#include "platform/win/common_dialogs.h"
#include "support/ascii.h"

namespace gridexport {

namespace {

constexpr DISPID kDispRunExcel = 150, kDispRunExcelSheet = 152, kDispRunExcelEx = 155,
                 kDispRunExcelSheetEx = 156, kDispSaveExcel = 330;
constexpr DISPID kDispRunExcelOption = 41;
// RunExcelOption's bit for the title block above the grid (bit 1, apostrophes before text
// cells, is read by ReadSheetCell).
constexpr LONG kRunOptionTitles = 2;
constexpr int kPathChars = 256;
constexpr int kSheetNameChars = 31;
constexpr int kSaveDialogChars = 512;

LONG XlAlign(int align) { return align == 2 ? xlCenter : align == 3 ? xlRight : xlLeft; }

// A workbook name a page may give: it ends in ".xls" or ".xlsx".
bool WorkbookName(std::u16string_view path) {
  for (std::u16string_view ext : {u".xls", u".xlsx"}) {
    if (path.size() > ext.size() &&
        support::EqualNoCaseAscii(path.substr(path.size() - ext.size()), ext))
      return true;
  }
  return false;
}

// The save dialog of SaveExcel; false when not confirmed.
bool ChooseFile(CLuGridU& grid, std::u16string* path) {
  plat::FileDialogRequest request;
  request.owner = grid.Window();
  request.save = true;
  const size_t slash = path->find_last_of(u"\\/");
  request.initial_file = slash == std::u16string::npos || ExportFolderExists(path->substr(0, slash))
                             ? *path
                             : path->substr(slash + 1);
  request.filters = {{u"Excel Files(*.xls)", u"*.xls"}};
  request.filter_index = 1;
  request.flags = OFN_OVERWRITEPROMPT;
  request.buffer_chars = kSaveDialogChars;
  const plat::FileDialogAnswer answer = plat::PromptService::ShowFileDialog(request);
  if (!answer.ok || answer.files.empty()) return false;
  *path = answer.files[0];
  return true;
}

}  // namespace

ColumnMap RunColumnMap(CLuGridU& grid) {
  ColumnMap out;
  const auto& columns = grid.Columns();
  out.map.assign(columns.size(), -1);
  for (size_t i = 0; i < columns.size(); ++i) {
    const CGridColumn& c = columns[i];
    const bool bound = c.m_valueKind == SOURCE_COLUMN && c.m_valueIndex > 0;
    if (!bound && grid.IsColumnVisible(static_cast<int>(i), TRUE)) continue;
    out.map[i] = out.count++;
  }
  return out;
}

int GridDigitWidth(CLuGridU& grid) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 1;
  HGDIOBJ old = SelectObject(dc, grid.GridFont());
  SIZE digit{0, 0};
  GetTextExtentPoint32W(dc, u"0", 1, &digit);
  SelectObject(dc, old);
  DeleteDC(dc);
  return std::max<int>(digit.cx, 1);
}

bool CSheetCellWriter::Widths() {
  const int digit = GridDigitWidth(grid_);
  const auto& columns = grid_.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!map_.Exported(static_cast<int>(i))) continue;
    if (FAILED(xl_.SelectColumn(map_.map[i])) ||
        FAILED(xl_.SetColumnWidth((columns[i].m_width + digit - 1) / digit)))
      return false;
  }
  return true;
}

bool CSheetCellWriter::HeaderCell(int r1, int r2, int c1, int c2, COLORREF back, COLORREF fore,
                                  const std::u16string& text) {
  return SUCCEEDED(xl_.SelectBlock(r1, c1, r2, c2, true)) && SUCCEEDED(xl_.Select()) &&
         SUCCEEDED(xl_.SetBorderLineStyle(xlContinuous)) &&
         SUCCEEDED(xl_.SetHorizontalAlignment(xlCenter)) &&
         SUCCEEDED(xl_.SetVerticalAlignment(xlCenter)) &&
         SUCCEEDED(xl_.SetInteriorColor(static_cast<LONG>(back))) &&
         SUCCEEDED(xl_.SetFontColor(static_cast<LONG>(fore))) &&
         SUCCEEDED(xl_.SetValue(text.c_str()));
}

bool CSheetCellWriter::Header(int r0, int* rows) {
  SHORT view_header = 0;
  grid_.get_ViewHeader(&view_header);
  *rows = 0;
  if (!view_header) return true;
  const bool has_x = grid_.Model().m_hasXBand, has_g = grid_.Model().m_hasGBand;
  *rows = 1 + (has_x ? 1 : 0) + (has_g ? 1 : 0);
  const auto& columns = grid_.Columns();
  const int n = static_cast<int>(columns.size());
  // The sheet column of a band cell's last grid column that goes out.
  auto last_of = [&](const CGridHeaderCell& cell, int from) {
    int last = map_.map[from];
    for (int k = from; k <= cell.m_lastCol && k < n; ++k)
      if (map_.Exported(k)) last = map_.map[k];
    return last;
  };
  int last_x = -1, last_g = -1;
  for (int i = 0; i < n; ++i) {
    if (!map_.Exported(i)) continue;
    const CGridColumn& c = columns[i];
    const int sc = map_.map[i];
    const bool in_x =
        has_x && c.m_xCell >= 0 && c.m_xCell < static_cast<int>(grid_.XCells().size());
    const bool in_g =
        has_g && c.m_gCell >= 0 && c.m_gCell < static_cast<int>(grid_.GCells().size());
    if (in_x && c.m_xCell != last_x) {
      last_x = c.m_xCell;
      const CGridHeaderCell& cell = grid_.XCells()[c.m_xCell];
      if (!HeaderCell(r0, r0, sc, last_of(cell, i), cell.m_backColor, cell.m_textColor,
                      HeaderCellText(grid_, i, 2, u"\n")))
        return false;
    }
    if (in_g && c.m_gCell != last_g) {
      last_g = c.m_gCell;
      const CGridHeaderCell& cell = grid_.GCells()[c.m_gCell];
      const int r1 = has_x && cell.m_xCell >= 0 ? r0 + 1 : r0;
      const int r2 = has_x ? r0 + 1 : r0;
      if (!HeaderCell(r1, r2, sc, last_of(cell, i), cell.m_backColor, cell.m_textColor,
                      HeaderCellText(grid_, i, 1, u"\n")))
        return false;
    }
    int r1 = r0;
    const int r2 = r0 + *rows - 1;
    if (has_x && has_g) {
      r1 = in_g ? r0 + 2 : in_x ? r0 + 1 : r0;
    } else if (has_x || has_g) {
      r1 = (has_x ? in_x : in_g) ? r0 + 1 : r0;
    }
    if (!HeaderCell(r1, r2, sc, sc, c.m_headBackColor, c.m_headTextColor,
                    HeaderCellText(grid_, i, 0, u"\n")))
      return false;
  }
  return true;
}

bool CSheetCellWriter::Cell(int row, int col, const SheetCellOut& cell, bool send_value) {
  if (FAILED(xl_.SelectCell(row, col)) || FAILED(xl_.SetBorderLineStyle(xlContinuous)) ||
      FAILED(xl_.SetHorizontalAlignment(XlAlign(cell.align))))
    return false;
  if (cell.back != kNoSheetColor && FAILED(xl_.SetInteriorColor(cell.back))) return false;
  if (cell.fore != kNoSheetColor && FAILED(xl_.SetFontColor(cell.fore))) return false;
  if (send_value && cell.has_value && FAILED(xl_.SetValue(cell.text.c_str()))) return false;
  if (cell.decimals != kNoNumberFormat && FAILED(xl_.SetNumberFormatDecimals(cell.decimals)))
    return false;
  return true;
}

bool CSheetCellWriter::Rows(int first_row, LONG run_option, bool suppress) {
  const auto& columns = grid_.Columns();
  const LONG rows = grid_.GetRowCount();
  for (LONG r = 0; r < rows; ++r) {
    const int level = grid_.GetRowLevel(r);
    for (size_t i = 0; i < columns.size(); ++i) {
      const int col = static_cast<int>(i);
      if (!map_.Exported(col)) continue;
      const SheetCellOut cell = ReadSheetCell(grid_, r, col, level, run_option);
      // A value equal to the one above over the column's suppress range is left out.
      const bool repeated = suppress && r > 0 && level == 0 && columns[i].Rare().m_suppress > 0 &&
                            columns[i].m_editStyle != EDITSTYLE_CHECKBOX &&
                            CountMergedRows(grid_, col, r, map_, 0, false) == 1;
      if (!Cell(first_row + static_cast<int>(r), map_.map[i], cell, !repeated)) return false;
    }
  }
  return true;
}

bool CSheetCellWriter::Summary(int sheet_row) {
  const auto& columns = grid_.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const int col = static_cast<int>(i);
    if (!map_.Exported(col)) continue;
    if (!Cell(sheet_row, map_.map[i], ReadSheetSummaryCell(grid_, col), true)) return false;
  }
  return true;
}

void RunExcelExport(CLuGridU& grid, ExcelRunRequest request) {
  if (CheckMaxLength(request.filePath.c_str(), kPathChars, u"SavePath") ||
      CheckMaxLength(request.sheetName.c_str(), kSheetNameChars, u"SheetName"))
    return;
  CGridExportState& state = ExportState(grid);
  if (request.saveToFile) {
    // A page names only workbook files; any other name is asked for in the dialog.
    const bool dialog = request.showSaveDialog || !WorkbookName(request.filePath);
    if (dialog) {
      if (!ChooseFile(grid, &request.filePath)) return;
    } else if (ExportPathExists(request.filePath)) {
      const std::u16string text =
          request.filePath + u" already exists.   \nDo you want to replace it?";
      if (MessageBoxW(state.m_exportDlgWnd.load(), text.c_str(), u"Save As",
                      MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    }
    request.showSaveDialog = dialog;
  }
  if (grid.Columns().empty() || !grid.DataSet()) return;
  const ColumnMap map = RunColumnMap(grid);
  if (map.count == 0) return;
  CExcelAutomation xl;
  xl.SetProgressWindow(state.m_exportDlgWnd.load());
  if (FAILED(xl.Open(request.toRunningExcel, !request.saveToFile))) return;
  const LONG run_option = grid.StoredLong(kDispRunExcelOption, -1);
  int r0 = 0;
  if ((run_option & kRunOptionTitles) && !WriteExcelTitles(grid, xl, &r0, map.count)) {
    xl.Quit();
    return;
  }
  if (FAILED(xl.SetSheetName(request.sheetName))) return;
  CSheetCellWriter sheet(grid, xl, map);
  int h = 0;
  LONG view_summary = 0;
  grid.get_ViewSummary(&view_summary);
  bool ok = sheet.Widths() && sheet.Header(r0, &h);
  if (view_summary == 2) ++h;
  ok = ok && sheet.Rows(r0 + h, run_option, request.suppress);
  if (ok && view_summary == 1) ok = sheet.Summary(grid.GetRowCount() + h + r0);
  if (ok && view_summary == 2) ok = sheet.Summary(h + r0 - 1);
  if (!ok) {
    xl.CloseWorkbooks();
    return;
  }
  if (!request.saveToFile) {
    // The application stays shown with the sheet: here it is saved and opened for the user.
    xl.ShowSavedWorkbook({});
    return;
  }
  if (!request.showSaveDialog) {
    // A bare file name names no folder: nothing is saved.
    const size_t slash = request.filePath.find_last_of(u"\\/");
    if (slash == std::u16string::npos || slash == 0) return;
    plat::files::MakeFolders(plat::LocalPath(request.filePath.substr(0, slash)), 0755);
  }
  // The old file is replaced only by a workbook written whole.
  xl.SaveAs(request.filePath, {}, {});
  xl.Quit();
}

namespace {

// RunExcel(doc), RunExcelSheet(doc), RunExcelEx(doc, suppress, edge),
// RunExcelSheetEx(doc, suppress, edge), SaveExcel(doc, suppress, edge, dialog, path).
template <int kRunning, bool kEx, bool kSave>
HRESULT RunExcelMember(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT*) {
  ExcelRunRequest request;
  request.toRunningExcel = kRunning;
  HRESULT hr = args.IsMissing(0) ? S_OK : args.GetText(0, &request.sheetName);
  if (kEx || kSave) {
    LONG suppress = 0, edge = 0;
    if (SUCCEEDED(hr) && !args.IsMissing(1)) hr = args.GetI4(1, &suppress);
    if (SUCCEEDED(hr) && !args.IsMissing(2)) hr = args.GetI4(2, &edge);
    request.suppress = suppress == VARIANT_TRUE;
    request.suppressEdge = edge != 0;
  }
  if (kSave) {
    LONG dialog = 0;
    if (SUCCEEDED(hr) && !args.IsMissing(3)) hr = args.GetI4(3, &dialog);
    if (SUCCEEDED(hr) && !args.IsMissing(4)) hr = args.GetText(4, &request.filePath);
    request.saveToFile = 1;
    request.showSaveDialog = static_cast<SHORT>(dialog) != 0;
  }
  if (FAILED(hr)) return hr;
  RunExcelExport(grid, std::move(request));
  return S_OK;
}

}  // namespace

std::span<const ExportMemberEntry> RunExcelMembers() {
  static constexpr ExportMemberEntry kMembers[] = {
      {kDispRunExcel, &RunExcelMember<0, false, false>},
      {kDispRunExcelSheet, &RunExcelMember<1, false, false>},
      {kDispRunExcelEx, &RunExcelMember<0, true, false>},
      {kDispRunExcelSheetEx, &RunExcelMember<1, true, false>},
      {kDispSaveExcel, &RunExcelMember<0, false, true>},
  };
  return kMembers;
}

}  // namespace gridexport
