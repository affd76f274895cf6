// The combo box's design-time property page ("Combo.LuComboUPropPage.1"): the most used
// properties, the page's datasets offered for ComboDataID, a colour chooser for
// DisableBackColor, and column picks routed to the SearchColumn or SortColumn field. Apply
// writes only what the designer changed. It meets the combo only through IComboU.
#pragma once

#include <string>
#include <vector>

#include "common/design_page.h"
#include "platform/win/property_page_base.h"

// Dialog 107 and its controls.
namespace combo_page {
constexpr int kEnable = 201, kComboStyle = 202, kInheritColor = 203, kSort = 204;
constexpr int kIndex = 208, kMaxLength = 209, kComboDataId = 212, kSyncComboData = 215;
constexpr int kIndexSpin = 217, kCBData = 218, kEditExprFormat = 219, kListExprFormat = 220;
constexpr int kMaxLengthSpin = 221, kCBDataColumns = 222, kSearchColumn = 225;
constexpr int kBindColumn = 226, kUpperCase = 228, kSortColumn = 229;
constexpr int kDisableBackColor = 1001, kSwatch = 1008;
// The spinners' ranges.
constexpr int kIndexMax = 99;
constexpr int kMaxLengthMax = 32767;
}  // namespace combo_page

// Registers the page under its CLSID and ProgIDs.
HRESULT RegisterLuComboUPropPage();

class CLuComboUPropPage : public plat::win::PropertyPageBase {
 public:
  // Loads one property by dispid into the dialog, or all of them for -1.
  void LoadProperties(DISPID id);
  COLORREF SwatchColour() const { return swatch_colour_; }
  const std::vector<PagePeer>& DataSets() const { return datasets_; }

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"LuComboU Property"; }
  std::u16string_view DocString() const override { return u"Combo Property Page"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;
  HRESULT OnRecord(const plat::win::DesignToolRecord& record) override;

 private:
  // The controls whose change flag a notification sets; their index in changed_.
  static int ChangeSlot(int id);
  void MarkChanged(int id);
  bool Changed(int id) const;
  void OnNumberEdited(int id, int spin, int max);
  void ChooseColour();
  void SetSpin(int spin, int max, LONG pos);

  // The fields the page last loaded, compared with at Apply.
  struct Loaded {
    LONG index = 0, max_length = 0;
    std::u16string disable_back_color, edit_expr_format, list_expr_format, cb_data, cb_data_columns,
        bind_column;
  } loaded_;
  std::vector<bool> changed_;
  // The designer typed into the number edits (or moved their spinners).
  bool index_edited_ = false, max_length_edited_ = false;
  // Set while the page writes its own fields: their notifications are no edits.
  int filling_ = 0;
  std::vector<PagePeer> datasets_;
  int target_ = 0;  // the column field a pick goes to (kSearchColumn or kSortColumn), 0 none
  COLORREF swatch_colour_ = static_cast<COLORREF>(-1);
};
