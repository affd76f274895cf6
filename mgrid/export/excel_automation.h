// The multi-row grid's spreadsheet automation client: it creates "Excel.Application" through
// the class registry and drives it late-bound, by name (GetIDsOfNames, then Invoke with the
// user's default locale), keeping the objects it obtains in slots. The dispatch ids of
// "Range", "ColumnWidth" and "RowHeight" are looked up once per client. Documents reach the
// sheet through the application's paste buffer, never through the desktop's clipboard.
// Used by the export's worker thread only.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

// The workbook type of a new workbook (one worksheet).
constexpr LONG kXlWBATWorksheet = -4167;
// Columns of a sheet of the two workbook types.
constexpr int kMaxXlsColumns = 256;
constexpr int kMaxXlsxColumns = 16384;

class CMGridExcelAutomation {
 public:
  CMGridExcelAutomation() = default;
  // Releases range, sheet, workbook, workbooks and application in this order; quits nothing.
  ~CMGridExcelAutomation();
  CMGridExcelAutomation(const CMGridExcelAutomation&) = delete;
  CMGridExcelAutomation& operator=(const CMGridExcelAutomation&) = delete;

  // The workbook to extend (mode 2); it also decides the columns a range may name.
  void SetWorkbookPath(std::u16string_view path);
  // The letters of a 0-based column: "A".."Z", "AA".."ZZ", "AAA"...
  static std::u16string ColumnLetters(int column);

  // Mode 0: a new application with a new workbook. Mode 2: the workbook at the path, held
  // by a running application or opened from its file (a new workbook when it cannot be
  // opened), with a new sheet added. The first failing step's result.
  HRESULT Start(int mode);
  // Looks for a running application holding the path's workbook for writing: 0 with the
  // application, workbooks and workbook kept; 1 when none has it (always here).
  HRESULT AttachRunningWorkbook();
  HRESULT GetWorkbooks();
  HRESULT GetWorksheets();
  HRESULT AddWorkbook();
  HRESULT OpenWorkbook();
  HRESULT AddWorksheet();
  HRESULT AddSheetAfterActive();
  HRESULT SetSheetName(std::u16string_view name);
  HRESULT SelectRange(std::u16string_view from, std::u16string_view to);
  HRESULT SelectColumn(int column);
  HRESULT SelectRow(int row);  // 1-based
  HRESULT SelectBlock(int row1, int col1, int row2, int col2);
  HRESULT SetColumnWidth(LONG width);
  HRESULT SetRowHeight(LONG height);
  // Hands the document to the application's paste buffer and pastes it with its top-left
  // corner in column A of the 0-based sheet row.
  HRESULT PasteAt(int row, std::u16string_view document);
  HRESULT SetVisible();
  HRESULT SaveAs(std::u16string_view path);
  // SaveAs when no file of that name exists, else the workbook's Save.
  HRESULT Save(std::u16string_view path);
  // Closes the workbook without saving it.
  HRESULT CloseWithoutSaving();
  HRESULT Quit();

  IDispatch* Application() const { return application_.p; }

 private:
  HRESULT Call(IDispatch* object, std::u16string_view name, WORD kind,
               std::initializer_list<VARIANT> args, plat::CComVariant* result,
               DISPID* cached = nullptr);
  // A call whose VT_DISPATCH result goes to the slot; anything else is E_FAIL.
  HRESULT CallObject(IDispatch* object, std::u16string_view name, WORD kind,
                     std::initializer_list<VARIANT> args, plat::CComPtr<IDispatch>& slot,
                     DISPID* cached = nullptr);
  bool CellName(int row, int col, std::u16string* out) const;

  std::u16string path_;
  int column_limit_ = kMaxXlsxColumns;
  plat::CComPtr<IDispatch> application_;
  plat::CComPtr<IDispatch> workbooks_;
  plat::CComPtr<IDispatch> workbook_;
  plat::CComPtr<IDispatch> sheet_;
  plat::CComPtr<IDispatch> range_;
  DISPID range_id_ = DISPID_UNKNOWN;
  DISPID column_width_id_ = DISPID_UNKNOWN;
  DISPID row_height_id_ = DISPID_UNKNOWN;
};
