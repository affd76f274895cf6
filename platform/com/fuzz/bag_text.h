// Fuzz input read as a page's PARAMs: UTF-16 text of "name=value" lines, written into a
// property bag as the page host writes them (values as text). Shared by the targets that load
// controls from their PARAMs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/property_bag.h"

namespace fuzz {

// The bag and the names written into it, in their order.
inline plat::CComPtr<plat::PropertyBag> BagFromBytes(const uint8_t* data, size_t size,
                                                     std::vector<std::u16string>* names = nullptr) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  auto bag = plat::MakeComObject<plat::PropertyBag>();
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view line(text.data() + pos, end - pos);
    size_t eq = line.find(u'=');
    std::u16string name(line.substr(0, eq));
    plat::CComVariant value(std::u16string(eq == line.npos ? u"" : line.substr(eq + 1)));
    if (bag->Write(name.c_str(), &value) == S_OK && names) names->push_back(name);
    pos = end + 1;
  }
  return bag;
}

}  // namespace fuzz
