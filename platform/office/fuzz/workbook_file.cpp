// Opens arbitrary bytes as a workbook file the way the automation stand-in does (the first
// byte picks .xls or .xlsx) and reads every sheet's name and a corner of its cells with their
// displayed texts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/office/workbook_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const bool xlsx = data[0] & 1;
  static const std::string base = "/tmp/plexo-fuzz-book-" + std::to_string(getpid());
  const std::string path = base + (xlsx ? ".xlsx" : ".xls");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  plat::office::WorkbookFile book;
  if (book.Load(std::u16string(path.begin(), path.end()))) {
    for (int s = 0; s < book.SheetCount(); ++s) {
      book.FindSheet(book.SheetName(s));
      for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
          plat::office::WorkbookFile::DisplayText(book.Cell(s, r, c));
    }
  }
  std::remove(path.c_str());
  return 0;
}
