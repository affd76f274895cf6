// Fuzz target: compiles any text (UTF-16 code units) as an '@' expression against a small
// table context and evaluates it for two rows. Every input must end in a value or a list of
// errors.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mgrid/expr/fuzz/expression_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2)
    text[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  mgrid_fuzz::RunExpression(text);
  return 0;
}
