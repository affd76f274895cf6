// Fuzz target of the combo's item texts: the first byte picks the style and the sort, the
// rest is split at 0x1F into CBDataColumns, ListExprFormat, EditExprFormat, SearchColumn,
// SortColumn, HeaderColumnName, CBData and AddData texts (one per further part). Every
// shown item must have as many fields as there are names; a sorted list must be the list a
// stable sort by the A-Z folded sort texts makes of it, each item with its own entry text.
#include "listctl/combo/combo_items.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const LONG styles[] = {kComboMultiEdit, kComboMultiList, kComboSingleEdit, kComboSingleList};
  ComboItemSettings s;
  s.style = styles[data[0] & 3];
  s.sort = (data[0] & 4) != 0;
  std::vector<std::u16string> parts(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0x1F) {
      parts.emplace_back();
    } else {
      // Bytes above 0x7F stand for characters beyond ASCII.
      parts.back().push_back(data[i] < 0x80 ? data[i] : static_cast<char16_t>(0xAC00 + data[i]));
    }
  }
  parts.resize(std::max<size_t>(parts.size(), 7));
  s.cb_data_columns = parts[0];
  s.list_expr_format = parts[1];
  s.edit_expr_format = parts[2];
  s.search_column = parts[3];
  s.sort_column = parts[4];
  s.header_column_name = parts[5];
  CComboItems items;
  items.SetSearchColumn(s.search_column);
  items.SetHeaderCaptions(s.header_column_name);
  items.ParseItemText(s, parts[6]);
  for (size_t i = 7; i < parts.size(); ++i) {
    if (CComboItem* item = items.MakeAddedItem(s, parts[i])) items.ShowItem(item, -1);
  }
  if (s.sort) {
    // The plain form of the sort: a stable sort of the list as it stands by the A-Z folded
    // sort texts. The sort's keys, runs and passes must give the same list, each item with
    // its own entry text.
    auto fold = [](char16_t c) {
      return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    };
    std::vector<CComboItem*> expected = items.DisplayList();
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const CComboItem* x, const CComboItem* y) {
                       const std::u16string_view a = x->sort_text, b = y->sort_text;
                       return std::lexicographical_compare(
                           a.begin(), a.end(), b.begin(), b.end(),
                           [&](char16_t p, char16_t q) { return fold(p) < fold(q); });
                     });
    items.SortDisplay();
    if (items.DisplayList() != expected) std::abort();
    const std::vector<const char16_t*>& entries = items.SortedEntryTexts();
    if (entries.size() != expected.size()) std::abort();
    for (size_t i = 0; i < expected.size(); ++i) {
      if (entries[i] != items.EntryText(*expected[i]).c_str()) std::abort();
    }
  }
  for (const CComboItem* item : items.DisplayList()) {
    if (item->values.size() != items.Names().size()) std::abort();
    if (item->list_text.size() > kComboMaxFormattedText ||
        item->edit_text.size() > kComboMaxFormattedText)
      std::abort();
  }
  if (items.SearchColumnList().size() > static_cast<size_t>(kComboMaxSearchColumns)) std::abort();
  return 0;
}
