// Feeds arbitrary bytes to the local tables' image reader as a run of images, then loads
// every row and writes every table back as a frame: whatever was taken must stay inside
// what was read.
#include <cstddef>
#include <cstdint>

#include "datactl/localdb/local_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CLocalTableList list;
  list.ReadImages({data + 1, size - 1}, data[0]);
  size_t taken = 0;
  for (int t = 0; t < list.Count(); ++t) {
    CLocalDataTable* table = list.At(t);
    for (int r = 0; r < table->RowCount(); ++r) {
      taken += table->RowBlock(r).size();
      table->LoadRow(r, 0);
    }
    std::vector<uint8_t> frame;
    table->WriteFrame(&frame);
  }
  if (taken > size) __builtin_trap();
  return 0;
}
