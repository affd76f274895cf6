// Names of worksheet cells as the spreadsheet application writes them: a column's letters
// ("A".."Z", "AA".."ZZ", "AAA"...) and "A1" names of a 0-based row and column.
#pragma once

#include <string>

namespace gridkit {

// Columns of a sheet of the two workbook types: BIFF8 (.xls) and the XML workbook (.xlsx).
constexpr int kMaxXlsColumns = 256;
constexpr int kMaxXlsxColumns = 16384;

// The letters of a 0-based column.
std::u16string ColumnLetters(int column);

// The "A1" name of a 0-based row and column; false (and `out` empty) for a column outside
// 0..max_columns - 1 or a negative row.
bool CellName(int row, int col, std::u16string* out, int max_columns = kMaxXlsxColumns);

}  // namespace gridkit
