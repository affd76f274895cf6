// Feeds arbitrary UTF-16 text to the key-combination parser and the key-map list that pages
// fill with it: a text parses to at most five known keys or is refused, and adding and
// removing it leaves the list consistent.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/host/key_map.h"
#include "runtime/host/tab_group.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  uint8_t codes[kKeyComboBytes];
  int count = 0;
  if (ParseKeyCombination(text, codes, &count) && (count < 1 || count > kKeyComboMaxKeys)) __builtin_trap();
  CKeyMapList maps;
  int added = maps.Add(text, 0, nullptr);
  if (maps.Remove(text) != added) __builtin_trap();
  CTabGroupStore tabs;
  tabs.DefineTabKey(text, 1);
  tabs.AddGroup(text.c_str(), 1);
  tabs.InsertMember(text.c_str(), reinterpret_cast<HWND>(1), static_cast<int>(size));
  tabs.Step(1);
  return 0;
}
