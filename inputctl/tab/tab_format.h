// The tab strip's Format text: groups "<T>divid=… title=…</T>" read with the controls' tag
// markup into one TabInfo per closed group, in text order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/types.h"

// One tab: the id of the page DIV it shows (may be empty), its title, and its rectangle from
// the last painting (for hit testing).
struct TabInfo {
  std::u16string m_strDivID;
  std::u16string m_strTitle;
  RECT m_rcTab{};
};

// The tabs of a Format text. Each "</T>" that closes a "<T>" (tag names folded A to Z)
// appends a tab with the last DIVID and TITLE seen since the previous tab; attributes inside
// the opening tag and other tags are ignored.
std::vector<TabInfo> ParseTabFormat(std::u16string_view format);
