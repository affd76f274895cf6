// GridToExcel, GridToExcel97 and their worker (grid_to_excel.h).
#include "grid/export/grid_to_excel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/max_length.h"
#include "common/split.h"
#include "common/str_array.h"
#include "grid/export/excel_automation.h"
#include "grid/export/excel_html.h"
#include "grid/export/export_dialog.h"
#include "grid/export/grid_export.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/sys/files.h"
#include "platform/sys/local_path.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"
#include "platform/win/common_dialogs.h"
#include "support/ascii.h"

namespace gridexport {

namespace {

using plat::CComVariant;

constexpr DISPID kDispGridToExcel = 331;
constexpr DISPID kDispGridToExcel97 = 470;
constexpr DISPID kDispGridToExcelExtProp = 482;
constexpr DISPID kDispGetGTESaveFileName = 489;
constexpr DISPID kDispExcelToAutoPrint = 905;
constexpr DISPID kDispTopMargin = 901, kDispLeftMargin = 902, kDispRightMargin = 903,
                 kDispBottomMargin = 904, kDispLandScape = 906;

// Length limits: GridToExcel takes texts shorter than these, GridToExcel97 texts up to them.
constexpr int kPathChars = 256;
constexpr int kSheetNameChars = 31;
constexpr int kPasswordChars = 24;
// The Save As dialog's name buffer: GridToExcel's, and GridToExcel97's.
constexpr int kSaveAsChars = 256;
constexpr int kSaveAsChars97 = 512;
// Rows of a worksheet: the 97-2003 format's, and a later-Excel .xlsx's.
constexpr LONG kRows97 = 65536;
constexpr LONG kRowsXlsx = 1048576;
// Stages of the progress reports.
constexpr int kStageStart = 0, kStageHeader = 1, kStageCompleting = 5, kStageDone = 6;

// The position of the last folder separator ("\" or "/"), npos without one.
size_t LastSeparator(std::u16string_view path) { return path.find_last_of(u"\\/"); }

// The position of the file name's extension dot: the last "." after the last separator and
// not the name's first character; npos without one.
size_t ExtensionDot(std::u16string_view name) {
  const size_t slash = LastSeparator(name);
  const size_t start = slash == std::u16string_view::npos ? 0 : slash + 1;
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos || dot <= start) return std::u16string_view::npos;
  return dot;
}

bool ExtensionIs(std::u16string_view name, std::u16string_view ext) {
  const size_t dot = ExtensionDot(name);
  return dot != std::u16string_view::npos && support::EqualNoCaseAscii(name.substr(dot + 1), ext);
}

bool AskReplace(const std::u16string& path) {
  const std::u16string text = path + u" already exists.   \nDo you want to replace it?";
  return MessageBoxW(nullptr, text.c_str(), u"Save As", MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

// The Save As dialog; false when cancelled, else *path and *filter take the choice.
bool ChooseWorkbook(CLuGridU& grid, bool v12, long flags, int buffer_chars, std::u16string* path,
                    int* filter) {
  plat::FileDialogRequest request;
  request.owner = grid.Window();
  request.save = true;
  const size_t slash = LastSeparator(*path);
  request.initial_file = slash != std::u16string::npos && ExportFolderExists(path->substr(0, slash))
                             ? *path
                             : (slash == std::u16string::npos ? *path : path->substr(slash + 1));
  if (v12) {
    request.filters = {{u"Excel 통합 문서 (*.xlsx)", u"*.xlsx"},
                       {u"Excel 97-2003 통합 문서 (*.xls)", u"*.xls"},
                       {u"All Files(*.*)", u"*.*"}};
    request.filter_index = (flags & kExcel97Filter) ? 2 : 1;
  } else {
    request.filters = {{u"Excel 통합 문서 (*.xls)", u"*.xls"}, {u"All Files(*.*)", u"*.*"}};
    request.filter_index = 1;
  }
  request.flags = OFN_OVERWRITEPROMPT;
  request.buffer_chars = buffer_chars;
  const plat::FileDialogAnswer answer = plat::PromptService::ShowFileDialog(request);
  if (!answer.ok || answer.files.empty()) return false;
  *path = answer.files[0];
  *filter = answer.filter_index;
  return true;
}

// Settles the target file on the page thread. False ends the method (an error may be set).
bool SettleTarget(CLuGridU& grid, CGridExportState& state, long flags, bool excel97,
                  std::u16string* target) {
  const bool v12 = state.m_excelV12 != 0;
  if (!(flags & kExcelSave)) return true;
  if (flags & kExcelSaveAs) {
    int filter = 1;
    if (!ChooseWorkbook(grid, v12, flags, excel97 ? kSaveAsChars97 : kSaveAsChars, target,
                        &filter)) {
      if (flags & (kExcelSaveClose | kExcelCancelIsError)) {
        grid.SetErrorNoEvent(kExcelErrSaveAs, nullptr);
        return false;
      }
      state.m_saveWanted = 0;  // the export runs; the workbook stays open unsaved
      return true;
    }
    if (flags & kExcelAddSheet) return true;
    state.m_saveFilterIndex = filter;
    *target = FixExcelFileExtension(*target, filter, v12, &state.m_saveAsExcel97);
    // The old file stays until the new workbook replaces it whole.
    if (ExportPathExists(*target)) {
      if (!AskReplace(*target)) return false;
      state.m_replaceConfirmed = 1;
    }
    return true;
  }
  if (flags & kExcelAddSheet) {
    // A page names only workbook files for a sheet to be added and saved in place.
    if (!target->empty() && !ExtensionIs(*target, u"xls") && !ExtensionIs(*target, u"xlsx")) {
      grid.SetError(kExcelErrOpen, (*target + u": only .xls and .xlsx files are written").c_str());
      return false;
    }
    return true;
  }
  if (!v12) {
    *target = FixExcelFileExtension(*target, 1, false, &state.m_saveAsExcel97);
  } else if (ExtensionDot(*target) != std::u16string::npos) {
    *target = FixExcelFileExtension(*target, ExtensionIs(*target, u"xls") ? 2 : 1, true,
                                    &state.m_saveAsExcel97);
  }
  if (ExportPathExists(*target)) {
    if (AskReplace(*target)) {
      state.m_replaceConfirmed = 1;
    } else {
      if (flags & kExcelSaveClose) return false;
      state.m_saveWanted = 0;
    }
  }
  return true;
}

// The method of both GridToExcel (excel97 false) and GridToExcel97.
HRESULT GridToExcelRun(CLuGridU& grid, bool excel97, plat::DispArgs& args, VARIANT* result) {
  std::u16string sheet_name, path;
  LONG flags = 0;
  HRESULT hr = args.IsMissing(0) ? S_OK : args.GetText(0, &sheet_name);
  if (SUCCEEDED(hr) && !args.IsMissing(1)) hr = args.GetText(1, &path);
  if (SUCCEEDED(hr) && !args.IsMissing(2)) hr = args.GetI4(2, &flags);
  if (FAILED(hr)) return hr;
  if (result) {
    result->vt = VT_BSTR;
    result->bstrVal = plat::AllocBstr(u"");
  }
  if (grid.Exports().Running()) {
    grid.SetError(GRIDERR_EXPORT_RUNNING, nullptr);
    return S_OK;
  }
  if (excel97) {
    if (CheckMaxLength(path.c_str(), kPathChars, u"GridToExcel-SavePath") ||
        CheckMaxLength(sheet_name.c_str(), kSheetNameChars, u"GridToExcel-SheetName"))
      return S_OK;
  } else if (CheckMaxLength(path.c_str(), kPathChars - 1, u"GridToExcel-SavePath") ||
             CheckMaxLength(sheet_name.c_str(), kSheetNameChars - 1, u"GridToExcel-SheetName") ||
             CheckMaxLength(grid.ExcelPassword().c_str(), kPasswordChars - 1,
                            u"GridToExcel-Password")) {
    return S_OK;
  }
  if ((flags & kExcelSaveClose) && !(flags & kExcelSave)) return S_OK;
  CGridExportState& state = ExportState(grid);
  state.m_replaceConfirmed = 0;
  state.m_saveWanted = 1;
  state.m_saveFilterIndex = 0;
  state.m_saveAsExcel97 = 0;
  if (!CExcelAutomation::IsExcelInstalled(!(flags & kExcelTextFallback))) {
    grid.SetError(kExcelErrNotInstalled, nullptr);
    if (flags & kExcelTextFallback) {
      const CComVariant name(u"ExportFile"), delimiter(u","), option(LONG{4});
      const std::vector<VARIANT> text_args{name, delimiter, option};
      CComVariant ignored;
      plat::DispatchCallByName(static_cast<IGridU*>(&grid), u"ExportFile2", DISPATCH_METHOD,
                               std::span<const VARIANT>(text_args), &ignored);
    }
    return S_OK;
  }
  const ColumnMap map = ExcelColumnMap(grid, flags);
  {
    CExcelAutomation xl;
    const bool v12 = xl.IsExcel12OrLater() == S_OK;
    if (!v12 && map.count > kMaxSheetColumns97) {
      grid.SetErrorNoEvent(kExcelErrColumns, nullptr);
      return S_OK;
    }
    state.m_excelV12 = v12 ? 1 : 0;
  }
  std::u16string target = path;
  if (!SettleTarget(grid, state, flags, excel97, &target)) return S_OK;
  state.m_gridToExcel97 = excel97 ? 1 : 0;
  state.m_exportToHtmlTable = 0;
  state.m_exportSheetName = sheet_name;
  state.m_exportPath = target;
  state.m_exportFlags = flags;
  state.m_exportOpenMode = 0;
  state.m_exportErrorText.clear();
  state.m_savedFileName.clear();
  RunExportDialog(grid, IDD_GRIDTOEXCEL, &GridToExcelThreadProc);
  if (result && !state.m_exportTempName.empty()) {
    SysFreeString(result->bstrVal);
    result->bstrVal = plat::AllocBstr(state.m_exportTempName);
  }
  if (!state.m_savedFileName.empty()) {
    plat::CComBSTR cargo(state.m_savedFileName);
    grid.put_Cargo(cargo);
  }
  if (!state.m_exportErrorText.empty()) {
    grid.SetError(kExcelErrFileInUse, state.m_exportErrorText.c_str());
  } else if (state.Cancelled()) {
    grid.SetError(kExcelErrCancelled, nullptr);
  } else if (state.m_workerError) {
    grid.SetError(state.m_workerError,
                  state.m_workerDetail.empty() ? nullptr : state.m_workerDetail.c_str());
  } else {
    grid.Events().Fire(GRIDEVENT_OnGridToExcelSuccess, {});
  }
  state.m_exportErrorText.clear();
  return S_OK;
}

HRESULT GridToExcelMember(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT* result) {
  return GridToExcelRun(grid, false, args, result);
}

HRESULT GridToExcel97Member(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT* result) {
  return GridToExcelRun(grid, true, args, result);
}

HRESULT ExtPropMember(CLuGridU& grid, WORD kind, plat::DispArgs& args, VARIANT* result) {
  std::u16string parameter;
  if (args.count() > 0 && !args.IsMissing(0)) {
    HRESULT hr = args.GetText(0, &parameter);
    if (FAILED(hr)) return hr;
  }
  const bool hide_column = support::EqualNoCaseAscii(parameter, u"HideColumn");
  CGridExportState& state = ExportState(grid);
  if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    state.m_exportHideColumns.clear();
    if (!hide_column || !args.PutValue()) return S_OK;
    CComVariant value;
    HRESULT hr = args.GetPutValue(VT_BSTR, &value);
    if (FAILED(hr)) return hr;
    // Split at ";" with the blank as escape character (blanks vanish), quotes honoured and
    // stripped, the separators dropped.
    const std::u16string text(plat::BstrView(value.bstrVal));
    CStrArray ids;
    SplitStringExW(text.c_str(), ids, u";", u' ', true, true, true);
    for (int i = 0; i < ids.GetCount(); ++i) {
      const LPCWSTR id = ids.GetAt(i);
      if (id && *id) state.m_exportHideColumns.emplace_back(id);
    }
    return S_OK;
  }
  std::u16string out;
  if (hide_column) {
    for (const std::u16string& id : state.m_exportHideColumns) out += id + u";";
  }
  if (result) {
    result->vt = VT_BSTR;
    result->bstrVal = plat::AllocBstr(out);
  }
  return S_OK;
}

HRESULT GetGTESaveFileNameMember(CLuGridU& grid, WORD, plat::DispArgs&, VARIANT* result) {
  if (result) {
    result->vt = VT_BSTR;
    result->bstrVal = plat::AllocBstr(ExportState(grid).m_lastExportFileName);
  }
  return S_OK;
}

// ExcelToAutoPrint keeps VARIANT_TRUE when the low 16 bits of the value put are -1.
HRESULT AutoPrintMember(CLuGridU& grid, WORD kind, plat::DispArgs& args, VARIANT* result) {
  if (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (args.count() > 0 || !args.PutValue()) return S_OK;
    CComVariant value;
    HRESULT hr = args.GetPutValue(VT_I4, &value);
    if (FAILED(hr)) return hr;
    return grid.PutStoredProperty(kDispExcelToAutoPrint,
                                  CComVariant((value.lVal & 0xFFFF) == 0xFFFF));
  }
  if (args.count() > 0 || !result) return S_OK;
  return CComVariant(grid.StoredBool(kDispExcelToAutoPrint, false)).Detach(result);
}

// The temporary workbook of flag 0x20 without a path, in the private folder's "GTETMP":
// a workbook another program holds is added to; every other file there is removed.
std::u16string TemporaryWorkbook(bool v12) {
  const std::string folder = plat::PrivateTempFolder() + "/GTETMP";
  const std::u16string fresh =
      plat::utf8::ToUtf16(folder) + (v12 ? u"/Sheet1.xlsx" : u"/Sheet1.xls");
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    plat::files::MakeFolders(folder, 0700);
    return fresh;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string file = entry.path().string();
    if (plat::files::HeldByOtherProcess(file)) return plat::utf8::ToUtf16(file);
    std::filesystem::remove(entry.path(), ec);
  }
  return fresh;
}

void ApplyPageSetup(CLuGridU& grid, CExcelAutomation& xl) {
  const LONG top = grid.StoredLong(kDispTopMargin, -1), left = grid.StoredLong(kDispLeftMargin, -1),
             right = grid.StoredLong(kDispRightMargin, -1),
             bottom = grid.StoredLong(kDispBottomMargin, -1),
             landscape = grid.StoredLong(kDispLandScape, -1);
  if (top == -1 && left == -1 && right == -1 && bottom == -1 && landscape == -1) return;
  if (FAILED(xl.GetPageSetup())) return;
  if (bottom > 0) xl.SetBottomMargin(bottom);
  if (left > 0) xl.SetLeftMargin(left);
  if (top > 0) xl.SetTopMargin(top);
  if (right > 0) xl.SetRightMargin(right);
  if (landscape == 1 || landscape == 2) xl.SetOrientation(landscape);
}

}  // namespace

