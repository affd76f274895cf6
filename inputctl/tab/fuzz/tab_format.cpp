// Feeds arbitrary Format texts to the tab strip's reader, as a page's PARAM or script hands
// them over: no text may make it read past its end or fail.
#include "inputctl/tab/tab_format.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  // Narrow bytes as characters too, so that short markup is reached quickly.
  std::u16string narrow(data, data + size);
  for (const std::u16string* t : {&text, &narrow}) {
    std::vector<TabInfo> tabs = ParseTabFormat(*t);
    if (tabs.size() > t->size()) __builtin_trap();  // a tab needs at least "</T>"
  }
  return 0;
}
