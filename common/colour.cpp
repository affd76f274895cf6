// Colour names and colour text of the controls. The name table keeps its historical
// spellings and values ("cornflower", "fuchia", the two off-by-a-bit greens and violets)
// because pages written for the controls use them.
#include "common/colour.h"

#include "common/wide_string.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"
#include "support/name_index.h"

namespace {

// Table values are written as CSS rrggbb and stored as COLORREF (bbggrr).
constexpr COLORREF Css(uint32_t rrggbb) {
  return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

constexpr ColorName kColorNames[] = {
    {u"default", 0xFFFFFF},
    {u"none", 0xFF0000},
    {u"aliceblue", Css(0xF0F8FF)},
    {u"antiquewhite", Css(0xFAEBD7)},
    {u"aqua", Css(0x00FFFF)},
    {u"aquamarine", Css(0x7FFFD4)},
    {u"azure", Css(0xF0FFFF)},
    {u"beige", Css(0xF5F5DC)},
    {u"bisque", Css(0xFFE4C4)},
    {u"black", Css(0x000000)},
    {u"blanchedalmond", Css(0xFFEBCD)},
    {u"blue", Css(0x0000FF)},
    {u"blueviolet", Css(0x8A2BE2)},
    {u"brown", Css(0xA52A2A)},
    {u"burlywood", Css(0xDEB887)},
    {u"cadetblue", Css(0x5F9EA0)},
    {u"chartreuse", Css(0x7FFF00)},
    {u"chocolate", Css(0xD2691E)},
    {u"coral", Css(0xFF7F50)},
    {u"cornflower", Css(0x6495ED)},
    {u"cornsilk", Css(0xFFF8DC)},
    {u"crimson", Css(0xDC143C)},
    {u"cyan", Css(0x00FFFF)},
    {u"darkblue", Css(0x00008B)},
    {u"darkcyan", Css(0x008B8B)},
    {u"darkgoldenrod", Css(0xB8860B)},
    {u"darkgray", Css(0xA9A9A9)},
    {u"darkgreen", Css(0x006400)},
    {u"darkkhaki", Css(0xBDB76B)},
    {u"darkmagenta", Css(0x8B008B)},
    {u"darkolivegreen", Css(0x556B2F)},
    {u"darkorange", Css(0xFF8C00)},
    {u"darkorchid", Css(0x9932CC)},
    {u"darkred", Css(0x8B0000)},
    {u"darksalmon", Css(0xE9967A)},
    {u"darkseagreen", Css(0x8FBC8B)},
    {u"darkslateblue", Css(0x483D8B)},
    {u"darkslategray", Css(0x2F4F4F)},
    {u"darkturquoise", Css(0x00CED1)},
    {u"darkviolet", Css(0x940DD3)},
    {u"deeppink", Css(0xFF1493)},
    {u"deepskyblue", Css(0x00BFFF)},
    {u"dimgray", Css(0x696969)},
    {u"dodgerblue", Css(0x1E90FF)},
    {u"firebrick", Css(0xB22222)},
    {u"floralwhite", Css(0xFFFAF0)},
    {u"forestgreen", Css(0x228B22)},
    {u"fuchia", Css(0xFF00FF)},
    {u"gainsboro", Css(0xDCDCDC)},
    {u"ghostwhite", Css(0xF8F8FF)},
    {u"gold", Css(0xFFD700)},
    {u"goldenrod", Css(0xDAA520)},
    {u"gray", Css(0x808080)},
    {u"green", Css(0x008000)},
    {u"greenyellow", Css(0xADFF2F)},
    {u"honeydew", Css(0xF0FFF0)},
    {u"hotpink", Css(0xFF69B4)},
    {u"indianred", Css(0xCD5C5C)},
    {u"indigo", Css(0x4B0082)},
    {u"ivory", Css(0xFFFFF0)},
    {u"khaki", Css(0xF0E68C)},
    {u"lavender", Css(0xE6E6FA)},
    {u"lavenderblush", Css(0xFFF0F5)},
    {u"lawngreen", Css(0x7CFC00)},
    {u"lemonchiffon", Css(0xFFFACD)},
    {u"lightblue", Css(0xADD8E6)},
    {u"lightcoral", Css(0xF08080)},
    {u"lightcyan", Css(0xE0FFFF)},
    {u"lightgoldenrodyellow", Css(0xFAFAD2)},
    {u"lightgreen", Css(0x90EE90)},
    {u"lightgrey", Css(0xD3D3D3)},
    {u"lightpink", Css(0xFFB6C1)},
    {u"lightsalmon", Css(0xFFA07A)},
    {u"lightseagreen", Css(0x20B2AA)},
    {u"lightskyblue", Css(0x87CEFA)},
    {u"lightslategray", Css(0x778899)},
    {u"lightsteelblue", Css(0xB0C4DE)},
    {u"lightyellow", Css(0xFFFFE0)},
    {u"lime", Css(0x00FF00)},
    {u"limegreen", Css(0x32CD32)},
    {u"linen", Css(0xFAF0E6)},
    {u"magenta", Css(0xFF00FF)},
    {u"maroon", Css(0x800000)},
    {u"mediumaquamarine", Css(0x66CDAA)},
    {u"mediumblue", Css(0x0000CD)},
    {u"mediumorchid", Css(0xBA55D3)},
    {u"mediumpurple", Css(0x9370DB)},
    {u"mediumseagreen", Css(0x3CB371)},
    {u"mediumslateblue", Css(0x7B68EE)},
    {u"mediumspringgreen", Css(0x00FA9A)},
    {u"mediumturquoise", Css(0x48D1CC)},
    {u"mediumvioletred", Css(0xC71585)},
    {u"midnightblue", Css(0x191970)},
    {u"mintcream", Css(0xF5FFFA)},
    {u"mistyrose", Css(0xFFE4E1)},
    {u"moccasin", Css(0xFFE4B5)},
    {u"navajowhite", Css(0xFFDEAD)},
    {u"navy", Css(0x000080)},
    {u"oldlace", Css(0xFDF5E6)},
    {u"olive", Css(0x808000)},
    {u"olivedrab", Css(0x6B8E23)},
    {u"orange", Css(0xFFA500)},
    {u"orangered", Css(0xFF4500)},
    {u"orchid", Css(0xDA70D6)},
    {u"palegoldenrod", Css(0xEEE8AA)},
    {u"palegreen", Css(0x98FB98)},
    {u"paleturquoise", Css(0xAFEEEE)},
    {u"palevioletred", Css(0xDB7093)},
    {u"papayawhip", Css(0xFFEFD5)},
    {u"peachpuff", Css(0xFFDAB9)},
    {u"peru", Css(0xCD853F)},
    {u"pink", Css(0xFFC0CB)},
    {u"plum", Css(0xDDA0DD)},
    {u"powderblue", Css(0xB0E0E6)},
    {u"purple", Css(0x800080)},
    {u"red", Css(0xFF0000)},
    {u"rosybrown", Css(0xBC8F8F)},
    {u"royalblue", Css(0x4169E1)},
    {u"saddlebrown", Css(0x8B4513)},
    {u"salmon", Css(0xFA8072)},
    {u"sandybrown", Css(0xF4A460)},
    {u"seagreen", Css(0x2E8B57)},
    {u"seashell", Css(0xFFF5EE)},
    {u"sienna", Css(0xA0522D)},
    {u"silver", Css(0xC0C0C0)},
    {u"skyblue", Css(0x87CEEB)},
    {u"slateblue", Css(0x6A5ACD)},
    {u"slategray", Css(0x708090)},
    {u"snow", Css(0xFFFAFA)},
    {u"springgreen", Css(0x00FF7F)},
    {u"steelblue", Css(0x4682B4)},
    {u"tan", Css(0xD2B48C)},
    {u"teal", Css(0x008080)},
    {u"thistle", Css(0xD8BFD8)},
    {u"tomato", Css(0xFF6347)},
    {u"turquoise", Css(0x40E0D0)},
    {u"violet", Css(0xEE82EE)},
    {u"wheat", Css(0xF5DEB3)},
    {u"white", Css(0xFFFFFF)},
    {u"whitesmoke", Css(0xF5F5F5)},
    {u"yellow", Css(0xFFFF00)},
    {u"yellowgreen", Css(0x9ACD32)},
};
static_assert(std::size(kColorNames) == 142);

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

using support::IsDigit;

// Up to six hex digits after "#", read as rrggbb; missing digits count as 0. Sets *count
// to the number of digits read.
COLORREF ReadHexColor(LPCWSTR digits, int* count) {
  int nibbles[6] = {0, 0, 0, 0, 0, 0};
  int n = 0;
  while (n < 6) {
    int d = HexDigit(digits[n]);
    if (d < 0) break;
    nibbles[n++] = d;
  }
  *count = n;
  COLORREF red = nibbles[0] << 4 | nibbles[1];
  COLORREF green = nibbles[2] << 4 | nibbles[3];
  COLORREF blue = nibbles[4] << 4 | nibbles[5];
  return red | green << 8 | blue << 16;
}

// The table lookup; false when no row has the name.
bool LookupColorName(LPCWSTR text, COLORREF* value) {
  // Every colour of a grid's Format is looked up: only the rows that can equal it are compared.
  static const support::FoldedNameIndex<ColorName> index(kColorNames);
  const ColorName* row = index.Find(text ? std::u16string_view(text) : std::u16string_view());
  if (row) *value = row->value;
  return row != nullptr;
}

}  // namespace

std::span<const ColorName> ColorNameTable() { return kColorNames; }

void ColorToHtmlChars(COLORREF colour, char16_t out[7]) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  out[0] = u'#';
  for (int i = 0; i < 3; ++i) {
    const unsigned byte = (colour >> (8 * i)) & 0xFF;
    out[1 + 2 * i] = kHex[byte >> 4];
    out[2 + 2 * i] = kHex[byte & 15];
  }
}

