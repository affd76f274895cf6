// The spreadsheet application's automation client of the grid's exports: the shared client
// (gridkit/office) with what only the grid's exports call (cell styles and values, fonts, page
// setup, dBASE tables, versions). Every failure is shown at once in a message box (after
// telling the progress dialog that the export has ended, so the box is not hidden behind it)
// and returned as the failing HRESULT. Used by one thread only.
#pragma once

#include <string>
#include <string_view>

#include "gridkit/office/sheet_client.h"
#include "platform/win/defs.h"

namespace gridexport {

// Excel's constants the exports pass.
constexpr LONG xlCenter = -4108;
constexpr LONG xlLeft = -4131;
constexpr LONG xlRight = -4152;
constexpr LONG xlContinuous = 1;
constexpr LONG xlExcel8 = 56;
// The columns a worksheet has: Excel 12 and later, and earlier versions.
constexpr int kMaxSheetColumns = gridkit::kMaxXlsxColumns;
constexpr int kMaxSheetColumns97 = gridkit::kMaxXlsColumns;

class CExcelAutomation : public gridkit::CSheetClient {
 public:
  CExcelAutomation() = default;
  // Releases the page setup, then the shared client's objects; closes nothing and quits
  // nothing.
  ~CExcelAutomation() override;

  void SetProgressWindow(HWND window) { progress_window_ = window; }

  HRESULT SetSheetName(std::u16string_view name) {
    return CSheetClient::SetSheetName(name, /*lookup_only=*/true);
  }
  // A new sheet after the active one.
  HRESULT AddWorksheetAfterActive();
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
  HRESULT SaveAsExcel97(std::u16string_view path, std::u16string_view write_res_password,
                        std::u16string_view password);
  HRESULT SetSaved(LONG flag);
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

  // What stays shown to the user: no application window is here, so the workbook is saved
  // (to `path`, or when empty to a new file of the private folder, .xlsx or .xls by the
  // version) and handed to the desktop's opener. Failures are shown in the client's boxes.
  HRESULT ShowSavedWorkbook(std::u16string_view path);

 protected:
  void OnFailure(Stage stage, HRESULT hr, const gridkit::CallNote& note) override;

 private:
  void Box(std::u16string_view text, const char16_t* caption, UINT type = 0);
  HRESULT Put(IDispatch* object, std::u16string_view member, const VARIANT& value,
              const gridkit::CallNote& note, DISPID* cached);
  HRESULT PutOnPart(std::u16string_view part, const gridkit::CallNote& part_note, DISPID* part_id,
                    std::u16string_view name, const gridkit::CallNote& note, DISPID* id,
                    const VARIANT& value);
  HRESULT PageSetupPut(std::u16string_view name, std::u16string_view part, LONG value);

  plat::CComPtr<IDispatch> page_setup_;
  bool selected_ = false;
  DISPID horizontal_alignment_id_ = DISPID_UNKNOWN, vertical_alignment_id_ = DISPID_UNKNOWN,
         value_id_ = DISPID_UNKNOWN, interior_id_ = DISPID_UNKNOWN, color_id_ = DISPID_UNKNOWN,
         font_id_ = DISPID_UNKNOWN, font_color_id_ = DISPID_UNKNOWN,
         number_format_id_ = DISPID_UNKNOWN, borders_id_ = DISPID_UNKNOWN,
         line_style_id_ = DISPID_UNKNOWN, border_color_borders_id_ = DISPID_UNKNOWN;
  HWND progress_window_ = nullptr;
};

}  // namespace gridexport
