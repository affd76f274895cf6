// Fuzz target: an attribute expression from the page, compiled and evaluated for every row
// of a small dataset in memory, with and without the folding mode; bound to the dataset it
// must give what the unbound walk gives, value and type.
#include "grid/expr/grid_expr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "grid/expr/fuzz/mem_dataset.h"
#include "testing/same_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Texts of up to 16 KB as UTF-16 code units, two bytes each.
  if (size > 32768) return 0;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));
  static plat::CComPtr<gridfuzz::MemDataSet> ds = gridfuzz::MemDataSet::Sample();
  CGridExpr expr(text);
  plat::CComVariant out;
  CGridExpr bound(text);
  bound.Bind(ds.get());
  plat::CComVariant bound_out;
  for (LONG row = -1; row <= 7; ++row) {
    expr.Evaluate(ds.get(), nullptr, row, 0, 0, &out, 1);
    expr.Evaluate(ds.get(), nullptr, row, 0, 0, &out, 0);
    bound.Evaluate(ds.get(), nullptr, row, 0, 0, &bound_out, 0);
    if (!testkit::SameValue(out, bound_out)) std::abort();
  }
  return 0;
}
