// Reading an element's place from its style and attributes.
#include "platform/web/element_place.h"

#include <algorithm>
#include <string_view>

#include "support/ascii.h"

namespace plat::web {
namespace {

constexpr std::u16string_view kSpace = u" \t\r\n\f";

std::u16string_view Trim(std::u16string_view text) {
  size_t first = text.find_first_not_of(kSpace);
  if (first == std::u16string_view::npos) return {};
  size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// A length in pixels: optional sign, digits with an optional fraction (cut), an optional
// "px". Anything else (a percentage, another unit, "auto") is no length.
std::optional<LONG> PixelLength(std::u16string_view text) {
  text = Trim(text);
  if (text.size() >= 2 && support::EqualNoCaseAscii(text.substr(text.size() - 2), u"px"))
    text = Trim(text.substr(0, text.size() - 2));
  bool negative = false;
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
    negative = text[0] == u'-';
    text.remove_prefix(1);
  }
  size_t i = 0;
  LONG value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min<LONG>(value * 10 + (text[i] - u'0'), kMaxElementPlace);
  const size_t digits = i;
  if (i < text.size() && text[i] == u'.') {
    ++i;
    size_t fraction = i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ++i;
    if (i == fraction && digits == 0) return std::nullopt;
  } else if (digits == 0) {
    return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  return negative ? -value : value;
}

// The last declaration of `name` in a style text ("a: 1; b: 2"), in pixels.
std::optional<LONG> StyleLength(std::u16string_view style, std::u16string_view name) {
  std::optional<LONG> found;
  while (!style.empty()) {
    size_t end = style.find(u';');
    std::u16string_view declaration = style.substr(0, end);
    style.remove_prefix(end == std::u16string_view::npos ? style.size() : end + 1);
    size_t colon = declaration.find(u':');
    if (colon == std::u16string_view::npos) continue;
    if (!support::EqualNoCaseAscii(Trim(declaration.substr(0, colon)), name)) continue;
    if (auto value = PixelLength(declaration.substr(colon + 1))) found = value;
  }
  return found;
}

std::optional<LONG> Length(const Element& element, std::u16string_view style,
                           std::u16string_view name) {
  if (auto value = StyleLength(style, name)) return value;
  if (!element.HasAttribute(name)) return std::nullopt;
  return PixelLength(element.GetAttribute(name));
}

}  // namespace

std::optional<RECT> ElementPlace(const Element& element) {
  const std::u16string style = element.GetAttribute(u"style");
  auto width = Length(element, style, u"width");
  auto height = Length(element, style, u"height");
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  auto bound = [](LONG v) { return std::clamp<LONG>(v, -kMaxElementPlace, kMaxElementPlace); };
  const LONG left = bound(Length(element, style, u"left").value_or(0));
  const LONG top = bound(Length(element, style, u"top").value_or(0));
  return RECT{left, top, left + bound(*width), top + bound(*height)};
}

}  // namespace plat::web
