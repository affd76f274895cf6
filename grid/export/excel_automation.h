// The spreadsheet application's automation client of the grid's exports: it creates
// "Excel.Application" by ProgID through the class registry and drives it late-bound, by
// name (GetIDsOfNames, then Invoke with the user's default locale), keeping each object it
// obtains in a slot until it is replaced or the client goes. Every failure is shown at once
// in a message box (after telling the progress dialog that the export has ended, so the box
// is not hidden behind it) and returned as the failing HRESULT. Used by one thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/win/defs.h"

namespace gridexport {

// Excel's constants the exports pass.
constexpr LONG xlWBATWorksheet = -4167;
constexpr LONG xlCenter = -4108;
constexpr LONG xlLeft = -4131;
constexpr LONG xlRight = -4152;
constexpr LONG xlContinuous = 1;
constexpr LONG xlExcel8 = 56;
// The columns a worksheet has: Excel 12 and later, and earlier versions.
constexpr int kMaxSheetColumns = 16384;
constexpr int kMaxSheetColumns97 = 256;

class CExcelAutomation {
 public:
  CExcelAutomation() = default;
  // Releases range, sheet, workbook, workbooks and application in that order, then the
  // page setup; closes nothing and quits nothing.
  ~CExcelAutomation();
  CExcelAutomation(const CExcelAutomation&) = delete;
  CExcelAutomation& operator=(const CExcelAutomation&) = delete;

  // "A1" names: column c (0-based) as letters A..Z, AA..ZZ, AAA.. up to `max_columns`, then
  // the row r + 1; false (and no name) for a column outside 0..max_columns - 1 or a negative
  // row.
  static bool CellName(int row, int col, std::u16string* out, int max_columns = kMaxSheetColumns);

  void SetProgressWindow(HWND window) { progress_window_ = window; }
  void SetFileName(std::u16string_view path) { file_name_ = path; }
  // The widest column the ranges may name (the target's column count).
  void SetColumnLimit(int columns) { column_limit_ = columns; }

  // Type 0: a new application with a new workbook; 1: a new sheet in the running one (none
  // runs here, so as 0, shown); 2: the workbook file of SetFileName; anything else: nothing.
  HRESULT Open(int type, bool visible);
  HRESULT SetVisible();
  HRESULT GetWorkbooks();
  HRESULT GetWorksheets();
  HRESULT AddWorkbook();
  HRESULT AddWorksheet();
  HRESULT AddWorksheetAfterActive();
  HRESULT OpenWorkbookFile();
  HRESULT SetSheetName(std::u16string_view name);
  HRESULT SelectRange(std::u16string_view cell1, std::u16string_view cell2, bool merge);
  HRESULT ColumnRange(int col);
  HRESULT CellRange(int row, int col);
  HRESULT BlockRange(int row_from, int row_to, int col_from, int col_to, bool merge);
  HRESULT SetColumnWidth(LONG width);
  HRESULT SetBorderLineStyle(LONG style);
  HRESULT SetHorizontalAlignment(LONG align);
  HRESULT SetVerticalAlignment(LONG align);
  HRESULT SetInteriorColor(LONG rgb);
  HRESULT SetFontColor(LONG rgb);
  HRESULT SetBorderColor(LONG rgb);
  HRESULT SetValue(const char16_t* text);  // null: S_OK without a call
  HRESULT SetNumberFormatDecimals(int decimals);
  HRESULT SetNumberFormat(std::u16string_view format);
  HRESULT SetFont(std::u16string_view face, LONG size, LONG bold, LONG italic, LONG underline);
  HRESULT Select();
  // Hands the Excel-HTML document to the application's paste buffer and pastes it with its
  // top-left cell in column A of `row` (0-based).
  HRESULT PasteAt(int row, std::u16string_view document);
  HRESULT SaveAs(std::u16string_view path, std::u16string_view write_res_password,
                 std::u16string_view password);
  HRESULT SaveAsExcel97(std::u16string_view path, std::u16string_view write_res_password,
                        std::u16string_view password);
  HRESULT Save(std::u16string_view path);
  HRESULT SetSaved(LONG flag);
  HRESULT CloseWorkbooks();
  HRESULT Quit();
  HRESULT SaveAsDbf(std::u16string_view path, std::u16string_view dbf_type);
  HRESULT CloseForDbf();
  HRESULT GetPageSetup();
  HRESULT SetTopMargin(LONG points);
  HRESULT SetRightMargin(LONG points);
  HRESULT SetBottomMargin(LONG points);
  HRESULT SetLeftMargin(LONG points);
  HRESULT SetOrientation(LONG orientation);
  HRESULT PrintOut();
  HRESULT IsExcel97();
  HRESULT IsExcel12OrLater();
  static int IsExcelInstalled(bool show_message);
  // S_OK with application and workbooks of the running instance that has the file open for
  // writing; 1 when none has it.
  HRESULT FindRunningWorkbook();

