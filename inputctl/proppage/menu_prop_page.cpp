// The menu page: dialog 108, reading the first menu, the page's datasets and image sets in
// the id boxes, first-read texts and to-apply flags, the swatches, column picks and Apply.
#include "inputctl/proppage/menu_prop_page.h"

#include "common/colour.h"
#include "common/wide_string.h"
#include "inputctl/menu/menu_control.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/objects.h"
#include "platform/win/dialog_items.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

using namespace menu_page;
using namespace plat::win::page_items;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogTemplate;

namespace {

using TextGet = HRESULT (IMenuU::*)(BSTR*);
using TextPut = HRESULT (IMenuU::*)(BSTR);

struct TextField {
  int id;
  DISPID dispid;
  TextGet get;
  TextPut put;
};
// The colours (with their swatches) and the columns, each in Apply's order.
struct ColourField {
  TextField field;
  int swatch;
};
constexpr ColourField kColours[] = {
    {{kDisableColor, DISPID_MENU_DisableColor, &IMenuU::get_DisableColor,
      &IMenuU::put_DisableColor},
     kDisableSwatch},
    {{kHighLightColor, DISPID_MENU_HighLightColor, &IMenuU::get_HighLightColor,
      &IMenuU::put_HighLightColor},
     kHighLightSwatch},
    {{kHighLightBackColor, DISPID_MENU_HighLightBackColor, &IMenuU::get_HighLightBackColor,
      &IMenuU::put_HighLightBackColor},
     kHighLightBackSwatch}};
constexpr TextField kColumns[] = {
    {kTextColumn, DISPID_MENU_TextColumn, &IMenuU::get_TextColumn, &IMenuU::put_TextColumn},
    {kLevelColumn, DISPID_MENU_LevelColumn, &IMenuU::get_LevelColumn, &IMenuU::put_LevelColumn},
    {kImgIndexColumn, DISPID_MENU_ImgIndexColumn, &IMenuU::get_ImgIndexColumn,
     &IMenuU::put_ImgIndexColumn},
    {kEnableColumn, DISPID_MENU_EnableColumn, &IMenuU::get_EnableColumn,
     &IMenuU::put_EnableColumn}};

std::u16string ReadText(IMenuU* menu, TextGet get) {
  CComBSTR value;
  (menu->*get)(&value);
  return std::u16string(value.view());
}

bool IsColumn(int id) { return id >= kTextColumn && id <= kEnableColumn; }

}  // namespace

HRESULT RegisterLuMenuUPropPage() {
  return plat::RegisterComClassOf<LuMenuUPropPage>(CLSID_LuMenuUPropPage, u"", u"",
                                                   u"LuMenuUPropPage Class");
}

COLORREF LuMenuUPropPage::SwatchColour(int swatch) const {
  auto it = swatches_.find(swatch);
  return it == swatches_.end() ? static_cast<COLORREF>(-1) : it->second;
}

const DialogTemplate& LuMenuUPropPage::Template() const {
  static const DialogTemplate page =
      PageTemplate(260, 170, u"굴림",
                   {
                       Group(u"DataSet", 4, 4, 252, 90),
                       Label(u"DataID", 10, 18, 50, kDataIdLabel),
                       Box(kDataId, 70, 16, 90),
                       Label(u"ImgDataID", 10, 34, 50, kImgDataIdLabel),
                       Box(kImgDataId, 70, 32, 90),
                       Label(u"TextColumn", 10, 52, 56),
                       Edit(kTextColumn, 70, 50, 60),
                       Label(u"LevelColumn", 134, 52, 54),
                       Edit(kLevelColumn, 190, 50, 60),
                       Label(u"ImgIndexColumn", 10, 70, 56),
                       Edit(kImgIndexColumn, 70, 68, 60),
                       Label(u"EnableColumn", 134, 70, 54),
                       Edit(kEnableColumn, 190, 68, 60),
                       Group(u"Color", 4, 98, 252, 68),
                       Check(u"InheritColor", kInheritColor, 10, 110),
                       Label(u"Disable Color : ", 10, 128, 80),
                       Edit(kDisableColor, 92, 126, 50),
                       Swatch(kDisableSwatch, 146, 126),
                       Label(u"HighLight Color : ", 10, 144, 80),
                       Edit(kHighLightColor, 92, 142, 50),
                       Swatch(kHighLightSwatch, 146, 142),
                       Label(u"HighLight Back Color : ", 10, 160 - 2, 80),
                       Edit(kHighLightBackColor, 92, 156, 50),
                       Swatch(kHighLightBackSwatch, 146, 156),
                   });
  return page;
}

