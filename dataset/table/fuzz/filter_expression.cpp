// Compiles arbitrary text as a filter expression and evaluates it against a row whose columns
// answer in turn a text, a number or a failure: no input may crash, hang or read outside.
#include "dataset/table/filter_expression.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class RotatingSource : public IFilterSource {
 public:
  int FetchFilterValue(int, FilterToken* column, FilterValue* value) override {
    switch (n_++ % 4) {
      case 0:
        *value = {true, true, column->text, 0.0};
        return 0;
      case 1:
        *value = {false, false, {}, static_cast<double>(column->text.size()) - 2.5};
        return 0;
      case 2:
        *value = {true, true, {}, 0.0};
        return 0;
      default:
        return -1;
    }
  }

 private:
  unsigned n_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  CFilterExpression f;
  f.Compile(text);
  RotatingSource source;
  for (int row = 0; row < 4; ++row) {
    double r = 0;
    f.Evaluate(&source, row, &r);
  }
  return 0;
}
