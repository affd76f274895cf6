// Feeds arbitrary text to the reading of an element's place, which reads a page's style and
// size attributes: the answer is none or a place inside the bound. The input is split in two:
// the style, then the text every size attribute gets.
#include "platform/web/element_place.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  const size_t half = text.size() / 2;
  plat::web::Element element(u"OBJECT");
  element.SetAttribute(u"style", std::u16string_view(text).substr(0, half));
  for (const char16_t* name : {u"left", u"top", u"width", u"height"})
    element.SetAttribute(name, std::u16string_view(text).substr(half));
  auto place = plat::web::ElementPlace(element);
  if (place) {
    constexpr LONG kMax = plat::web::kMaxElementPlace;
    bool bounded = place->left >= -kMax && place->top >= -kMax && place->right <= 2 * kMax &&
                   place->bottom <= 2 * kMax && place->right > place->left &&
                   place->bottom > place->top && place->right - place->left <= kMax &&
                   place->bottom - place->top <= kMax;
    if (!bounded) std::abort();
  }
  return 0;
}
