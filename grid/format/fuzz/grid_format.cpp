// Fuzz target: a Format text from the page parsed against a dataset with crosstab keys and
// without, each parse from the items kept of it checked field by field against a fresh parse,
// then ColumnProp writes and reads from script. Input: UTF-16 code units; the Format runs
// up to the first U+0000, then each line "colid<TAB>key<TAB>value" is one write and read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/expr/fuzz/mem_dataset.h"
#include "grid/format/column_prop.h"
#include "grid/format/format_parser.h"
#include "grid/format/fuzz/model_difference.h"

namespace {

std::u16string Field(std::u16string_view line, size_t n) {
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t tab = line.find(u'\t', start);
    if (tab == std::u16string_view::npos) return {};
    start = tab + 1;
  }
  return std::u16string(line.substr(start, line.find(u'\t', start) - start));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));
  static plat::CComPtr<gridfuzz::MemDataSet> ds = gridfuzz::MemDataSet::Sample();
  const size_t split = text.find(u'\0');
  const std::u16string_view format = std::u16string_view(text).substr(0, split);
  // The text parsed three times into one model, with crosstab keys, without and with again:
  // the first parse reads the text (or the items kept of the last input's, when it is the
  // same), the others start from the items kept. Each must build what a fresh parse builds.
  CColumnModel model, fresh;
  IDataSetU* const keys = ds.get();
  for (IDataSetU* dataset : {keys, static_cast<IDataSetU*>(nullptr), keys}) {
    ParseColumnFormat(format, dataset, &model);
    ParseColumnFormatAnew(format, dataset, &fresh);
    if (!gridformat_check::ModelDifference(model, fresh).empty()) __builtin_trap();
  }
  if (split == std::u16string::npos) return 0;
  std::u16string_view rest = std::u16string_view(text).substr(split + 1);
  while (!rest.empty()) {
    const size_t end = rest.find(u'\n');
    const std::u16string_view line = rest.substr(0, end);
    const std::u16string colid = Field(line, 0), key = Field(line, 1), value = Field(line, 2);
    const PropTarget target = FindPropTarget(&model, colid);
    if (target) {
      PutColumnProp(&model, target, key, value.empty() ? nullptr : &value);
      GetColumnProp(model, target, key, true);
    }
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
