// The radio group's design-time property page (LuRadioUPropPage): the column count with its
// spinner, Enable, the item list (kept in Format) edited as a table, the two colours and the
// value and item bindings with the page's datasets in both id boxes; column picks go to the
// column box that last sent a command, with its id box. Items keep their codes and disabled
// flags, so Apply never renumbers codes the value dataset holds. It meets the radio group
// only through IRadioU.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/design_page.h"
#include "inputctl/radio/radio_items.h"
#include "platform/win/property_page_base.h"

// Dialog 107 and its controls.
namespace radio_page {
constexpr int kEnable = 201, kCols = 202, kTitle = 203;
constexpr int kDataId = 204, kDataColumn = 205, kCodeColumn = 206;
constexpr int kRadioDataId = 207, kDataRColumn = 208, kCodeRColumn = 209;
constexpr int kColsSpin = 210, kList = 211, kAdd = 213, kModify = 214, kDelete = 215;
constexpr int kBackColor = 1001, kTextColor = 1003, kBackSwatch = 1008, kTextSwatch = 1010;
constexpr int kColsLow = 1, kColsHigh = 9;
// Characters of a row's title copied into the Title edit.
constexpr size_t kTitleCopy = 80;
}  // namespace radio_page

// Registers the page under its CLSID.
HRESULT RegisterLuRadioUPropPage();

class LuRadioUPropPage : public plat::win::PropertyPageBase {
 public:
  // Reads one property (by dispid) or all of them (-1) from the first object.
  void Read(DISPID id);
  const std::vector<CRadioItem>& Items() const { return items_; }
  const std::u16string& FormatText() const { return format_; }
  int CurrentRow() const { return row_; }

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"Radio Property"; }
  std::u16string_view DocString() const override { return u"Set QuarnRadio Property"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  void OnNotify(const NMHDR& header) override;
  HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;
  HRESULT OnRecord(const plat::win::DesignToolRecord& record) override;

 private:
  void ShowItems();
  void SelectRow(int row);
  void CopyTitle(int row);
  void ItemsEdited();
  void ChooseColour(int swatch);

  std::vector<CRadioItem> items_;
  std::u16string format_;
  int row_ = -1;
  std::optional<LONG> first_cols_;
  std::map<int, std::u16string> first_colours_;
  std::map<int, bool> to_apply_;  // by box or check box id
  bool format_to_apply_ = false;
  std::map<int, COLORREF> swatches_;
  int last_field_ = 0, id_box_ = 0;
  std::vector<PagePeer> datasets_;
  int filling_ = 0;
};
