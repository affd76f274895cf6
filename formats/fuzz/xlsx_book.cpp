// Feeds arbitrary bytes to the .xlsx reader as a zip package (the kept corpus starts from the
// test fixtures, so the fuzzer reaches the XML parts), then reads every cell of every sheet
// back: no input may make the reader leave the archive, the grid or its bounds, or loop.
#include "formats/xlsx_book.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/xls_book.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CXlsBook book;
  if (CXlsxReader::Read(std::span<const uint8_t>(data, size), book) != CXlsxReader::kOk) return 0;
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
  return 0;
}
