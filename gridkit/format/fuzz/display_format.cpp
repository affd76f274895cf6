// Fuzz target: the display-format picture machine under both grids' rules. Input: UTF-16
// code units split at the first U+0000 into a value text and a picture.
#include "gridkit/format/display_format.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));
  const size_t split = text.find(u'\0');
  const std::u16string_view all(text);
  const std::u16string_view value = all.substr(0, split);
  const std::u16string_view picture =
      split == std::u16string_view::npos ? std::u16string_view() : all.substr(split + 1);
  gridkit::ApplyDisplayFormat(value, picture, {});
  gridkit::ApplyDisplayFormat(value, picture,
                              {.drop_trailing_escape = true, .sign_anywhere = true});
  return 0;
}
