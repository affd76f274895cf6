// Fuzz target: field expressions compiled and evaluated over a small dataset with group rows
// and a master dataset, at every row and without one, by the flat program and by the tree walk
// (which must agree), and the text applied as a display mask. The input's first byte chooses
// where the expression text ends and the mask begins; the rest is UTF-16 code units.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "report/engine/fuzz/both_roads.h"
#include "report/engine/rep_expr.h"

namespace {

plat::CComPtr<CLuDataSetU> MakeDataSet(bool groups) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  auto& t = ds->Table();
  const std::tuple<const char16_t*, int32_t, int32_t> columns[] = {
      {u"dept", CDataTable::kTypeString, 0},
      {u"qty", CDataTable::kTypeInt, 0},
      {u"amount", CDataTable::kTypeDecimal, 2},
      {u"amt_1", CDataTable::kTypeInt, 0},
      {u"amt_2", CDataTable::kTypeInt, 0},
      {u"big", CDataTable::kTypeBigInt, 0}};
  for (auto [name, type, dec] : columns)
    t.AddColumn(plat::CComBSTR(name), type, CDataTable::kKindNormal, 12, dec);
  const char16_t* rows[] = {u"A,1,10.5,1,2,4294967296", u"A,2,4,3,4,-1",
                            u"B,2147483647,7.25,5,6,9223372036854775807",
                            u"B,4,-1e300,7,8,-9223372036854775808"};
  int level = 0;
  for (const char16_t* row : rows) {
    t.AppendRow(row, CDataTable::kRowNormal, 0);
    if (groups && ++level % 2 == 0) t.AppendRow(u"S,3,,,,", CDataTable::kRowNormal, 99);
  }
  return ds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::CComPtr<CLuDataSetU> detail = MakeDataSet(true);
  static plat::CComPtr<CLuDataSetU> master = MakeDataSet(false);
  if (size < 1) return 0;
  std::u16string text((size - 1) / 2, u'\0');
  for (size_t i = 1; i + 1 < size; i += 2)
    text[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  const size_t split = text.empty() ? 0 : data[0] % (text.size() + 1);
  const std::u16string expr_text = text.substr(0, split);
  CRepExpr expr(expr_text);
  CRepVariant out;
  LONG rows = 0;
  detail->get_CountRow(&rows);
  for (LONG row = -1; row < rows; ++row) {
    repfuzz::EvaluateBoth(expr, detail.get(), row % 2 ? master.get() : nullptr, row, &out);
  }
  CRepExpr::FormatMask(expr_text, text.substr(split));
  return 0;
}
