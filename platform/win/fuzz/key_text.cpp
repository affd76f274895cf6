// Fuzz target: any text read as typed keys gives keys within the bound, or one error with a
// position inside the text.
#include "platform/win/key_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string_view text(reinterpret_cast<const char16_t*>(data), size / 2);
  std::vector<plat::win::TypedKey> keys;
  plat::win::KeyTextError error;
  if (plat::win::ParseKeyText(text, &keys, &error)) {
    if (keys.size() > plat::win::kMaxKeyTextKeys || keys.size() > text.size()) std::abort();
  } else if (!keys.empty() || error.text.empty() || error.position < 1 ||
             error.position > text.size()) {
    std::abort();
  }
  return 0;
}
