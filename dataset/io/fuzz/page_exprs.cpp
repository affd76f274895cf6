// Feeds arbitrary page-supplied expressions to their readers: the subtotal level list
// (SubsumExpr, then the subtotal rows it asks for on a small table) and the pivot's group
// expression (GroupExpr). The first byte chooses the reader and the placement of the rows;
// the rest is UTF-16 text, two bytes a character.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/io/pivot_load.h"
#include "dataset/io/subtotal_rows.h"

using plat::CComBSTR;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  const uint8_t selector = data[0];
  std::u16string text((size - 1) / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
  if (selector & 1) {
    CGroupExpr expr;
    bool unusable = ParseGroupExpr(text, &expr);
    if (!unusable && expr.keys.empty()) __builtin_trap();
    for (const auto& key : expr.keys)
      if (key.id.empty() || key.id.size() > text.size()) __builtin_trap();
    return 0;
  }
  CDataTable table;
  table.AddColumn(CComBSTR(u"DEPT"), CDataTable::kTypeString, 0, 10, 0);
  table.AddColumn(CComBSTR(u"UNIT"), CDataTable::kTypeString, 0, 10, 0);
  table.AddColumn(CComBSTR(u"AMT"), CDataTable::kTypeInt, 0, 10, 0);
  table.AddColumn(CComBSTR(u"PRICE"), CDataTable::kTypeDecimal, 0, 10, 1);
  table.AddConstColumn(CComBSTR(u"C"), u"c");
  for (const char16_t* line : {u"A,X,1,1.5", u"A,Y,2,2.5", u"B,X,3,0.5", u"B,X,4,1.0"})
    table.AppendRow(line, CDataTable::kRowNormal, 0);
  std::vector<CSubsumItem> items = ParseSubsumExpr(text, table);
  for (const auto& item : items)
    if (item.column >= table.CountColumn() || item.level > 9999)
      __builtin_trap();
  // Long lists group the four rows as often as they like; the work stays small.
  if (items.size() <= 64) {
    const CSubtotalLabels labels{u"Sub", u"Tot"};
    int added = BuildSubtotalRows(table, items, selector & 2, labels);
    if (added < 0) __builtin_trap();
  }
  return 0;
}
