// Fuzz target: the parameter text of the dataset's "Excel.Application" command, which page
// script supplies.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/control/excel_parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
  CExcelParameters parameters;
  parameters.Parse(text);
  return 0;
}
