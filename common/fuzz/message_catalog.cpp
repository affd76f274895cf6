// Reads arbitrary bytes as a message catalogue file (ids, tabs, escapes, comments, bad UTF-8)
// and looks up a few ids.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/message_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  MessageCatalog catalog =
      MessageCatalog::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  for (UINT id : {0u, 1u, 50001u, 4294967295u})
    if (const std::u16string* text = catalog.Find(id); text && text->size() > size)
      __builtin_trap();  // escapes only shorten the text
  return 0;
}
