// Fuzz target of the tree's MenuData: the bytes as a MenuData text (bytes above 0x7F stand for
// characters beyond ASCII) are parsed into entries and built into menus. The nesting stays
// within its bound and every menu made is destroyed again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "listctl/tree/tree_menu.h"

namespace {

int Depth(HMENU menu) {
  int deepest = 0;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) deepest = std::max(deepest, Depth(sub));
  }
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i)
    text.push_back(data[i] < 0x80 ? data[i] : static_cast<char16_t>(0xAC00 + data[i]));
  const size_t live = plat::win::LiveMenuCount();
  HMENU menu = BuildTreeMenu(ParseTreeMenuData(text));
  if (menu) {
    if (Depth(menu) > kTreeMenuMaxDepth) std::abort();
    DestroyMenu(menu);
  }
  if (plat::win::LiveMenuCount() != live) std::abort();
  return 0;
}
