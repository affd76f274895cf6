// A workbook file as the automation objects show it: its sheets by name and position, and
// each cell's value, number format and displayed text. .xls and .xlsx files are read by the
// workbook reader; other formats are not read here (the open fails as for a damaged file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/office/xls_book.h"

namespace plat::office {

struct CellData {
  enum class Kind { kEmpty, kNumber, kDate, kText, kBoolean };
  Kind kind = Kind::kEmpty;
  double number = 0.0;  // kNumber, kDate (the date as the platform's DATE), kBoolean (0 or 1)
  std::u16string text;  // kText
  std::u16string format = u"General";
};

class WorkbookFile {
 public:
  // False when the file is not a workbook that can be read.
  bool Load(std::u16string_view path);

  int SheetCount() const { return book_ ? book_->GetSheetCount() : 0; }
  std::u16string SheetName(int index) const;
  // The sheet with that name (ASCII letters without case, as the application matches), or -1.
  int FindSheet(std::u16string_view name) const;
  // The cell at 0-based row and column.
  CellData Cell(int sheet, uint32_t row, uint32_t column) const;

  // The text the application displays for a cell: numbers and dates through the format.
  static std::u16string DisplayText(const CellData& cell);

 private:
  std::u16string FormatOf(uint16_t xf) const;

  std::unique_ptr<CXlsBook> book_;
};

// True when a number format shows dates (a y or d outside quotes and brackets).
bool IsDateFormat(std::u16string_view format);
// The text of a DATE through a date format's y, m, d, h and s codes.
std::u16string FormatDate(double date, std::u16string_view format);
// The serial day number of the workbook as the platform's DATE (the workbook counts a
// 29 February 1900 that never was, so days before 1 March 1900 are one less).
double SerialToDate(double serial);

}  // namespace plat::office
