// Feeds arbitrary bytes to the .xlsx reader as a zip package (the kept corpus starts from the
// test fixtures, so the fuzzer reaches the XML parts), then reads every cell of every sheet
// back: no input may make the reader leave the archive, the grid or its bounds, or loop.
#include "platform/office/xlsx_book.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/office/fuzz/read_back.h"
#include "platform/office/xls_book.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CXlsBook book;
  if (CXlsxReader::Read(std::span<const uint8_t>(data, size), book) != CXlsxReader::kOk) return 0;
  ReadEveryCell(book);
  return 0;
}
