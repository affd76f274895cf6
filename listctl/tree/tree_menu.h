// The tree's context menu from its MenuData text: entries "text^level^code^enabled" separated
// by ",", quoted fields honoured, parsed into entries and built into nested popup menus.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/win/menu.h"

struct TreeMenuEntry {
  std::u16string text;
  LONG code = 0;
  LONG level = 0;
  bool enabled = true;
};

// Submenus nest at most this deep; deeper entries join the deepest menu (a MenuData text of
// ever deeper levels would otherwise nest without bound).
constexpr int kTreeMenuMaxDepth = 32;

// The entries of a MenuData text, in order; entries with fewer than two fields are skipped.
std::vector<TreeMenuEntry> ParseTreeMenuData(std::u16string_view data);

// The popup menu of the entries at the first entry's level (up to the first shallower one),
// deeper runs as submenus of the item before them; the caller destroys it. Null for no
// entries.
HMENU BuildTreeMenu(const std::vector<TreeMenuEntry>& entries);
