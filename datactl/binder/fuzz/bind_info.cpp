// Fuzz target: the BindInfo reader over arbitrary text (the bytes as UTF-16 code units).
#include "datactl/binder/bind_info.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2)
    text[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  BindEntries entries;
  ParseBindInfo(text, &entries);
  return 0;
}
