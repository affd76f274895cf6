// Feeds arbitrary texts to the colour-text readers (every mode) and to the GUID readers, as
// pages and property bags hand them over: no text may make them read past its end, and a
// GUID that was read writes back to a text that reads to the same GUID.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/colour.h"
#include "platform/com/class_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  // Narrow bytes as characters too, so that short ASCII texts are reached quickly.
  std::u16string narrow(data, data + size);
  for (const std::u16string* t : {&text, &narrow}) {
    ParseColor(t->c_str(), FALSE);
    ParseColor(t->c_str(), TRUE);
    for (int mode = 0; mode < 4; ++mode) ParseColorStrict(t->c_str(), mode);
    GUID guid{};
    if (plat::GuidFromText(*t, &guid)) {
      GUID again{};
      if (!plat::GuidFromText(plat::GuidToText(guid), &again) ||
          std::memcmp(&guid, &again, sizeof guid) != 0)
        __builtin_trap();
    }
    CLSID clsid{};
    CLSIDFromString(t->c_str(), &clsid);
  }
  return 0;
}
