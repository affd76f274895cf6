// ExportDBF: the grid's rows as a dBASE table, written by the spreadsheet application. A
// hidden application gets the header, the data rows and the summary row cell by cell in a
// sheet named "11" and saves it in the DBF format asked for. Every problem is shown in a
// box; the method changes no error property and fires no event.
#include "grid/export/dbf_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "common/max_length.h"
#include "grid/export/excel_automation.h"
#include "grid/export/excel_html.h"
#include "grid/export/grid_export.h"
#include "grid/export/run_excel.h"
#include "platform/com/bstr.h"
#include "platform/sys/files.h"
#include "platform/sys/prompt.h"
#include "platform/sys/utf8.h"
#include "platform/win/common_dialogs.h"

namespace gridexport {

namespace {

using plat::CComBSTR;
using plat::CComVariant;

constexpr DISPID kDispExportDBF = 800;
constexpr DISPID kDispRunExcelOption = 41;
constexpr char16_t kDbfError[] = u"DBF Error";
constexpr char16_t kVersionText[] = u"Office2007 버전에서는 DBF파일형식이 저장되지 않습니다.";
constexpr char16_t kGroupText[] = u"Group으로 묶인 경우는 DBF로 Export할수 없습니다.";
constexpr char16_t kReplaceText[] = u"%s already exists.   \nDo you want to replace it?";
constexpr DWORD kDialogBufferChars = 512;

bool AskReplace(const std::u16string& path) {
  std::u16string text = kReplaceText;
  text.replace(text.find(u"%s"), 2, path);
  return MessageBoxW(nullptr, text.c_str(), u"Save As", MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

}  // namespace

void ExportDBF(CLuGridU& grid, std::u16string_view file_name, bool show_dialog,
               std::u16string_view dbf_type) {
  CExcelAutomation xl;
  xl.SetProgressWindow(nullptr);
  if (xl.IsExcel12OrLater() == S_OK) {
    MessageBoxW(nullptr, kVersionText, kDbfError, MB_OK);
    return;
  }
  std::u16string path(file_name);
  const std::u16string type(dbf_type);
  if (CheckMaxLength(path.c_str(), 256, u"ExportDBF-SavePath") ||
      CheckMaxLength(type.c_str(), 4, u"ExportDBF-DBFType"))
    return;
  if (grid.Model().m_hasGBand || grid.Model().m_hasXBand) {
    MessageBoxW(nullptr, kGroupText, kDbfError, MB_OK);
    return;
  }
  if (show_dialog) {
    std::vector<char16_t> name(kDialogBufferChars, u'\0');
    std::copy_n(path.begin(), std::min<size_t>(path.size(), kDialogBufferChars - 1), name.begin());
    const std::u16string filter(u"DBF Files(*.dbf)\0*.dbf\0", 24);
    OPENFILENAMEW ofn;
    ofn.hwndOwner = grid.Window();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = kDialogBufferChars;
    ofn.Flags = OFN_OVERWRITEPROMPT;
    if (!GetSaveFileNameW(&ofn)) return;
    path = name.data();
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || path.substr(dot + 1) != u"dbf") {
      path += u".dbf";
      if (ExportPathExists(path) && !AskReplace(path)) return;
    }
  } else if (ExportPathExists(path) && !AskReplace(path)) {
    return;
  }
  IDataSetU* ds = grid.DataSet();
  if (grid.Columns().empty() || !ds) return;
  // The columns SaveExcel writes: every bound column, shown or hidden, and a column without a
  // dataset column only when it is hidden.
  const ColumnMap map = RunColumnMap(grid);
  if (map.count == 0) return;
  if (FAILED(xl.Open(0, false))) return;
  const LONG run_option = grid.StoredLong(kDispRunExcelOption, 0);
  int title_rows = 0;
  if ((run_option & 2) && !WriteExcel97TitleRows(grid, xl, &title_rows, map.count)) {
    xl.Quit();
    return;
  }
  if (FAILED(xl.SetSheetName(u"11"))) return;
  SHORT view_header = 0;
  grid.get_ViewHeader(&view_header);
  LONG view_summary = 0;
  grid.get_ViewSummary(&view_summary);
  CSheetCellWriter sheet(grid, xl, map);
  int header_rows = 0;
  bool ok = sheet.Widths() && sheet.Header(title_rows, &header_rows);
  if (view_summary == 2) ++header_rows;
  const int first = title_rows + header_rows;
  ok = ok && sheet.Rows(first, run_option, false);
  if (ok && view_summary == 1) ok = sheet.Summary(first + grid.GetRowCount());
  if (ok && view_summary == 2) ok = sheet.Summary(first - 1);
  if (!ok) {
    xl.CloseWorkbooks();
    return;
  }
  if (!show_dialog) {
    // A bare file name names no folder: nothing is saved.
    const size_t slash = path.find_last_of(u"\\/");
    if (slash == std::u16string::npos) {
      xl.CloseForDbf();
      return;
    }
    std::string folder = plat::utf8::FromUtf16(path.substr(0, slash));
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (!folder.empty()) plat::files::MakeFolders(folder, 0755);
  }
  // The old file is replaced only once the new table is written.
  xl.SaveAsDbf(path, type);
  xl.CloseForDbf();
}

namespace {

HRESULT ExportDBFMember(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT*) {
  std::u16string name, type;
  LONG show = 0;
  HRESULT hr = args.IsMissing(0) ? S_OK : args.GetText(0, &name);
  if (SUCCEEDED(hr)) hr = args.GetI4(1, &show);
  if (SUCCEEDED(hr) && !args.IsMissing(2)) hr = args.GetText(2, &type);
  if (FAILED(hr)) return hr;
  ExportDBF(grid, name, show != 0, type);
  return S_OK;
}

}  // namespace

std::span<const ExportMemberEntry> DbfExportMembers() {
  static constexpr ExportMemberEntry kMembers[] = {{kDispExportDBF, &ExportDBFMember}};
  return kMembers;
}

}  // namespace gridexport
