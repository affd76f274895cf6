// Fuzz target: a Format text from the page parsed against a dataset with crosstab keys,
// parsed again (from the items kept of it, and anew) to the same columns, then ColumnProp
// writes and reads from script. Input: UTF-16 code units; the Format runs
// up to the first U+0000, then each line "colid<TAB>key<TAB>value" is one write and read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "grid/expr/fuzz/mem_dataset.h"
#include "grid/format/column_prop.h"
#include "grid/format/format_parser.h"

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
  CColumnModel model;
  ParseColumnFormat(format, ds.get(), &model);
  ParseColumnFormat(format, nullptr, &model);
  {
    // The text parsed again from the items kept of it, and parsed anew after another text,
    // gives the same columns and header cells.
    CColumnModel again, other, anew;
    ParseColumnFormat(format, ds.get(), &again);
    ParseColumnFormat(u"<C>id=other</C>", nullptr, &other);
    ParseColumnFormat(format, ds.get(), &anew);
    if (again.m_columns.size() != anew.m_columns.size() ||
        again.m_gCells.size() != anew.m_gCells.size() ||
        again.m_xCells.size() != anew.m_xCells.size() ||
        again.m_fixedColCount != anew.m_fixedColCount)
      __builtin_trap();
    for (size_t i = 0; i < again.m_columns.size(); ++i) {
      const CGridColumn& a = again.m_columns[i];
      const CGridColumn& b = anew.m_columns[i];
      if (a.m_id != b.m_id || a.m_title != b.m_title || a.m_valueSource != b.m_valueSource ||
          a.m_width != b.m_width || a.m_align != b.m_align || a.m_gCell != b.m_gCell ||
          a.m_xCell != b.m_xCell)
        __builtin_trap();
    }
    for (size_t i = 0; i < again.m_gCells.size(); ++i) {
      if (again.m_gCells[i].m_text != anew.m_gCells[i].m_text ||
          again.m_gCells[i].m_align != anew.m_gCells[i].m_align)
        __builtin_trap();
    }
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