void LuMenuUPropPage::FillBox(int box, const std::vector<PagePeer>& peers,
                              const std::u16string& id) {
  ClearCombo(box);
  if (peers.empty()) return;
  int selected = -1;
  for (size_t i = 0; i < peers.size(); ++i) {
    AddComboItem(box, peers[i].id);
    if (selected < 0 && peers[i].id == id) selected = static_cast<int>(i);
  }
  SelectCombo(box, selected < 0 ? 0 : selected);
}

void LuMenuUPropPage::OnInitDialog() {
  ++filling_;
  CComPtr<IOleClientSite> site;
  std::u16string data_id, img_data_id;
  for (auto& object : Objects()) {
    CComPtr<IMenuU> menu = ComQuery<IMenuU>(object);
    if (!menu) continue;
    site = ClientSiteOf(object);
    data_id = ReadText(menu, &IMenuU::get_DataID);
    img_data_id = ReadText(menu, &IMenuU::get_ImgDataID);
  }
  datasets_ = HostPageDataSets(site);
  // The image sets fill their own list, so that the ImgDataID box offers what it binds.
  image_sets_ = HostPageImageSets(site);
  FillBox(kDataId, datasets_, data_id);
  FillBox(kImgDataId, image_sets_, img_data_id);
  first_read_.clear();
  to_apply_.clear();
  last_field_ = 0;
  --filling_;
  Read(-1);
}

void LuMenuUPropPage::Read(DISPID id) {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<IMenuU> menu = ComQuery<IMenuU>(Objects()[0]);
  if (!menu) return;
  ++filling_;
  auto wants = [&](DISPID one) { return id == -1 || id == one; };
  if (wants(DISPID_MENU_InheritColor)) {
    VARIANT_BOOL inherit = VARIANT_FALSE;
    menu->get_InheritColor(&inherit);
    SetChecked(kInheritColor, inherit != 0);
  }
  for (const ColourField& c : kColours) {
    if (!wants(c.field.dispid)) continue;
    const std::u16string text = ReadText(menu, c.field.get);
    swatches_[c.swatch] = static_cast<COLORREF>(ParseColor(text.c_str(), TRUE));
    first_read_.try_emplace(c.field.id, text);
    SetText(c.field.id, text);
    InvalidateRect(Item(c.swatch), nullptr, TRUE);
  }
  if (wants(DISPID_MENU_DataID)) SetText(kDataId, ReadText(menu, &IMenuU::get_DataID));
  if (wants(DISPID_MENU_ImgDataID)) SetText(kImgDataId, ReadText(menu, &IMenuU::get_ImgDataID));
  for (const TextField& f : kColumns) {
    if (!wants(f.dispid)) continue;
    const std::u16string text = ReadText(menu, f.get);
    first_read_.try_emplace(f.id, text);
    SetText(f.id, text);
  }
  --filling_;
}

void LuMenuUPropPage::OnObjectChanged(DISPID id) {
  Read(id);
  SetDirty(false);
}

