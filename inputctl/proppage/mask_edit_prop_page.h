// The masked edit's design-time property page ("MaskEdit.LuMaskEditUPropPage.1"): switches,
// alignment, case and language, the two limits with their spinners, Text, Format, the
// prompt character and three colours with swatches. Apply writes, in its fixed order, only
// the fields the designer changed, so opening the page and applying changes nothing. It
// meets the control only through IMaskEditU.
#pragma once

#include <map>
#include <string>

#include "platform/win/property_page_base.h"

// Dialog 107 and its controls.
namespace mask_page {
constexpr int kReadOnly = 201, kGeneralEdit = 203, kClipMode = 205, kSelectAll = 206;
constexpr int kMoveCaret = 207, kText = 208, kEnable = 209, kIsComma = 210, kVisible = 211;
constexpr int kMaxLength = 212, kMaxLengthSpin = 213, kMaxDecimalPlace = 214;
constexpr int kMaxDecimalPlaceSpin = 215, kNumeric = 216, kUpperFlag = 217, kPromptChar = 218;
constexpr int kBorder = 219, kInheritColor = 220, kAlignment = 221, kLanguage = 222;
constexpr int kFormat = 225, kShowLiteral = 226;
constexpr int kDisabledBackColor = 1001, kReadOnlyForeColor = 1002, kReadOnlyBackColor = 1003;
constexpr int kDisabledSwatch = 1008, kReadOnlyForeSwatch = 1009, kReadOnlyBackSwatch = 1010;
// The control's own ranges of the two limits.
constexpr int kMaxLengthHigh = 1023;
constexpr int kMaxDecimalPlaceLow = -1, kMaxDecimalPlaceHigh = 100;
}  // namespace mask_page

// Registers the page under its CLSID and ProgIDs.
HRESULT RegisterLuMaskEditUPropPage();

class CLuMaskEditUPropPage : public plat::win::PropertyPageBase {
 public:
  // Shows one property (by dispid) or all of them (-1) from the first object.
  void Refresh(DISPID id);
  COLORREF SwatchColour(int swatch) const;

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"EMEdit Property"; }
  std::u16string_view DocString() const override { return u"Set Quarn EMEdit Property"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;

 private:
  void OnNumberEdited(int id);
  void ChooseColour(int swatch);

  std::map<int, bool> changed_;  // by control id
  std::map<int, COLORREF> swatches_;
  int filling_ = 0;
};
