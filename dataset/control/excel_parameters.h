// The parameter text of the dataset command "Excel.Application": an optional single quote,
// the workbook path up to and including its ".xls" or ".xlsx" extension, the closing quote,
// one separator character, then fields separated by "," (a quoted field may hold "," and
// keeps its quotes; numbers are read from their leading digits).
#pragma once

#include <string>
#include <string_view>

struct CExcelParameters {
  std::u16string path;
  int first_row = 0;       // field 1
  int last_row = 0;        // field 2: outside 1..65535 (0 when missing) means 65536
  bool keep_open = false;  // field 3: use the control's own connection
  int empty_run = 5;       // field 4: empty rows that end the import
  bool clean_text = false; // field 5: above 0
  bool finish = true;      // field 6
  std::u16string sheet = u"1";  // field 7
  int options = 0;         // field 8 (0x20: field 7 is a sheet name)
  int first_column = 0;    // field 9

  static constexpr int kSheetByName = 0x20;

  // False when the text holds no ".xls" extension.
  bool Parse(std::u16string_view text);
};
