// Fuzz target: the Background text of the report control (key=value parts between commas)
// over arbitrary text (the bytes as UTF-16 code units), read twice so that the second text
// starts from the first one's settings. The font height never comes out negative.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "report/engine/rep_background.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2)
    text[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  CRepBackground bg;
  const size_t half = text.size() / 2;
  bg.Parse(std::u16string_view(text).substr(0, half));
  bg.Parse(std::u16string_view(text).substr(half));
  if (bg.height < 0 || bg.position < 0 || bg.position > 8 || bg.kind < 0 || bg.kind > 2) abort();
  return 0;
}
