// The Format language of the radio group and the cells of its item grid.
#include "inputctl/radio/radio_items.h"

#include "common/split.h"
#include "common/str_array.h"

namespace {

// The split of the Format: a carriage return is the escape character, quotes are honoured
// and stripped, delimiters are dropped and escape characters kept.
constexpr WCHAR kFormatEscape = 0x000D;

std::u16string_view Entry(const CStrArray& parts, int i) {
  LPCWSTR text = parts.GetAt(i);
  return text ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace

std::vector<CRadioItem> ParseRadioFormat(std::u16string_view format) {
  std::vector<CRadioItem> items;
  const std::u16string text(format);
  CStrArray parts;
  SplitStringExW(text.c_str(), parts, u",", kFormatEscape, true, true, true, true);
  for (int i = 0; i < parts.GetCount(); ++i) {
    const std::u16string item(Entry(parts, i));
    CStrArray fields;
    const int count =
        SplitStringExW(item.c_str(), fields, u"^", kFormatEscape, true, true, true, true);
    if (count != 2 && count != 3) continue;
    CRadioItem out;
    out.code = Entry(fields, 0);
    out.text = Entry(fields, 1);
    out.disabled = count == 3 && SameRadioText(Entry(fields, 2), u"disabled");
    items.push_back(std::move(out));
  }
  return items;
}

bool SameRadioText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
    char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

RECT CRadioLayout::CellRect(int i, LONG w, bool packed) {
  int rows = item_count_ / columns_;
  if (rows < 1) {
    rows = 1;
  } else if (item_count_ % columns_ != 0) {
    ++rows;
  }
  if (i == 0) running_x_ = 0;
  const int col = i % columns_;
  const int row = i / columns_;
  RECT cell;
  if (packed) {
    if (col == 0) running_x_ = 0;
    cell.left = rect_.left + running_x_;
    cell.right = cell.left + w;
  } else {
    const LONG width = (rect_.right - rect_.left) / columns_;
    cell.left = rect_.left + col * width;
    cell.right = rect_.left + (col + 1) * width;
  }
  const LONG height = (rect_.bottom - rect_.top) / rows;
  cell.top = rect_.top + row * height;
  cell.bottom = rect_.top + (row + 1) * height;
  running_x_ += w;
  return cell;
}
