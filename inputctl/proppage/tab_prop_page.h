// The tab strip's design-time property page (LuTabUPropPage): the tab list edited as a table
// (Add, Modify, Delete) from which the page writes the Format text, Enable, ActiveIndex and
// the four colours with their swatches. It meets the tab strip only through ITabU.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inputctl/tab/tab_format.h"
#include "platform/win/property_page_base.h"

// Dialog 107 and its controls.
namespace tab_page {
constexpr int kEnable = 201, kTitle = 203, kActiveIndex = 204, kDivId = 205;
constexpr int kAdd = 209, kDelete = 210, kList = 211, kModify = 212;
constexpr int kBackColor = 1001, kTextColor = 1002, kDisableBackColor = 1003;
constexpr int kDisableTextColor = 1004;
constexpr int kBackSwatch = 1008, kTextSwatch = 1009, kDisableBackSwatch = 1010;
constexpr int kDisableTextSwatch = 1011;
// The Format a new tab strip holds; the page shows no tabs for it.
constexpr std::u16string_view kDefaultFormat =
    u"<T>title=Tab1</T><T>title=Tab2</T><T>title=Tab3</T>";
}  // namespace tab_page

// Registers the page under its CLSID.
HRESULT RegisterLuTabUPropPage();

class CLuTabUPropPage : public plat::win::PropertyPageBase {
 public:
  // Reads one property (by dispid) or all of them (-1) from the first object.
  void Read(DISPID id);
  const std::vector<TabInfo>& Tabs() const { return tabs_; }
  const std::u16string& FormatText() const { return format_; }
  int CurrentRow() const { return row_; }
  COLORREF SwatchColour(int swatch) const;

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"Tab Property"; }
  std::u16string_view DocString() const override { return u"QuarnWTab Property Page"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  void OnNotify(const NMHDR& header) override;
  HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;

 private:
  void ShowTabs();
  void SelectRow(int row);
  void OnRowChosen(int row);
  void Edited();
  void ChooseColour(int swatch);

  std::vector<TabInfo> tabs_;
  std::u16string format_;
  int row_ = -1;
  std::map<int, COLORREF> swatches_;
  std::optional<LONG> first_active_index_;
  std::map<int, std::u16string> first_colours_;  // by edit id
  bool format_changed_ = false, enable_changed_ = false;
  int filling_ = 0;
};