  // What stays shown to the user: no application window is here, so the workbook is saved
  // (to `path`, or when empty to a new file of the private folder, .xlsx or .xls by the
  // version) and handed to the desktop's opener. Failures are shown in the client's boxes.
  HRESULT ShowSavedWorkbook(std::u16string_view path);

  // The application's own description of the last call that failed (empty when it gave
  // none).
  const std::u16string& LastError() const { return last_error_; }

  IDispatch* Application() const { return application_.p; }
  IDispatch* Sheet() const { return sheet_.p; }
  IDispatch* Range() const { return range_.p; }

 private:
  struct Call;
  HRESULT Invoke(IDispatch* object, const Call& call, std::initializer_list<VARIANT> args,
                 plat::CComVariant* result, DISPID* cached = nullptr);
  HRESULT InvokeObject(IDispatch* object, const Call& call, std::initializer_list<VARIANT> args,
                       plat::CComPtr<IDispatch>* slot, DISPID* cached = nullptr);
  void Box(std::u16string_view text, const char16_t* caption, UINT type = 0);
  HRESULT Put(IDispatch* object, const Call& call, const VARIANT& value, DISPID* cached);
  HRESULT RangePart(std::u16string_view part, std::u16string_view name_part,
                    std::u16string_view call_part, DISPID* cached, plat::CComPtr<IDispatch>* out);
  HRESULT PutOnPart(std::u16string_view part, std::u16string_view part_name,
                    std::u16string_view part_call, DISPID* part_id, std::u16string_view name,
                    std::u16string_view name_part, std::u16string_view call_part, DISPID* id,
                    const VARIANT& value);
  HRESULT SaveAsCall(IDispatch* target, std::u16string_view path, const VARIANT& format,
                     std::u16string_view write_res_password, std::u16string_view password);
  HRESULT PageSetupPut(std::u16string_view name, std::u16string_view part, LONG value);

  plat::CComPtr<IDispatch> page_setup_;
  std::u16string file_name_;
  int workbooks_open_ = 0;
  int selected_ = 0;
  plat::CComPtr<IDispatch> application_;
  plat::CComPtr<IDispatch> workbooks_;
  plat::CComPtr<IDispatch> workbook_;
  plat::CComPtr<IDispatch> sheet_;
  plat::CComPtr<IDispatch> range_;
  DISPID range_id_ = 0, merge_id_ = 0, column_width_id_ = 0, horizontal_alignment_id_ = 0,
         vertical_alignment_id_ = 0, value_id_ = 0, interior_id_ = 0, color_id_ = 0, font_id_ = 0,
         font_color_id_ = 0, number_format_id_ = 0, borders_id_ = 0, line_style_id_ = 0,
         border_color_borders_id_ = 0;
  HWND progress_window_ = nullptr;
  std::u16string last_error_;
  int column_limit_ = kMaxSheetColumns;
};

}  // namespace gridexport
