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

// The lengths a place is made of, by their names.
enum Side { kWidth, kHeight, kLeft, kTop, kSides };
constexpr std::u16string_view kSideNames[kSides] = {u"width", u"height", u"left", u"top"};
using Lengths = std::optional<LONG>[kSides];

// For each side, the last declaration of its name in a style text ("a: 1; b: 2") that is a
// length in pixels; the text is read once for all four.
void StyleLengths(std::u16string_view style, Lengths& found) {
  while (!style.empty()) {
    size_t end = style.find(u';');
    std::u16string_view declaration = style.substr(0, end);
    style.remove_prefix(end == std::u16string_view::npos ? style.size() : end + 1);
    size_t colon = declaration.find(u':');
    if (colon == std::u16string_view::npos) continue;
    const std::u16string_view name = Trim(declaration.substr(0, colon));
    for (int side = 0; side < kSides; ++side) {
      if (!support::EqualNoCaseAscii(name, kSideNames[side])) continue;
      if (auto value = PixelLength(declaration.substr(colon + 1))) found[side] = value;
      break;
    }
  }
}

// The side's length from the style, else from the attribute of its name.
std::optional<LONG> Length(const Element& element, const Lengths& style, Side side) {
  if (style[side]) return style[side];
  if (!element.HasAttribute(kSideNames[side])) return std::nullopt;
  return PixelLength(element.GetAttribute(kSideNames[side]));
}

}  // namespace

std::optional<RECT> ElementPlace(const Element& element) {
  Lengths style;
  StyleLengths(element.GetAttribute(u"style"), style);
  // Most elements of a page have no width: their height is then never looked for.
  auto width = Length(element, style, kWidth);
  if (!width || *width <= 0) return std::nullopt;
  auto height = Length(element, style, kHeight);
  if (!height || *height <= 0) return std::nullopt;
  auto bound = [](LONG v) { return std::clamp<LONG>(v, -kMaxElementPlace, kMaxElementPlace); };
  const LONG left = bound(Length(element, style, kLeft).value_or(0));
  const LONG top = bound(Length(element, style, kTop).value_or(0));
  return RECT{left, top, left + bound(*width), top + bound(*height)};
}

}  // namespace plat::web
