// The menu's design-time property page (LuMenuUPropPage): the data binding (DataID,
// ImgDataID and four column names) with the page's datasets and image sets offered in the
// id boxes, InheritColor and three colours with swatches, and column picks routed by the
// field that last sent a command. It meets the menu only through IMenuU.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/design_page.h"
#include "platform/win/property_page_base.h"

// Dialog 108 and its controls.
namespace menu_page {
constexpr int kInheritColor = 201, kDataId = 203, kImgDataId = 204;
constexpr int kTextColumn = 209, kImgIndexColumn = 210, kLevelColumn = 211, kEnableColumn = 212;
constexpr int kDataIdLabel = 213, kImgDataIdLabel = 214;
constexpr int kDisableColor = 1002, kHighLightColor = 1005, kHighLightBackColor = 1006;
constexpr int kDisableSwatch = 1009, kHighLightSwatch = 1012, kHighLightBackSwatch = 1013;
}  // namespace menu_page

// Registers the page under its CLSID.
HRESULT RegisterLuMenuUPropPage();

class LuMenuUPropPage : public plat::win::PropertyPageBase {
 public:
  // Reads one property (by dispid) or all of them (-1) from the first object.
  void Read(DISPID id);
  const std::vector<PagePeer>& DataSets() const { return datasets_; }
  const std::vector<PagePeer>& ImageSets() const { return image_sets_; }
  COLORREF SwatchColour(int swatch) const;

 protected:
  const plat::win::DialogTemplate& Template() const override;
  std::u16string_view Title() const override { return u"Menu Property"; }
  std::u16string_view DocString() const override { return u"QuarnWMenu Property Page"; }
  void OnInitDialog() override;
  void OnCommand(int id, WORD code) override;
  HBRUSH OnCtlColorStatic(HDC dc, HWND control) override;
  HRESULT ApplyToObjects() override;
  void OnObjectChanged(DISPID id) override;
  HRESULT OnRecord(const plat::win::DesignToolRecord& record) override;

 private:
  void FillBox(int box, const std::vector<PagePeer>& peers, const std::u16string& id);
  // Selects entry `found` of box, or appends "(name)" to the ImgDataID label.
  void PickInto(int box, int found, const std::u16string& name);
  void ChooseColour(int swatch);

  std::vector<PagePeer> datasets_, image_sets_;
  std::map<int, std::u16string> first_read_;  // by field id, once taken
  std::map<int, bool> to_apply_;              // kDataId, kImgDataId, kInheritColor
  std::map<int, COLORREF> swatches_;
  int last_field_ = 0;
  int filling_ = 0;
};
