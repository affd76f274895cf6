// Feeds arbitrary text to the splitters and to the bracket and quote scanners, which read
// page and server text. The first byte chooses the flags and the escape character.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/split.h"
#include "common/wide_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  ++data;
  --size;
  const char escapes[] = {0, ' ', '\\', '\r'};
  const char escape = escapes[(flags >> 4) & 3];

  std::u16string wide(size / 2, u'\0');
  std::memcpy(wide.data(), data, wide.size() * 2);
  wide = wide.c_str();  // up to the first NUL, as callers pass it
  std::string narrow(reinterpret_cast<const char*>(data), size);
  narrow = narrow.c_str();

  CStrArray a;
  SplitStringExW(wide.c_str(), a, u",;\n", static_cast<WCHAR>(escape), flags & 1, flags & 2,
                 flags & 4, flags & 8);
  SplitStringW(wide.c_str(), a, u",\n", static_cast<WCHAR>(escape), flags & 1, flags & 2,
               flags & 4);
  CStrArray n;
  SplitStringA(narrow.c_str(), n, ",\n", escape, flags & 1, flags & 2, flags & 4, flags & 8);

  for (int i = 0; i < static_cast<int>(wide.size()); ++i) FindMatchingBracketW(wide.c_str(), i);
  std::u16string copy = wide;
  TrimOrUnquoteW(copy.data(), flags & 64);
  LeadingNumberW(wide.c_str());
  for (const char* p = narrow.c_str(); *p; p = NextLineA(p)) {
  }
  return 0;
}
