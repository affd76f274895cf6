// An element's place from its style and attributes, as a table of cases.
#include "platform/web/element_place.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/utf8.h"

namespace {

struct Case {
  std::u16string_view style;
  std::u16string_view width, height, left, top;  // attributes; empty: not given
  bool placed;
  RECT place;
};

constexpr LONG kMax = plat::web::kMaxElementPlace;

constexpr Case kCases[] = {
    // The style in pixels, with and without "px", names without case, spaces anywhere.
    {u"left: 20px; top: 20px; width: 200px; height: 24px", {}, {}, {}, {}, true, {20, 20, 220, 44}},
    {u"LEFT:5;Top : 6 ; WIDTH:7PX;height:8", {}, {}, {}, {}, true, {5, 6, 12, 14}},
    // The style wins over the attributes; the attributes fill what the style lacks.
    {u"width: 30px", u"100", u"40", u"1", u"2", true, {1, 2, 31, 42}},
    {{}, u"120px", u"60", {}, {}, true, {0, 0, 120, 60}},
    // A later declaration wins; a style value that is not pixels leaves the attribute.
    {u"width: 10px; width: 20px; height: 5px", {}, {}, {}, {}, true, {0, 0, 20, 5}},
    {u"width: 50%; height: 9px", u"70", {}, {}, {}, true, {0, 0, 70, 9}},
    // Each side keeps its own last declaration in pixels, in any order.
    {u"top: 1px; width: 9px; left: x; top: 2; height: 3; width: 50%; LEFT : 4px",
     {},
     {},
     u"7",
     u"8",
     true,
     {4, 2, 13, 5}},
    {u"width: 12.7px; height: 3.2", {}, {}, {}, {}, true, {0, 0, 12, 3}},
    // No size in pixels: no place, so the page host lets the control fill the window.
    {{}, u"100%", u"100%", {}, {}, false, {}},
    {{}, {}, {}, u"10", u"10", false, {}},
    {u"width: auto; height: 10px", {}, {}, {}, {}, false, {}},
    {u"width: 10em; height: 10px", {}, {}, {}, {}, false, {}},
    {{}, u"0", u"10", {}, {}, false, {}},
    {{}, u"-5", u"10", {}, {}, false, {}},
    {{}, u"abc", u"10", {}, {}, false, {}},
    {u"width", u"10", u"10", {}, {}, true, {0, 0, 10, 10}},
    // Negative places are kept; huge ones are cut to the bound.
    {u"left: -15px; top: -4px; width: 10px; height: 10px", {}, {}, {}, {}, true, {-15, -4, -5, 6}},
    {u"left: 99999999999999px; width: 99999999999999px; height: 1px",
     {},
     {},
     {},
     {},
     true,
     {kMax, 0, 2 * kMax, 1}},
    {u"left: -99999999999999px; top: 0; width: 1px; height: 1px",
     {},
     {},
     {},
     {},
     true,
     {-kMax, 0, -kMax + 1, 1}},
};

TEST(ElementPlaceTest, StyleOverAttributesInPixelsBounded) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.style) + " / " + plat::utf8::FromUtf16(c.width));
    plat::web::Element element(u"OBJECT");
    if (!c.style.empty()) element.SetAttribute(u"style", c.style);
    const std::pair<const char16_t*, std::u16string_view> attributes[] = {
        {u"width", c.width}, {u"height", c.height}, {u"left", c.left}, {u"top", c.top}};
    for (const auto& [name, value] : attributes) {
      if (!value.empty()) element.SetAttribute(name, value);
    }
    auto place = plat::web::ElementPlace(element);
    ASSERT_EQ(place.has_value(), c.placed);
    if (place) {
      EXPECT_EQ(*place, c.place);
    }
  }
}

}  // namespace
