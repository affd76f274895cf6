// Fuzz target: the cell formatters over texts from pages. Input: UTF-16 code units split at
// U+0000 into a value text, a display mask, a display-format pattern, a date pattern, a date
// order and a SuppressLineExpr text; the first eight bytes also drive a number through
// every decimals code path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "grid/expr/display_format.h"
#include "grid/format/cell_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));
  std::vector<std::u16string> parts(6);
  size_t part = 0;
  for (char16_t c : text) {
    if (c == 0 && part + 1 < parts.size()) {
      ++part;
    } else {
      parts[part] += c;
    }
  }
  ApplyDisplayMask(parts[0], parts[1], true);
  ApplyDisplayMask(parts[0], parts[1], false);
  FormatDisplayText(parts[2], parts[0]);
  const std::u16string shown = ReorderDateText(parts[0], parts[3], parts[4], false);
  ReorderDateText(parts[0], parts[3], parts[4], true);
  NormalizeDateText(shown, parts[3], parts[4]);
  ParseSuppressLines(parts[5]);
  if (size >= 16) {
    double value;
    int32_t code, mode;
    std::memcpy(&value, data, sizeof value);
    std::memcpy(&code, data + 8, sizeof code);
    std::memcpy(&mode, data + 12, sizeof mode);
    FormatDouble(value, code, mode, NumberSeparators{});
    FormatDouble(value, code % 400, mode % 300, NumberSeparators{u',', 0});
    int64_t whole;
    std::memcpy(&whole, data, sizeof whole);
    FormatInt64(whole, code, NumberSeparators{});
  }
  return 0;
}