void LuMenuUPropPage::OnCommand(int id, WORD code) {
  if (filling_) return;
  if (id == kInheritColor && code == BN_CLICKED) {
    to_apply_[kInheritColor] = true;
    SetDirty(true);
    return;
  }
  if ((id == kDataId || id == kImgDataId) && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE)) {
    to_apply_[id] = true;
    SetDirty(true);
    return;
  }
  if ((IsColumn(id) || id == kDisableColor || id == kHighLightColor || id == kHighLightBackColor) &&
      code == EN_CHANGE) {
    SetDirty(true);
    return;
  }
  if ((id == kDisableSwatch || id == kHighLightSwatch || id == kHighLightBackSwatch) &&
      code == STN_CLICKED) {
    ChooseColour(id);
    return;
  }
  if (id == kDataId || id == kImgDataId || IsColumn(id)) last_field_ = id;
}

void LuMenuUPropPage::PickInto(int box, int found, const std::u16string& name) {
  if (found >= 0) {
    SelectCombo(box, found);
    // The id the pick selected is written with the column.
    to_apply_[box] = true;
    SetDirty(true);
    return;
  }
  SetText(kImgDataIdLabel, Text(kImgDataIdLabel) + u"(" + name + u")");
}

HRESULT LuMenuUPropPage::OnRecord(const plat::win::DesignToolRecord& record) {
  const auto* pick = dynamic_cast<const ColumnPick*>(&record);
  if (!pick) return S_FALSE;
  const int d = FindPeerByDataId(datasets_, pick->data_source, false);
  const int m = FindPeerByDataId(image_sets_, pick->data_source, false);
  const int field = last_field_;
  switch (field) {
    case kDataId:
      PickInto(kDataId, d, pick->data_source);
      break;
    case kTextColumn:
    case kImgIndexColumn:
      PickInto(kDataId, d, pick->data_source);
      SetText(field, pick->Column());
      break;
    case kImgDataId:
      PickInto(kImgDataId, m, pick->data_source);
      break;
    case kLevelColumn:
    case kEnableColumn:
      PickInto(kImgDataId, m, pick->data_source);
      SetText(field, pick->Column());
      break;
    default:
      break;
  }
  last_field_ = field;  // the field's own notifications leave it the last field
  return S_OK;
}

void LuMenuUPropPage::ChooseColour(int swatch) {
  COLORREF chosen = 0;
  if (!ChooseDesignColor(Dialog(), 0, &chosen)) return;
  swatches_[swatch] = chosen;
  for (const ColourField& c : kColours) {
    if (c.swatch != swatch) continue;
    first_read_.try_emplace(c.field.id, Text(c.field.id));
    SetDlgItemColor(Dialog(), c.field.id, chosen);  // its change makes the page dirty
  }
  InvalidateRect(Item(swatch), nullptr, TRUE);
}

HBRUSH LuMenuUPropPage::OnCtlColorStatic(HDC, HWND control) {
  const COLORREF colour = SwatchColour(GetDlgCtrlID(control));
  if (colour > 0xFFFFFF) return nullptr;
  return SwatchBrush(colour);
}

HRESULT LuMenuUPropPage::ApplyToObjects() {
  for (auto& object : Objects()) {
    CComPtr<IMenuU> menu = ComQuery<IMenuU>(object);
    if (!menu) continue;
    HRESULT hr = S_OK;
    auto put_text = [&](TextPut put, const std::u16string& text) {
      if (FAILED(hr)) return;
      CComBSTR value(text.c_str());
      hr = (menu.p->*put)(value);
    };
    auto put_if_differs = [&](const TextField& f) {
      const std::u16string text = Text(f.id);
      if (StrICmpW(text.c_str(), first_read_[f.id].c_str()) != 0) put_text(f.put, text);
    };
    if (to_apply_[kInheritColor])
      hr = menu->put_InheritColor(Checked(kInheritColor) ? VARIANT_TRUE : VARIANT_FALSE);
    for (const ColourField& c : kColours) put_if_differs(c.field);
    if (to_apply_[kDataId]) put_text(&IMenuU::put_DataID, Text(kDataId));
    if (to_apply_[kImgDataId]) put_text(&IMenuU::put_ImgDataID, Text(kImgDataId));
    for (const TextField& f : kColumns) put_if_differs(f);
    if (FAILED(hr)) {
      ReportPutFailure(hr);
      return E_FAIL;
    }
  }
  return S_OK;
}