std::u16string FixExcelFileExtension(std::u16string name, int type, bool new_excel,
                                     int* save_as_97) {
  const size_t dot = ExtensionDot(name);
  const std::u16string ext = dot == std::u16string::npos ? u"" : name.substr(dot + 1);
  auto keep_or_append = [&](std::u16string_view want) {
    if (dot == std::u16string::npos || !support::EqualNoCaseAscii(ext, want)) {
      name += u'.';
      name += want;
    }
  };
  if (new_excel) {
    if (type == 1) {
      keep_or_append(u"xlsx");
    } else if (type == 2) {
      *save_as_97 = 1;
      keep_or_append(u"xls");
    } else if (type != 3) {
      name += u".xls";
    }
  } else if (type == 1) {
    keep_or_append(u"xls");
  } else if (type != 2) {
    name += u".xls";
  }
  return name;
}

ColumnMap ExcelColumnMap(CLuGridU& grid, long flags) {
  ColumnMap out;
  const auto& columns = grid.Columns();
  const auto& hidden = ExportState(grid).m_exportHideColumns;
  out.map.assign(columns.size(), -1);
  for (size_t i = 0; i < columns.size(); ++i) {
    const CGridColumn& c = columns[i];
    if (c.m_valueKind != SOURCE_COLUMN || c.m_valueIndex <= 0) continue;
    if (!c.m_visible && !(flags & kOptHidden)) continue;
    if (std::any_of(hidden.begin(), hidden.end(), [&](const std::u16string& id) {
          return support::EqualNoCaseAscii(id, c.m_id);
        }))
      continue;
    out.map[i] = out.count++;
  }
  return out;
}

