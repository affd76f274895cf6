// Items and item fonts of the report: defaults, the font attributes, the charset names and
// the column key of a C item.
#include "report/engine/rep_item.h"

#include <algorithm>
#include <climits>

#include "common/wide_string.h"
#include "support/ascii.h"

LONG RepWtoi(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (support::IsCSpace(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && support::IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > LLONG_MAX / 100) break;
  }
  if (negative) value = -value;
  return static_cast<LONG>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// ---- CRepFont ----

void CRepFont::Reset() {
  m_Size = 10;
  m_LogFont = LOGFONTW{};
  m_LogFont.lfHeight = 33;
  m_LogFont.lfWeight = 400;
  m_LogFont.lfCharSet = DEFAULT_CHARSET;
  m_LogFont.lfOutPrecision = 6;  // OUT_RASTER_PRECIS
  std::u16string_view face = u"arial";
  std::copy(face.begin(), face.end(), m_LogFont.lfFaceName);
  m_BgColor = 0xFFFFFF;
  m_FgColor = 0;
}

int CRepFont::SetSize(LONG n) {
  if (n < 0) return 0;
  m_Size = n;
  m_LogFont.lfHeight = static_cast<LONG>(static_cast<long long>(n) * 10 / 3);
  return 1;
}

int CRepFont::SetFace(std::u16string_view face) {
  if (face.size() < 2) return 0;
  // The LOGFONT holds LF_FACESIZE - 1 characters and its terminator: a longer face is cut.
  const size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::fill(std::begin(m_LogFont.lfFaceName), std::end(m_LogFont.lfFaceName), u'\0');
  std::copy_n(face.begin(), n, m_LogFont.lfFaceName);
  return 1;
}

bool CRepFont::operator==(const CRepFont& o) const {
  const LOGFONTW& a = m_LogFont;
  const LOGFONTW& b = o.m_LogFont;
  return m_Size == o.m_Size && a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth &&
         a.lfEscapement == b.lfEscapement && a.lfOrientation == b.lfOrientation &&
         a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline &&
         a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
         GetFace() == o.GetFace() && m_BgColor == o.m_BgColor && m_FgColor == o.m_FgColor;
}

// ---- CRepItemBase, CRepItem ----

CRepItemBase& CRepItemBase::operator=(const CRepItemBase& o) {
  if (this == &o) return *this;
  m_Rect = o.m_Rect;
  m_PenStyle = o.m_PenStyle;
  m_PenWidth = o.m_PenWidth;
  m_PenSet = o.m_PenSet;
  m_CharSet = o.m_CharSet;
  m_MarginX = o.m_MarginX;
  m_Border = o.m_Border;
  m_pFont = o.m_pFont ? std::make_unique<CRepFont>(*o.m_pFont) : nullptr;
  m_PenColor = o.m_PenColor;
  return *this;
}

CRepFont& CRepItem::EnsureFont() {
  if (!m_pFont) m_pFont = std::make_unique<CRepFont>();
  return *m_pFont;
}

namespace {

struct CharsetName {
  std::u16string_view name;
  LONG charset;
};
constexpr CharsetName kCharsets[] = {
    {u"ANSI", 0},         {u"DEFAULT", 1},   {u"SYMBOL", 2},       {u"SHIFTJIS", 128},
    {u"HANGEUL", 129},    {u"HANGUL", 129},  {u"GB2312", 134},     {u"CHINESEBIG5", 136},
    {u"OEM", 255},        {u"JOHAB", 130},   {u"HEBREW", 177},     {u"ARABIC", 178},
    {u"GREEK", 161},      {u"TURKISH", 162}, {u"VIETNAMESE", 163}, {u"THAI", 222},
    {u"EASTEUROPE", 238}, {u"RUSSIAN", 204}, {u"MAC", 77},         {u"BALTIC", 186},
};

}  // namespace

int CRepItem::SetCharSetName(std::u16string_view name) {
  for (const auto& c : kCharsets) {
    if (support::EqualNoCaseAscii(name, c.name)) {
      m_CharSet = c.charset;
      return 1;
    }
  }
  return 0;
}

void CRepItem::SetColumnKey(std::u16string_view id) {
  m_ColumnKey = id;
  if (id.empty() || id[0] != u'{') return;
  size_t start = 0;
  while (start <= id.size()) {
    const size_t comma = id.find(u',', start);
    const std::u16string_view piece =
        id.substr(start, comma == std::u16string_view::npos ? id.npos : comma - start);
    if (comma == std::u16string_view::npos) return;  // the last piece: no key after it
    if (support::EqualNoCaseAscii(piece, u"0")) {
      const size_t key_start = comma + 1;
      const size_t key_end = id.find(u',', key_start);
      if (key_end == std::u16string_view::npos) return;  // the key would be the last piece
      m_ColumnKey = id.substr(key_start, key_end - key_start);
      return;
    }
    start = comma + 1;
  }
}

int CRepItem::SetAreaNo(std::u16string_view id) {
  if (id.size() < 5) return 0;
  m_AreaNo = RepWtoi(id.substr(4));
  return 1;
}
