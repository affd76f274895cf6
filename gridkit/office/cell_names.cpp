// Worksheet cell names (cell_names.h).
#include "gridkit/office/cell_names.h"

namespace gridkit {

std::u16string ColumnLetters(int column) {
  std::u16string letters;
  for (int c = column + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char16_t>(u'A' + (c - 1) % 26));
  return letters;
}

bool CellName(int row, int col, std::u16string* out, int max_columns) {
  out->clear();
  if (col < 0 || col >= max_columns || row < 0) return false;
  const std::string digits = std::to_string(static_cast<long long>(row) + 1);
  *out = ColumnLetters(col) + std::u16string(digits.begin(), digits.end());
  return true;
}

}  // namespace gridkit
