// The grid's general property page ("Grid.LuGridUPropertyPg.1"): borders, header and row
// sizes, the two grid-line colours with their swatches, the input-method language and sixteen
// switches, read from and written to the grid through IGridU.
#pragma once

#include "platform/win/property_page_base.h"

// Dialog 107 and its controls.
namespace grid_general_page {
constexpr int kViewHeader = 204, kMultiSelect = 205, kColSelect = 206, kTitleHeight = 210;
constexpr int kIndWidth = 211, kRowHeight = 212, kFillArea = 215, kViewUnbind = 216;
constexpr int kAllShowEdit = 218, kColSizing = 219, kRedraw = 221, kHideHScroll = 222;
constexpr int kHideVScroll = 223, kEnable = 225, kOpenSaveAs = 259, kFixSizing = 261;
constexpr int kAutoInsert = 262, kBorderStyle = 297, kHeadBorder = 298, kLanguage = 299;
constexpr int kHeadLineColor = 1001, kLineColor = 1003, kHeadLineSwatch = 1008, kLineSwatch = 1010;
}  // namespace grid_general_page

// Registers the page under its CLSID and ProgIDs.
HRESULT RegisterLuGridUPropertyPg();

class LuGridUPropertyPg : public plat::win::PropertyPageBase {
 public:
  COLORREF HeadLineColour() const { return head_line_colour_; }
  COLORREF LineColour() const { return line_colour_; }

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"&Grid Control Property"; }
  std::u16string_view DocString() const override { return u"Grid Control"; }
  std::u16string_view HelpFile() const override { return u"Grid Control Help"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
  HRESULT ApplyToObjects() override;

 private:
  void ChooseColour(int swatch);

  COLORREF head_line_colour_ = 0;
  COLORREF line_colour_ = 0;
};