int WriteExcelByAutomation(CLuGridU& grid) {
  CGridExportState& state = ExportState(grid);
  grid.Events().UnmarshalSinks();
  const long flags = state.m_exportFlags;
  CExcelAutomation xl;
  // Every error closes the application and leaves its id for the page thread.
  auto fail = [&](LONG id, std::u16string detail = {}) {
    state.m_workerError = id;
    state.m_workerDetail = std::move(detail);
    xl.Quit();
    return 0;
  };
  if (grid.Columns().empty()) return 1;
  if (!grid.DataSet()) {
    state.m_workerError = kExcelErrOpen;
    state.m_workerDetail = u"no dataset is bound";
    return 0;
  }
  if ((flags & kExcelSaveClose) && !(flags & kExcelSave)) return 1;
  state.m_excelExportFlags = flags;
  xl.SetProgressWindow(state.m_exportDlgWnd.load());
  const ColumnMap map = ExcelColumnMap(grid, flags);
  if (map.count == 0) return 1;
  const bool v12 = state.m_excelV12 != 0;
  xl.SetColumnLimit(v12 ? kMaxSheetColumns : kMaxSheetColumns97);
  SendExportProgress(state, kStageStart);
  const int open_mode = (flags & kExcelAddSheet) ? 2 : state.m_exportOpenMode;
  state.m_exportTempName.clear();

  // The target file.
  const std::u16string& target = state.m_exportPath;
  std::u16string file = target;
  bool temporary = false;
  if ((flags & kExcelSaveClose) || !(flags & kExcelSave) || (flags & kExcelSaveAs)) {
    xl.SetFileName(file);
  } else if (flags & kExcelAddSheet) {
    if (file.empty()) {
      file = TemporaryWorkbook(v12);
      temporary = true;
      state.m_exportTempName = file;
    }
    xl.SetFileName(file);
  } else if (!file.empty() && plat::files::HeldByOtherProcess(plat::LocalPath(file))) {
    state.m_exportErrorText = file;
    return 0;
  }
  if (!file.empty()) state.m_lastExportFileName = file;

  if (FAILED(xl.Open(open_mode, false))) return fail(kExcelErrOpen);
  if (FAILED(xl.SetSheetName(state.m_exportSheetName))) return fail(kExcelErrSheetName);
  ApplyPageSetup(grid, xl);
  SendExportProgress(state, kStageHeader);
  const ExportFont& font = state.m_exportFont;
  const bool use97 = state.m_gridToExcel97 && xl.IsExcel97() == S_OK;
  auto titles = [&](int* rows) {
    return use97 ? WriteExcel97TitleRows(grid, xl, rows, map.count)
                 : WriteExcelTitles(grid, xl, rows, map.count);
  };
  int title_rows = 0, header_rows = 0;
  if (!titles(&title_rows)) return fail(kExcelErrTitles);
  if (!WriteExcelHeader(grid, xl, &header_rows, title_rows, font, map, true))
    return fail(kExcelErrHeader);
  const LONG rows_above = title_rows + header_rows;

  state.m_xlsxTarget = v12 && target.size() >= 5 && target[target.size() - 5] == u'.' &&
                               support::EqualNoCaseAscii(target.substr(target.size() - 4), u"xlsx")
                           ? 1
                           : 0;
  LONG limit = state.m_xlsxTarget ? kRowsXlsx : kRows97;
  if (state.m_excelSheetRows > 0) limit = std::min(limit, state.m_excelSheetRows);
  // The summary rows take their row on every sheet, so the last data row of a full sheet
  // is the sheet's last row, with the summary on top or below.
  const LONG summary_rows = ExcelSummaryRows(grid, use97);
  const LONG per_sheet = limit - rows_above - summary_rows;
  if (per_sheet < 1) return fail(kExcelErrTitles);
  const LONG block_rows = state.m_excelBlockRows > 0 ? state.m_excelBlockRows : kExcelBlockRows;
  const LONG total = grid.GetRowCount();
  const LONG sheets = (total + per_sheet - 1) / per_sheet;
  const ExcelBodyOptions options = ExcelBodyOptions::FromFlags(flags);
  for (LONG s = 0; s < sheets; ++s) {
    const LONG rows_of_sheet = std::min(per_sheet, total - per_sheet * s);
    const LONG blocks = (rows_of_sheet + block_rows - 1) / block_rows;
    LONG carry = 0;
    for (LONG b = 0; b < blocks;) {
      ExcelBlock where{static_cast<int>(s), static_cast<int>(b), rows_of_sheet, rows_above, limit};
      where.block_rows = block_rows;
      where.summary_rows = summary_rows;
      const int ok = use97 ? WriteExcel97Rows(grid, xl, font, map, options, where, &carry)
                           : WriteExcelRowBlock(grid, xl, font, map, options, where, &carry);
      // A cancelled export is closed without saving anything.
      if (!ok) return fail(kExcelErrRows);
      b += 1 + carry / block_rows;
      carry %= block_rows;
    }
    if (s + 1 < sheets) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, " - %ld", static_cast<long>(s + 1));
      if (FAILED(xl.GetWorksheets()) || FAILED(xl.AddWorksheetAfterActive()) ||
          FAILED(xl.SetSheetName(state.m_exportSheetName + plat::utf8::ToUtf16(suffix))))
        return fail(kExcelErrSheetName);
      int again = 0;
      if (!titles(&again)) return fail(kExcelErrTitles2);
      if (!WriteExcelHeader(grid, xl, &again, title_rows, font, map, false))
        return fail(kExcelErrHeader2);
    }
  }
  SendExportProgress(state, kStageCompleting);
  if (!(flags & kExcelSaveClose) && FAILED(xl.SetVisible())) return fail(kExcelErrVisible);

  std::u16string saved;  // the file written, shown to the user when the application stays
  if (flags & kExcelSave) {
    bool save = state.m_saveWanted != 0;
    const size_t slash = LastSeparator(target);
    if (!(flags & kExcelSaveAs) && (slash == std::u16string::npos || slash == 0)) {
      // No folder is named: only the temporary workbook is saved, once, where it lies.
      if (temporary && !ExportPathExists(file)) {
        if (SUCCEEDED(xl.SaveAs(file, {}, {}))) saved = file;
        xl.SetSaved(0);
      }
      save = false;
      if (!temporary && (flags & kExcelSaveClose)) {
        xl.Quit();
        return 0;
      }
    } else if (!(flags & kExcelSaveAs) && save) {
      plat::files::MakeFolders(plat::LocalPath(target.substr(0, slash)), 0755);
    }
    if (save) {
      std::u16string name = target;
      if (ExtensionDot(name) == std::u16string::npos) name += v12 ? u".xlsx" : u".xls";
      state.m_savedFileName = name;
      // The old file is replaced only by a workbook written whole.
      HRESULT hr;
      if (flags & kExcelAddSheet) {
        hr = xl.Save(name);
      } else if (state.m_saveAsExcel97) {
        hr = xl.SaveAsExcel97(name, grid.ExcelPassword2(), grid.ExcelPassword());
      } else {
        hr = xl.SaveAs(name, grid.ExcelPassword2(), grid.ExcelPassword());
      }
      if (FAILED(hr))
        return fail(kExcelErrFileInUse,
                    xl.LastError().empty() ? name : name + u": " + xl.LastError());
      saved = name;
    }
    if (flags & kExcelSaveClose) xl.Quit();
  }
  // Without 0x4 the application stays shown with the workbook: here the saved file, or a
  // copy in the private folder, is opened for the user.
  if (!(flags & kExcelSaveClose)) xl.ShowSavedWorkbook(saved);
  SendExportProgress(state, kStageDone);
  if (grid.StoredBool(kDispExcelToAutoPrint, false)) xl.PrintOut();
  return 1;
}

std::span<const ExportMemberEntry> GridToExcelMembers() {
  static constexpr ExportMemberEntry kMembers[] = {
      {kDispGridToExcel, &GridToExcelMember},
      {kDispGridToExcel97, &GridToExcel97Member},
      {kDispGridToExcelExtProp, &ExtPropMember},
      {kDispGetGTESaveFileName, &GetGTESaveFileNameMember},
      {kDispExcelToAutoPrint, &AutoPrintMember},
  };
  return kMembers;
}

}  // namespace gridexport
