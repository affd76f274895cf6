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

#include "platform/office/fuzz/read_back.h"
#include "platform/office/xls_book.h"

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
  ReadEveryCell(book);
  return 0;
}
