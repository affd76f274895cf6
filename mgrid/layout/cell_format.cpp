// The shared cell format and the conversion of '@' attribute values.
#include "mgrid/layout/cell_format.h"

#include <algorithm>

#include "mgrid/layout/keywords.h"
#include "platform/gdi/objects.h"
#include "support/ascii.h"

namespace {

constexpr int kScreenPixelsPerInch = 96;
constexpr size_t kFaceChars = LF_FACESIZE - 1;

COLORREF NamedColor(std::u16string_view name) {
  std::u16string n(name);
  return static_cast<COLORREF>(ParseColor(n.c_str(), TRUE));
}

std::u16string_view TextOf(const VARIANT* v) {
  return v && v->vt == VT_BSTR ? plat::BstrView(v->bstrVal) : std::u16string_view();
}

// A colour value: VT_I4 is the colour, a text is colour text, anything else white.
COLORREF ColorValue(const VARIANT* v) {
  if (v->vt == VT_I4) return static_cast<COLORREF>(v->lVal);
  if (v->vt == VT_BSTR) {
    std::u16string text(plat::BstrView(v->bstrVal));
    return static_cast<COLORREF>(ParseColor(text.c_str(), TRUE));
  }
  return 0xFFFFFF;
}

// Leading blanks, sign and digits; no digits read as 0.
int DecimalInt(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && support::IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  long long value = 0;
  for (; i < s.size() && support::IsDigit(s[i]); ++i) {
    value = value * 10 + (s[i] - u'0');
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

const VARIANT* EvaluateAttribute(CMGridExpr* expression) {
  if (!expression) return nullptr;
  XExprParserException error;
  const VARIANT* v = expression->Evaluate(&error);
  if (!v && expression->MarkErrorReported()) {
    CMGridExprHost* host = expression->GetHost();
    if (host && host->errors) host->errors->OnExpressionError(expression);
  }
  return v;
}

int PointsToHeight(int points) { return -MulDiv(points, kScreenPixelsPerInch, 72); }
int HeightToPoints(int height) { return -MulDiv(height, 72, kScreenPixelsPerInch); }

CMGridCellFormat::CMGridCellFormat()
    : border_color_(NamedColor(u"gray")), bg_color_(GetSysColor(COLOR_WINDOW)) {}

void CMGridCellFormat::SetAttrExpression(int slot, CMGridExpr* expression) {
  if (!expression || slot < 0 || slot >= kAttrSlotCount) return;
  expr_flags_ |= 1 << slot;
  expressions_[static_cast<size_t>(slot)] = expression;
}

CMGridExpr* CMGridCellFormat::GetAttrExpression(int slot) const {
  if (slot < 0 || slot >= kAttrSlotCount) return nullptr;
  return expressions_[static_cast<size_t>(slot)];
}

namespace {
// The value of a slot's expression when its flag is set and it evaluates; else null.
const VARIANT* SlotValue(const CMGridCellFormat& f, int slot) {
  if (!f.HasExpression(slot)) return nullptr;
  return EvaluateAttribute(f.GetAttrExpression(slot));
}
}  // namespace

COLORREF CMGridCellFormat::GetColor() const {
  const VARIANT* v = SlotValue(*this, kSlotColor);
  return v ? ColorValue(v) : color_;
}

COLORREF CMGridCellFormat::GetBgColor() const {
  const VARIANT* v = SlotValue(*this, kSlotBgColor);
  return v ? ColorValue(v) : bg_color_;
}

COLORREF CMGridCellFormat::GetBorderColor() const {
  const VARIANT* v = SlotValue(*this, kSlotBorderColor);
  return v ? ColorValue(v) : border_color_;
}

int CMGridCellFormat::GetFontSize() const {
  const VARIANT* v = SlotValue(*this, kSlotFontSize);
  if (!v) return font_size_;
  if (v->vt == VT_I4) return v->lVal;
  if (v->vt == VT_BSTR) return DecimalInt(plat::BstrView(v->bstrVal));
  return 0;
}

std::u16string CMGridCellFormat::GetFontName() const {
  const VARIANT* v = SlotValue(*this, kSlotFontName);
  if (!v) return GetStoredFontName();
  return std::u16string(TextOf(v).substr(0, kFaceChars));
}

int CMGridCellFormat::GetFontStyle() const {
  const VARIANT* v = SlotValue(*this, kSlotFontStyle);
  if (!v) return font_style_;
  return v->vt == VT_BSTR ? ParseFontStyle(plat::BstrView(v->bstrVal)) : 0;
}

std::u16string CMGridCellFormat::GetDisplayFormat() const {
  const VARIANT* v = SlotValue(*this, kSlotDisplayFormat);
  return v ? std::u16string(TextOf(v)) : display_format_;
}

int CMGridCellFormat::GetCursorAttr(int stored) const {
  const VARIANT* v = SlotValue(*this, kSlotCursor);
  if (!v) return stored;
  return v->vt == VT_BSTR ? ParseCursorName(plat::BstrView(v->bstrVal)) : 1;
}

std::u16string CMGridCellFormat::GetTextAttr(const std::u16string& stored) const {
  const VARIANT* v = SlotValue(*this, kSlotText);
  return v ? std::u16string(TextOf(v)) : stored;
}

bool CMGridCellFormat::GetTextValue(VARIANT* out) const {
  const VARIANT* v = SlotValue(*this, kSlotText);
  return v && SUCCEEDED(VariantCopy(out, v));
}

void CMGridCellFormat::SetFontSize(int points) {
  font_size_ = points;
  font_.lfHeight = PointsToHeight(points);
}

void CMGridCellFormat::SetFontStyle(int flags) {
  font_style_ = flags;
  font_.lfWeight = (flags & 1) ? 700 : 0;
  font_.lfItalic = (flags & 2) ? 1 : 0;
  font_.lfUnderline = (flags & 4) ? 1 : 0;
}

void CMGridCellFormat::SetFontName(std::u16string_view face) {
  face = face.substr(0, kFaceChars);
  std::fill(std::begin(font_.lfFaceName), std::end(font_.lfFaceName), u'\0');
  std::copy(face.begin(), face.end(), font_.lfFaceName);
}

std::u16string CMGridCellFormat::GetStoredFontName() const {
  return std::u16string(font_.lfFaceName);
}

LOGFONTW CMGridCellFormat::GetLogFont() const {
  LOGFONTW font = font_;
  if (HasExpression(kSlotFontSize)) font.lfHeight = PointsToHeight(GetFontSize());
  if (HasExpression(kSlotFontStyle)) {
    int flags = GetFontStyle();
    font.lfWeight = (flags & 1) ? 700 : 0;
    font.lfItalic = (flags & 2) ? 1 : 0;
    font.lfUnderline = (flags & 4) ? 1 : 0;
  }
  if (HasExpression(kSlotFontName)) {
    std::u16string face = GetFontName();
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
    std::copy(face.begin(), face.end(), font.lfFaceName);
  }
  return font;
}
