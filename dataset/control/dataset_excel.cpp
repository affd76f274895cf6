// Workbook loads of the dataset control: rows of a worksheet appended to the existing
// columns, read through the spreadsheet connection ("Excel.Application") or by the workbook
// reader ("LoadExcelData"). Problems are shown in message boxes, not written to ErrorCode.
#include <memory>
#include <string>

#include "dataset/control/dataset_control.h"
#include "dataset/control/excel_parameters.h"
#include "platform/office/xls_book.h"
#include "platform/sys/prompt.h"
#include "platform/text/code_page.h"

namespace {

constexpr char16_t kCaption[] = u"Dataset";
constexpr LCID kKoreanLanguage = 0x412;

void ShowMessage(std::u16string_view format_head, std::u16string_view value) {
  plat::PromptService::Show(nullptr, std::u16string(format_head) + std::u16string(value), kCaption,
                            MB_OK);
}

// The two commands spell their messages differently; each keeps its own.
constexpr char16_t kCantOpen[] = u"Can't Open Excel File.\r\nFile Name  : ";
constexpr char16_t kSheetFailed[] = u"Failed in reading a Sheet File.\r\nSheet Name  : ";
constexpr char16_t kOpenFailed[] = u"Failed in opening a Excel File.\r\n File Name  : ";
constexpr char16_t kSheetFailedData[] = u"Failed in reading a Sheet File.\r\n Sheet Name  : ";

// Sheet selection of "Excel.Application": empty, or "0" without the name bit, is sheet 1.
int SelectSheet(CExcelApp& app, const CExcelParameters& p) {
  const bool by_name = p.options & CExcelParameters::kSheetByName;
  std::u16string sheet = p.sheet;
  if (sheet.empty() || (!by_name && sheet == u"0")) sheet = u"1";
  if (by_name) return app.SelectSheet(sheet);
  int number = 0;
  for (char16_t c : sheet) {
    if (c < u'0' || c > u'9') break;
    if (number < 100000) number = number * 10 + (c - u'0');
  }
  return app.SelectSheet(number);
}

}  // namespace

void CLuDataSetU::CloseExcel() {
  excel_open_ = false;
  excel_.Close();
  excel_read_count_ = 0;
}

void CLuDataSetU::LoadExcelFile(std::u16string_view parameter) {
  CExcelParameters p;
  if (!p.Parse(parameter)) return;
  if (row_pos_ >= 0 && table_.RowLevel(row_pos_) != 0) row_pos_ = -1;
  auto import = [&](CExcelApp& app) {
    return table_.ImportFromExcelSheet(&app, p.first_row, p.last_row, p.empty_run,
                                       p.clean_text ? 1 : 0, p.options, p.first_column);
  };
  if (p.keep_open) {
    if (!excel_open_) {
      if (excel_.Open(p.path) < 0 || !excel_.IsOpen()) {
        excel_read_count_ = 0;
        ShowMessage(kCantOpen, p.path);
        excel_.Close();
        return;
      }
      excel_open_ = true;
      if (SelectSheet(excel_, p) < 0) {
        ShowMessage(kSheetFailed, p.sheet);
        excel_.Close();
        excel_open_ = false;
        return;
      }
    }
    excel_read_count_ = import(excel_);
  } else {
    auto app = std::make_unique<CExcelApp>();
    if (app->Open(p.path) < 0 || !app->IsOpen()) {
      excel_read_count_ = 0;
      ShowMessage(kCantOpen, p.path);
      app->Close();
      return;
    }
    if (SelectSheet(*app, p) < 0) {
      ShowMessage(kSheetFailed, p.sheet);
      app->Close();
      return;
    }
    excel_read_count_ = import(*app);
    app->Close();
  }
  if (p.finish) FinishExcelLoad(excel_read_count_);
  events_.OnLoadExcelSuccess();
}

void CLuDataSetU::ExcelLoadNotices() {
  status_ = kDataSetStatusLoaded;
  sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  if (row_pos_ >= 0) {
    const LONG pos = row_pos_ + 1;
    sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowPosChanged(pos); });
  }
  events_.OnRowsetChanged();
  if (row_pos_ >= 0) events_.OnRowPosChanged(row_pos_ + 1);
}

