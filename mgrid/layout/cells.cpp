// Cell, editor, column, indicator, background and menu item records.
#include "mgrid/layout/cells.h"

#include "platform/gdi/objects.h"
#include "support/ascii.h"

namespace {
constexpr int kTextFlag = 1 << kSlotText;

std::u16string NoneIsEmpty(std::u16string_view text) {
  return support::EqualNoCaseAscii(text, u"none") ? std::u16string() : std::u16string(text);
}

COLORREF Named(const char16_t* name) { return static_cast<COLORREF>(ParseColor(name, TRUE)); }
}  // namespace

CMGridHeaderCell::CMGridHeaderCell() {
  SetBorderStyle(2);
  SetBgColor(GetSysColor(COLOR_BTNFACE));
}

void CMGridHeaderCell::SetOwnedImage(HBITMAP image) {
  image_owner_.reset();
  if (image)
    image_owner_ =
        std::shared_ptr<void>(image, [](void* b) { DeleteObject(static_cast<HBITMAP>(b)); });
  SetImageHandle(image);
}

void CMGridHeaderCell::SetText(std::u16string_view text) {
  text_ = text;
  SetExprFlags(GetExprFlags() & ~kTextFlag);
}

void CMGridViewCell::SetStaticText(std::u16string_view text) {
  text_ = text;
  SetExprFlags(kStaticTextFlag);
}

void CMGridSummaryCell::SetText(std::u16string_view text) {
  text_ = text;
  SetExprFlags(GetExprFlags() & ~kTextFlag);
}

void CMGridGroupCell::SetText(std::u16string_view text) {
  text_ = text;
  SetExprFlags(GetExprFlags() & ~kTextFlag);
}

CMGridEditInfo::CMGridEditInfo() : bar_text_color(Named(u"white")), bar_color(Named(u"red")) {}

void CMGridEditInfo::SetEditable(std::u16string_view text) {
  editable_ = text;
  SetExprFlags(0);
}

bool CMGridEditInfo::IsEditable() const {
  std::u16string value = GetTextAttr(editable_);
  return !support::EqualNoCaseAscii(value, u"false");
}

void CMGridEditInfo::SetCheckText(std::u16string_view text) { check_text_ = NoneIsEmpty(text); }
void CMGridEditInfo::SetRadioText(std::u16string_view text) { radio_text_ = NoneIsEmpty(text); }
void CMGridEditInfo::SetText(std::u16string_view text) { text_ = NoneIsEmpty(text); }

void CMGridEditInfo::SetLookupDataSet(IDataSetU* dataset) { lookup_ = dataset; }

CMGridIndicator::CMGridIndicator() {
  SetBorderStyle(2);
  SetBgColor(GetSysColor(COLOR_BTNFACE));
}

CMGridBackground::CMGridBackground() { SetBorderStyle(0); }

CMGridBackground::~CMGridBackground() { SetImage(nullptr); }

void CMGridBackground::SetImage(HBITMAP image) {
  HBITMAP old = GetImage();
  if (old && old != image) DeleteObject(old);
  SetImageHandle(image);
}

bool CMGridMenuItem::IsSeparator() const { return support::EqualNoCaseAscii(text, u"separator"); }
