// MenuData: split into entries and fields with the family's quote-aware splitter (carriage
// return as escape, quotes honoured and removed, delimiters dropped), numbers read as the
// platform's atoi reads the first 19 characters, and the entries built into menus.
#include "listctl/tree/tree_menu.h"

#include <cstdint>
#include <string>

#include "common/split.h"
#include "common/str_array.h"
#include "support/ascii.h"

namespace {

constexpr WCHAR kEscape = 13;  // carriage return
// Only so many characters of a number field count.
constexpr size_t kNumberChars = 19;
// The longest item text read back when an item becomes a popup.
constexpr int kItemTextLimit = 256;

// Leading blanks, a sign, decimal digits; no number gives 0. The value wraps to 32 bits as
// the platform's conversion of a long does.
LONG ReadNumber(std::u16string_view field) {
  field = field.substr(0, kNumberChars);
  size_t i = 0;
  while (i < field.size() && (field[i] == u' ' || (field[i] >= u'\t' && field[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == u'+' || field[i] == u'-')) negative = field[i++] == u'-';
  uint64_t value = 0;
  for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i)
    value = value * 10 + static_cast<uint64_t>(field[i] - u'0');  // 18 digits at most fit
  if (negative) value = 0 - value;
  return static_cast<LONG>(static_cast<uint32_t>(value));
}

bool Disables(std::u16string_view field) {
  return support::EqualNoCaseAscii(field, u"f") || support::EqualNoCaseAscii(field, u"false") ||
         field == u"0";
}

std::u16string_view Field(const CStrArray& fields, int i) {
  LPCWSTR text = fields.GetAt(i);
  return text ? std::u16string_view(text) : std::u16string_view();
}

void Append(HMENU menu, const TreeMenuEntry& e) {
  if (support::EqualNoCaseAscii(e.text, u"SPT")) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    return;
  }
  AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(static_cast<uint32_t>(e.code)),
              e.text.c_str());
  if (!e.enabled)
    EnableMenuItem(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1),
                   MF_BYPOSITION | MF_GRAYED | MF_DISABLED);
}

// Walks the entries from *at at level: items of the level, deeper runs as submenus of the item
// before them, a shallower entry ending the menu (left at *at for the caller).
HMENU Build(const std::vector<TreeMenuEntry>& entries, size_t* at, LONG level, int depth) {
  HMENU menu = CreatePopupMenu();
  while (*at < entries.size()) {
    const TreeMenuEntry& e = entries[*at];
    if (e.level < level) break;
    if (e.level == level || depth + 1 >= kTreeMenuMaxDepth) {
      Append(menu, e);
      ++*at;
      continue;
    }
    HMENU sub = Build(entries, at, e.level, depth + 1);
    const int count = GetMenuItemCount(menu);
    if (count <= 0) {
      DestroyMenu(sub);  // nothing to hang it on: not shown
      continue;
    }
    const UINT last = static_cast<UINT>(count - 1);
    WCHAR text[kItemTextLimit] = {};
    GetMenuStringW(menu, last, text, kItemTextLimit, MF_BYPOSITION);
    HMENU old = GetSubMenu(menu, count - 1);
    ModifyMenuW(menu, last, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text);
    if (old && IsMenu(old)) DestroyMenu(old);  // a second run under the same item replaces it
  }
  return menu;
}

}  // namespace

std::vector<TreeMenuEntry> ParseTreeMenuData(std::u16string_view data) {
  std::vector<TreeMenuEntry> entries;
  std::u16string text(data);
  CStrArray items;
  SplitStringExW(text.c_str(), items, u",", kEscape, true, true, true);
  for (int i = 0; i < items.GetCount(); ++i) {
    CStrArray fields;
    std::u16string item(Field(items, i));
    SplitStringExW(item.c_str(), fields, u"^", kEscape, true, true, true);
    if (fields.GetCount() < 2) continue;
    TreeMenuEntry e;
    e.text = Field(fields, 0);
    e.level = ReadNumber(Field(fields, 1));
    if (fields.GetCount() > 2) e.code = ReadNumber(Field(fields, 2));
    if (fields.GetCount() > 3) e.enabled = !Disables(Field(fields, 3));
    entries.push_back(std::move(e));
  }
  return entries;
}

HMENU BuildTreeMenu(const std::vector<TreeMenuEntry>& entries) {
  if (entries.empty()) return nullptr;
  size_t at = 0;
  return Build(entries, &at, entries.front().level, 0);
}