BSTR ColorToHtml(COLORREF colour) {
  char16_t text[7];
  ColorToHtmlChars(colour, text);
  return plat::AllocBstr(std::u16string_view(text, 7));
}

LONG ParseColor(LPCWSTR text, BOOL flag) {
  const LONG failure = flag ? -1 : kNoColor;
  if (!text) return failure;
  if (text[0] == u'#') {
    int count = 0;
    return static_cast<LONG>(ReadHexColor(text + 1, &count));
  }
  // Leading decimal digits are the COLORREF itself; values beyond INT_MAX stop there.
  if (IsDigit(text[0])) return LeadingNumberW(text);
  COLORREF value = 0;
  return LookupColorName(text, &value) ? static_cast<LONG>(value) : failure;
}

LONG ParseColorStrict(LPCWSTR text, int mode) {
  LONG found = kNoColor;
  if (text && text[0] == u'#') {
    int count = 0;
    COLORREF value = ReadHexColor(text + 1, &count);
    if (count == 6 && text[7] == 0) found = static_cast<LONG>(value);
  } else if (text && IsDigit(text[0])) {
    int length = StrLenW(text);
    bool digits_only = true;
    for (int i = 0; i < length; ++i) digits_only = digits_only && IsDigit(text[i]);
    if (length <= 8 && digits_only) found = LeadingNumberW(text);
  } else if (text) {
    COLORREF value = 0;
    if (LookupColorName(text, &value)) found = static_cast<LONG>(value);
  }
  if (found >= 0 && found < kNoColor) return found;
  if (mode == 0) return kNoColor;
  if (mode == 1) return -1;
  return found;
}
