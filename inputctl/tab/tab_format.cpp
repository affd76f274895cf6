// The tab strip's Format reader over the shared tag-markup tokenizer.
#include "inputctl/tab/tab_format.h"

#include "common/tag_markup.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

namespace {

bool SameName(BSTR name, std::u16string_view wanted) {
  return support::EqualNoCaseAscii(plat::BstrView(name), wanted);
}

}  // namespace

std::vector<TabInfo> ParseTabFormat(std::u16string_view format) {
  std::u16string text(format);  // the tokenizer reads up to a NUL
  CTagItemArray items;
  ParseTagMarkup(items, text.c_str());
  std::vector<TabInfo> tabs;
  std::u16string div_id, title;
  bool open = false;
  for (int i = 0; i < items.GetCount(); ++i) {
    const CTagItem* item = items[i];
    if (!item) continue;
    switch (item->kind) {
      case CTagItem::kOpenTag:
        if (SameName(item->name, u"T")) open = true;
        break;
      case CTagItem::kCloseTag:
        if (SameName(item->name, u"T") && open) {
          tabs.push_back({div_id, title, {}});
          div_id.clear();
          title.clear();
          open = false;
        }
        break;
      case CTagItem::kAttribute:
        if (SameName(item->name, u"DIVID")) div_id = plat::BstrView(item->value);
        if (SameName(item->name, u"TITLE")) title = plat::BstrView(item->value);
        break;
      default:
        break;
    }
  }
  return tabs;
}