void CLuDataSetU::FinishExcelLoad(int rows) {
  if (rows <= 0) return;
  AfterLoad();
  data_id_ = plat::CComBSTR(u"");
  load_state_.ClearLoadedId();
  table_.ClearAllMark();
  row_pos_ = table_.CountRow() > 0 ? 0 : -1;
  if (row_pos_ == 0) table_.SetRowMark(0, 1);
  ExcelLoadNotices();
}

void CLuDataSetU::LoadExcelData(int integer_flag, int narrow_flag) {
  const BYTE* kept = nullptr;
  if (row_pos_ >= 0 && table_.RowLevel(row_pos_) == 0)
    kept = table_.GetRowPtr(row_pos_);
  else
    row_pos_ = -1;

  if (excel_options_ & 2) {
    plat::FileDialogRequest dialog;
    dialog.filters = {{u"Excel Text File(*.xls)", u"*.xls"},
                      {u"Excel Text File(*.xlsx)", u"*.xlsx"},
                      {u"All Files(*.*)", u"*.*"}};
    dialog.filter_index = 1;
    dialog.buffer_chars = 256;
    const plat::FileDialogAnswer chosen = plat::PromptService::ShowFileDialog(dialog);
    if (!chosen.ok || chosen.files.empty()) {
      const bool korean = (GetSystemDefaultLCID() & 0xFFFF) == kKoreanLanguage;
      plat::PromptService::Show(
          nullptr,
          korean ? u"\uC0AC\uC6A9\uC790\uC5D0 \uC758\uD574 LoadExcelData \uC791\uC5C5\uC774 "
                   u"\uC885\uB8CC\uB418\uC5C8\uC2B5\uB2C8\uB2E4."
                 : u"Canceled LoadExcelData Work by user",
          kCaption, MB_OK);
      return;
    }
    excel_path_ = chosen.files.front();
  } else if (excel_path_.empty()) {
    ShowMessage(kOpenFailed, excel_path_);
    return;
  }

  // The path is given to the reader as it is: a detour through the ANSI code page would
  // lose every character that page cannot hold.
  CXlsBook book;
  if (!book.Load(excel_path_)) {
    ShowMessage(kOpenFailed, excel_path_);
    return;
  }
  CXlsSheet* sheet = nullptr;
  if (!excel_sheet_.empty()) {
    if (excel_options_ & 1) {
      const long index = ParseNumber(excel_sheet_.c_str());
      if (index >= 0 && index < book.GetSheetCount()) sheet = book.GetSheet(static_cast<int>(index));
      if (sheet == nullptr) sheet = book.GetSheetByName(std::u16string_view(excel_sheet_));
    } else {
      const std::string narrow = plat::text::FromUtf16(excel_sheet_, CP_ACP);
      sheet = book.GetSheetByName(std::string_view(narrow));
      if (sheet == nullptr) sheet = book.GetSheetByName(std::u16string_view(excel_sheet_));
    }
  }
  if (sheet == nullptr) {
    ShowMessage(kSheetFailedData, excel_sheet_);
    return;
  }
  const int rows = static_cast<int>(sheet->GetRowCount());
  if (rows == 0 || sheet->GetColumnCount() == 0) return;

  const int added = table_.ImportWorkbookRows(excel_first_row_, excel_first_column_, sheet,
                                              CDataTable::kRowInserted, 0, integer_flag,
                                              narrow_flag, excel_options_);
  if (added > 0) {
    if (use_filter_) FilterPass();
    RebuildSubtotals(true);
    data_id_ = plat::CComBSTR(u"");
    load_state_.ClearLoadedId();
    table_.ClearAllMark();
    row_pos_ = table_.CountRow() > 0 ? 0 : -1;
    if (row_pos_ == 0) table_.SetRowMark(0, 1);
    // The row that was current before stays current, found again by its record.
    if (kept != nullptr) row_pos_ = PositionOf(kept);
    ExcelLoadNotices();
  }
  events_.OnLoadExcelSuccess();
}
