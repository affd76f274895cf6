// Fuzz target of the tag-markup tokenizer and parser: any text, however malformed, ends in a
// finite item list without reading outside the text, and the flat list holds the same items.
#include "common/tag_markup.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/bstr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is UTF-16 text (two bytes a character), terminated here.
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  const char16_t* c_text = text.c_str();

  CTagItemArray items;
  ParseTagMarkup(items, c_text);
  for (int i = 0; i < items.GetCount(); ++i) {
    const CTagItem* item = items[i];
    if (item->kind < CTagItem::kOpenTag || item->kind > CTagItem::kCloseTag) __builtin_trap();
  }
  // The flat list holds the same items, absent names and values included.
  CTagMarkupList flat;
  ParseTagMarkup(flat, c_text);
  if (flat.size() != static_cast<size_t>(items.GetCount())) __builtin_trap();
  auto same = [](BSTR b, bool has, std::u16string_view v) {
    return b ? has && plat::BstrView(b) == v : !has;
  };
  for (int i = 0; i < items.GetCount(); ++i) {
    const CTagItem* item = items[i];
    const CTagMarkupList::Item& f = flat[static_cast<size_t>(i)];
    if (f.kind != item->kind || !same(item->name, f.has_name, flat.Name(f)) ||
        !same(item->value, f.has_value, flat.Value(f))) {
      __builtin_trap();
    }
  }

  LPCWSTR position = c_text;
  BSTR token = nullptr;
  size_t tokens = 0;
  while (NextMarkupToken(&position, &token)) {
    // Every token moves on, so there are never more tokens than characters.
    if (++tokens > text.size() || position < c_text || position > c_text + text.size())
      __builtin_trap();
  }
  SysFreeString(token);
  return 0;
}
