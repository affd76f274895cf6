// Reads every cell of every sheet of a book back, as the fuzz targets of the workbook readers
// do after a load: a grid that claims more than it holds shows here.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/office/xls_book.h"

inline void ReadEveryCell(CXlsBook& book) {
  volatile double sink = 0;
  for (int s = 0; s < book.GetSheetCount(); ++s) {
    CXlsSheet* sheet = book.GetSheet(s);
    for (uint32_t r = 0; r < sheet->GetRowCount(); ++r) {
      if (sheet->Find(r, 0) == nullptr) continue;  // a row without cells
      for (uint32_t c = 0; c < sheet->GetColumnCount(); ++c)
        if (const CXlsCell* cell = sheet->Find(r, c)) {
          sink = sink + cell->GetDouble() + cell->GetXf();
          if (cell->GetString()) sink = sink + cell->GetString()[0];
          if (cell->GetWString()) sink = sink + cell->GetWString()[0];
        }
    }
  }
  book.GetSheetByName(std::string_view("Sheet1"));
  book.GetSheetByName(std::u16string_view(u"Sheet1"));
}
