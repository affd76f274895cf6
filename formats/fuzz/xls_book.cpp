// Feeds arbitrary bytes to the workbook reader: as a container file (through the compound
// document reader) when the first byte is even, else as a "Workbook" stream. Every cell of
// every sheet is then read back: no input may make the reader leave the file, the stream or
// the grid, loop, or grow without bound.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/xls_book.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool as_file = (data[0] & 1) == 0;
  ++data;
  --size;
  CXlsBook book;
  if (as_file) {
    static const int fd = ::memfd_create("fuzz.xls", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
    if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (!book.Load(path.c_str())) return 0;
  } else {
    book.LoadStream(std::vector<uint8_t>(data, data + size));
  }
  volatile double sink = 0;
  for (int s = 0; s < book.GetSheetCount(); ++s) {
    CXlsSheet* sheet = book.GetSheet(s);
    for (uint32_t r = 0; r < sheet->GetRowCount(); ++r) {
      if (sheet->Find(r, 0) == nullptr) continue;  // a row without cells
      for (uint32_t c = 0; c < sheet->GetColumnCount(); ++c)
        if (const CXlsCell* cell = sheet->Find(r, c)) {
          sink = sink + cell->GetDouble();
          if (cell->GetString()) sink = sink + cell->GetString()[0];
          if (cell->GetWString()) sink = sink + cell->GetWString()[0];
        }
    }
  }
  book.GetSheetByName(std::string_view("Sheet1"));
  book.GetSheetByName(std::u16string_view(u"Sheet1"));
  return 0;
}
