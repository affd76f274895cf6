// The connection to the spreadsheet application: started hidden through its automation
// object ("Excel.Application"), one workbook opened, one worksheet selected, single cells read
// as texts with their number formats. It is the shared automation client (gridkit/office)
// with the reading calls; every call goes through ExcelInvoke, which records the automation
// code of the latest call.
#pragma once

#include <string>
#include <string_view>

#include "gridkit/office/sheet_client.h"
#include "platform/com/bstr.h"

class CExcelApp : public gridkit::CSheetClient {
 public:
  // Automation codes of the latest call.
  static constexpr int kCallOk = 0;
  static constexpr int kNoObject = -1;
  static constexpr int kUnknownName = -2;
  static constexpr int kNameException = -4;
  static constexpr int kCallFailed = -8;

  CExcelApp();
  // Leaves the apartment when the constructor joined it; does not close the connection.
  ~CExcelApp() override;

  // 1 with the workbook asked to open (IsOpen tells whether it did), or -1.
  int Open(std::u16string_view path);
  // Excel's 1-based sheet number, or a sheet name: 1 or -1; 1 without a workbook.
  int SelectSheet(int number);
  int SelectSheet(std::u16string_view name);
  // Row 1-based, column 0-based (A to ZZ). `text` must be empty on entry.
  bool GetCell(int row, int column, BSTR* text, BSTR* format);
  bool GetRangeCell(LPCWSTR name, BSTR* text, BSTR* format);
  void SetOption(int value_mode) { value_mode_ = value_mode; }
  bool IsOpen() const { return open_ && last_error_ >= 0; }
  void Close();
  int SetVisible(bool show);

  int last_error() const { return last_error_; }
  bool started() const { return started_; }

  // The cell name GetCell builds: "A1", "Z9", "AA10", "ZZ3".
  static std::u16string CellName(int row, int column);

 protected:
  void OnFailure(Stage stage, HRESULT hr, const gridkit::CallNote& note) override;

 private:
  int StartExcel();
  HRESULT ExcelInvoke(WORD kind, plat::CComVariant* result, IDispatch* object,
                      std::u16string_view name, const VARIANT* argument);
  int SelectBy(const VARIANT& which);

  bool com_initialised_ = false;
  bool started_ = false;
  bool open_ = false;
  int last_error_ = 0;
  int value_mode_ = 0;
};
