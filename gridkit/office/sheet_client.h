// The spreadsheet application's automation client that the exports of both grids and the
// dataset's workbook import share: it creates "Excel.Application" by ProgID through the class
// registry and drives it late-bound, by name (the dispatch id looked up once per cached
// member), keeping the objects it obtains in slots (application, workbooks, workbook, sheet,
// range) until they are replaced or the client goes. Documents reach a sheet through the
// application's paste buffer, never through the desktop's clipboard.
// What a client does with a failing call is its own: each call carries a note that names it
// for the texts of a client that shows its failures (OnFailure); the default shows nothing.
// Used by one thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "gridkit/office/cell_names.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace gridkit {

// The workbook type of a new workbook (one worksheet).
constexpr LONG xlWBATWorksheet = -4167;
// The caption of the application's failure boxes.
inline constexpr char16_t kExcelError[] = u"Excel Error";

// How a late-bound call names itself when it fails.
struct CallNote {
  std::u16string_view lookup = {};   // the member in a failed lookup's text; empty: not told
  std::u16string_view call = {};     // the call in a failed call's text; empty: not told
  std::u16string_view failure = {};  // a failed call's own text, told in place of the above
  bool failure_with_code = false;    // that text is followed by the failing code
  const char16_t* caption = kExcelError;
  UINT box_type = 0;
};

class CSheetClient {
 public:
  // Where a call failed: looking up the member's dispatch id, the call itself (or a step
  // before it, with the note's failure text), or a result that should have been an object.
  enum class Stage { kLookup, kCall, kNotObject };

  CSheetClient() = default;
  // Releases range, sheet, workbook, workbooks and application in this order; closes nothing
  // and quits nothing.
  virtual ~CSheetClient();
  CSheetClient(const CSheetClient&) = delete;
  CSheetClient& operator=(const CSheetClient&) = delete;

  // The workbook file that Open type 2 extends.
  void SetFileName(std::u16string_view path) { file_name_ = path; }
  // The widest column the ranges may name (the target's column count).
  void SetColumnLimit(int columns) { column_limit_ = columns; }

  // Type 0: a new application with a new workbook; 1: a new sheet in the running one (none
  // runs here, so as 0, always shown); 2: the workbook of SetFileName, held by a running
  // application or opened from its file (a new workbook when it cannot be opened), with a
  // new sheet added; anything else: nothing. The first failing step's result.
  HRESULT Open(int type, bool visible);
  // Looks for a running application holding the file's workbook for writing: S_OK with the
  // application, workbooks and workbook kept; 1 when none has it (always here).
  HRESULT AttachRunningWorkbook();
  HRESULT SetVisible();
  HRESULT GetWorkbooks();
  // The sheets of the active workbook (the one just opened or added).
  HRESULT GetWorksheets();
  HRESULT AddWorkbook();
  HRESULT OpenWorkbook();
  HRESULT AddWorksheet();
  HRESULT GetActiveSheet(plat::CComPtr<IDispatch>* active);
  // A new sheet after `active` in the sheets of GetWorksheets.
  HRESULT AddSheetAfter(IDispatch* active);
  // A new sheet after the active one in the sheets of GetWorksheets.
  HRESULT AddSheetAfterActive();
  // With `lookup_only`, once the member was found the put's own outcome does not count.
  HRESULT SetSheetName(std::u16string_view name, bool lookup_only = false);
  HRESULT SelectRange(std::u16string_view cell1, std::u16string_view cell2, bool merge = false);
  // The range of 0-based rows and columns; E_INVALIDARG past the column limit.
  HRESULT SelectBlock(int row1, int col1, int row2, int col2, bool merge = false);
  HRESULT SelectCell(int row, int col) { return SelectBlock(row, col, row, col); }
  HRESULT SelectColumn(int col) { return SelectCell(0, col); }
  HRESULT SetColumnWidth(LONG width);
  HRESULT SetRowHeight(LONG height);
  // Hands the document to the application's paste buffer and pastes it with its top-left
  // corner in column A of the 0-based sheet row.
  HRESULT PasteAt(int row, std::u16string_view document);
  // SaveAs of the sheet; an empty password is left out.
  HRESULT SaveAs(std::u16string_view path, std::u16string_view write_res_password = {},
                 std::u16string_view password = {});
  // SaveAs when no file of that name exists or no workbook is held, else the workbook's Save.
  HRESULT Save(std::u16string_view path);
  // Closes the workbook without saving it.
  HRESULT CloseWithoutSaving();
  // Closes the workbooks once after Open or OpenWorkbook.
  HRESULT CloseWorkbooks();
  HRESULT Quit();

  // The application's own description of the last call that failed (empty when it gave
  // none).
  const std::u16string& LastError() const { return error_text_; }

  IDispatch* Application() const { return application_.p; }
  IDispatch* Sheet() const { return sheet_.p; }
  IDispatch* Range() const { return range_.p; }

 protected:
  // One late-bound call with args in natural order; for a put the last is the value. A null
  // object fails with E_FAIL and tells nothing.
  HRESULT Call(IDispatch* object, std::u16string_view member, WORD kind,
               std::initializer_list<VARIANT> args, plat::CComVariant* result, const CallNote& note,
               DISPID* cached = nullptr);
  // A call whose result must be an object, which goes to the slot.
  HRESULT CallObject(IDispatch* object, std::u16string_view member, WORD kind,
                     std::initializer_list<VARIANT> args, plat::CComPtr<IDispatch>* slot,
                     const CallNote& note, DISPID* cached = nullptr);
  // A new application object; the class's lookup failure is told.
  HRESULT CreateApplication(plat::CComPtr<IDispatch>* app);
  // SaveAs(path, format, password, write-reservation password) of a workbook or a sheet.
  HRESULT SaveAsOn(IDispatch* target, std::u16string_view path, const VARIANT& format,
                   std::u16string_view write_res_password, std::u16string_view password);
  // Tells a failure: the owner's boxes, or nothing.
  virtual void OnFailure(Stage stage, HRESULT hr, const CallNote& note);

  std::u16string file_name_;
  int column_limit_ = kMaxXlsxColumns;
  bool workbooks_open_ = false;
  std::u16string error_text_;
  plat::CComPtr<IDispatch> application_;
  plat::CComPtr<IDispatch> workbooks_;
  plat::CComPtr<IDispatch> workbook_;
  plat::CComPtr<IDispatch> sheet_;
  plat::CComPtr<IDispatch> range_;

 private:
  DISPID range_id_ = DISPID_UNKNOWN, merge_id_ = DISPID_UNKNOWN, column_width_id_ = DISPID_UNKNOWN,
         row_height_id_ = DISPID_UNKNOWN;
};

}  // namespace gridkit
