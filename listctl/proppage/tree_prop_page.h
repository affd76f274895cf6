// The tree's design-time property page (LuTreeCtlUPropPg): the main properties, the page's
// datasets offered in the DataID and ImgDataID boxes, column picks routed to the column edit
// that last sent a command (with its id box as companion), and Apply of what changed. It
// meets the tree only through ITreeU.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/design_page.h"
#include "platform/win/property_page_base.h"

// Dialog 134 and its controls.
namespace tree_page {
constexpr int kUseImage = 201, kHasButtons = 202, kHasLines = 203, kLinesAtRoot = 204;
constexpr int kEnable = 213, kSingleExpand = 214;
constexpr int kDataId = 206, kTextColumn = 211, kTypeColumn = 212, kLevelColumn = 219;
constexpr int kImgDataId = 207, kImgDColumn = 208, kImgOColumn = 210, kImgCColumn = 209;
constexpr int kMenuData = 215, kBorderStyle = 216, kIndentSize = 217, kIndex = 220;
constexpr int kExpandLevel = 224, kBackImage = 218;
constexpr int kItemForeColor = 228, kItemBackColor = 229, kItemFontFace = 221;
constexpr int kItemFontBold = 223, kItemFontItalic = 222, kItemCursor = 226;
constexpr int kItemToolTip = 225, kItemEnable = 227;
}  // namespace tree_page

// Registers the page under its CLSID.
HRESULT RegisterLuTreeCtlUPropPg();

// 1 when needle occurs anywhere in haystack (compared exactly), else 0; 0 when haystack is
// shorter than needle.
int ContainsStringW(std::u16string_view needle, std::u16string_view haystack);

class LuTreeCtlUPropPg : public plat::win::PropertyPageBase {
 public:
  // Fills the dialog from the first object (the first-time fields only once).
  void FillFromObject();
  const std::vector<PagePeer>& DataSets() const { return datasets_; }

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"Tree Control"; }
  std::u16string_view DocString() const override { return u"Tree Control Property Page"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;
  HRESULT OnRecord(const plat::win::DesignToolRecord& record) override;

 private:
  std::u16string Field(int id) const;
  void ShowText(int id, std::u16string_view text, bool remember);
  void ShowNumber(int id, LONG value);

  std::map<int, bool> changed_;               // check boxes clicked
  std::map<int, std::u16string> remembered_;  // texts first read, by field id
  std::map<int, LONG> remembered_numbers_;    // numbers first read, by field id
  bool first_fill_done_ = false;
  int filling_ = 0;
  std::vector<PagePeer> datasets_;
  int target_ = 0, companion_ = 0;  // the pick's target edit and its id box
};
