// Feeds arbitrary page-supplied call texts ("name(arg, 'arg', ...)") to the session frame's
// splitter: the name and at most the asked number of arguments, each at most 511
// characters. The first byte chooses the maximum; the rest is UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/frames/session_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 16384) return 0;
  const int maximum = data[0] % 20;
  std::u16string text((size - 1) / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
  std::u16string name;
  std::vector<plat::CComVariant> arguments;
  int count = CSessionFrame::ParseCallText(text, &name, &arguments, maximum);
  if (count > maximum || (count >= 0 && static_cast<size_t>(count) != arguments.size()))
    __builtin_trap();
  for (const auto& a : arguments)
    if (a.vt == VT_BSTR && plat::BstrView(a.bstrVal).size() > 511) __builtin_trap();
  return 0;
}
