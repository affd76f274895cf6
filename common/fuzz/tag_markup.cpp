// Fuzz target of the tag-markup tokenizer and parser: any text, however malformed, ends in a
// finite item list without reading outside the text.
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
