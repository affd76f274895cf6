// The tree page: dialog 134, filling from the first tree, the page's datasets, column picks
// and Apply of the changed check boxes, numbers and texts.
#include "listctl/proppage/tree_prop_page.h"

#include <array>

#include "listctl/tree/tree_control.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/win/controls.h"
#include "platform/win/dialog_items.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

using namespace tree_page;
using namespace plat::win::page_items;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogTemplate;

namespace {

using TextGet = HRESULT (ITreeU::*)(BSTR*);
using TextPut = HRESULT (ITreeU::*)(BSTR);
using BoolGet = HRESULT (ITreeU::*)(VARIANT_BOOL*);
using BoolPut = HRESULT (ITreeU::*)(VARIANT_BOOL);
using LongGet = HRESULT (ITreeU::*)(LONG*);
using LongPut = HRESULT (ITreeU::*)(LONG);

struct CheckField {
  int id;
  BoolGet get;
  BoolPut put;
};
// In the order Apply writes them.
constexpr CheckField kChecks[] = {
    {kUseImage, &ITreeU::get_UseImage, &ITreeU::put_UseImage},
    {kHasButtons, &ITreeU::get_HasButtons, &ITreeU::put_HasButtons},
    {kHasLines, &ITreeU::get_HasLines, &ITreeU::put_HasLines},
    {kLinesAtRoot, &ITreeU::get_LinesAtRoot, &ITreeU::put_LinesAtRoot},
    {kEnable, &ITreeU::get_Enable, &ITreeU::put_Enable},
    {kSingleExpand, &ITreeU::get_SingleExpand, &ITreeU::put_SingleExpand}};

struct NumberField {
  int id;
  LongGet get;
  LongPut put;
};
constexpr NumberField kNumbers[] = {
    {kBorderStyle, &ITreeU::get_BorderStyle, &ITreeU::put_BorderStyle},
    {kIndex, &ITreeU::get_index, &ITreeU::put_index},
    {kIndentSize, &ITreeU::get_IndentSize, &ITreeU::put_IndentSize}};

struct TextField {
  int id;
  TextGet get;
  TextPut put;
};
// Filled on every fill, remembered once.
constexpr TextField kTexts[] = {{kDataId, &ITreeU::get_DataID, &ITreeU::put_DataID},
                                {kTextColumn, &ITreeU::get_TextColumn, &ITreeU::put_TextColumn},
                                {kTypeColumn, &ITreeU::get_TypeColumn, &ITreeU::put_TypeColumn},
                                {kLevelColumn, &ITreeU::get_LevelColumn, &ITreeU::put_LevelColumn},
                                {kImgDataId, &ITreeU::get_ImgDataID, &ITreeU::put_ImgDataID},
                                {kImgDColumn, &ITreeU::get_ImgDColumn, &ITreeU::put_ImgDColumn},
                                {kImgOColumn, &ITreeU::get_ImgOColumn, &ITreeU::put_ImgOColumn},
                                {kImgCColumn, &ITreeU::get_ImgCColumn, &ITreeU::put_ImgCColumn},
                                {kMenuData, &ITreeU::get_MenuData, &ITreeU::put_MenuData}};
// Filled and remembered the first time only; Apply's last group (Expand Level and the URL
// follow them).
constexpr TextField kItemTexts[] = {
    {kItemForeColor, &ITreeU::get_ItemForeColor, &ITreeU::put_ItemForeColor},
    {kItemBackColor, &ITreeU::get_ItemBackColor, &ITreeU::put_ItemBackColor},
    {kItemFontFace, &ITreeU::get_ItemFontFace, &ITreeU::put_ItemFontFace},
    {kItemFontBold, &ITreeU::get_ItemFontBold, &ITreeU::put_ItemFontBold},
    {kItemFontItalic, &ITreeU::get_ItemFontItalic, &ITreeU::put_ItemFontItalic},
    {kItemCursor, &ITreeU::get_ItemCursor, &ITreeU::put_ItemCursor},
    {kItemToolTip, &ITreeU::get_ItemToolTip, &ITreeU::put_ItemToolTip},
    {kItemEnable, &ITreeU::get_ItemEnable, &ITreeU::put_ItemEnable}};

bool IsCheck(int id) {
  for (const CheckField& f : kChecks)
    if (f.id == id) return true;
  return false;
}

std::u16string Read(ITreeU* tree, TextGet get) {
  CComBSTR value;
  (tree->*get)(&value);
  return std::u16string(value.view());
}

}  // namespace

int ContainsStringW(std::u16string_view needle, std::u16string_view haystack) {
  if (haystack.size() < needle.size()) return 0;
  for (size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
    if (haystack.substr(at, needle.size()) == needle) return 1;
  }
  return 0;
}

HRESULT RegisterLuTreeCtlUPropPg() {
  return plat::RegisterComClassOf<LuTreeCtlUPropPg>(CLSID_LuTreeCtlUPropPg, u"", u"",
                                                    u"LuTreeCtlUPropPg Class");
}

const DialogTemplate& LuTreeCtlUPropPg::Template() const {
  static const DialogTemplate page =
      PageTemplate(300, 250, u"굴림",
                   {
                       Check(u"Use Image", kUseImage, 8, 6),
                       Check(u"Has Buttons", kHasButtons, 78, 6),
                       Check(u"Has Lines", kHasLines, 148, 6),
                       Check(u"Lines At Root", kLinesAtRoot, 218, 6),
                       Check(u"Enable", kEnable, 8, 20),
                       Check(u"Single Expand", kSingleExpand, 78, 20),
                       Label(u"Data Set ID:", 8, 38, 62),
                       Box(kDataId, 72, 36, 70),
                       Label(u"Text Column:", 8, 54, 62),
                       Edit(kTextColumn, 72, 52),
                       Label(u"Type Column:", 8, 70, 62),
                       Edit(kTypeColumn, 72, 68),
                       Label(u"Level Column:", 8, 86, 62),
                       Edit(kLevelColumn, 72, 84),
                       Label(u"Image Data ID:", 152, 38, 62),
                       Box(kImgDataId, 222, 36, 70),
                       Label(u"Image D Column:", 152, 54, 62),
                       Edit(kImgDColumn, 222, 52),
                       Label(u"Image O Column:", 152, 70, 62),
                       Edit(kImgOColumn, 222, 68),
                       Label(u"Image C Column:", 152, 86, 62),
                       Edit(kImgCColumn, 222, 84),
                       Label(u"Menu Data:", 8, 104, 62),
                       Edit(kMenuData, 72, 102, 220),
                       Label(u"Border Style:", 8, 120, 62),
                       Edit(kBorderStyle, 72, 118, 30),
                       Label(u"Indent Size:", 110, 120, 62),
                       Edit(kIndentSize, 160, 118, 30),
                       Label(u"Index:", 200, 120, 62),
                       Edit(kIndex, 240, 118, 30),
                       Label(u"Expand Level:", 8, 136, 62),
                       Edit(kExpandLevel, 72, 134, 30),
                       Label(u"URL for Back Image:", 110, 136, 62),
                       Edit(kBackImage, 180, 134, 112),
                       {u"Button",
                        u"Item Property (Column ID of DataSet)",
                        -1,
                        WS_VISIBLE | BS_GROUPBOX,
                        0,
                        4,
                        152,
                        292,
                        92,
                        {}},
                       Label(u"Fore Color:", 10, 166, 62),
                       Edit(kItemForeColor, 72, 164),
                       Label(u"Back Color:", 152, 166, 62),
                       Edit(kItemBackColor, 222, 164),
                       Label(u"Font Name:", 10, 184, 62),
                       Edit(kItemFontFace, 72, 182),
                       Label(u"Bold:", 152, 184, 62),
                       Edit(kItemFontBold, 222, 182),
                       Label(u"Italic:", 10, 202, 62),
                       Edit(kItemFontItalic, 72, 200),
                       Label(u"Cursor:", 152, 202, 62),
                       Edit(kItemCursor, 222, 200),
                       Label(u"Tool Tip:", 10, 220, 62),
                       Edit(kItemToolTip, 72, 218),
                       Label(u"Enable:", 152, 220, 62),
                       Edit(kItemEnable, 222, 218),
                   });
  return page;
}

// Texts are read whole: a field cut at a fixed length would differ from the text first read
// and write a shortened value on every Apply.
std::u16string LuTreeCtlUPropPg::Field(int id) const { return Text(id); }

void LuTreeCtlUPropPg::ShowText(int id, std::u16string_view text, bool remember) {
  SetText(id, text);
  if (remember) remembered_[id] = std::u16string(text);
}

void LuTreeCtlUPropPg::ShowNumber(int id, LONG value) {
  SetDlgItemInt(Dialog(), id, static_cast<UINT>(value), TRUE);
}

void LuTreeCtlUPropPg::OnInitDialog() {
  changed_.clear();
  remembered_.clear();
  remembered_numbers_.clear();
  first_fill_done_ = false;
  FillFromObject();

  CComPtr<IOleClientSite> site;
  for (auto& object : Objects()) site = ClientSiteOf(object);
  datasets_ = HostPageDataSets(site);
  if (datasets_.empty()) return;
  ++filling_;
  for (int box : {kDataId, kImgDataId}) {
    // The object's id, read again: emptying the list empties the box's text too.
    const std::u16string shown = Field(box);
    ClearCombo(box);
    for (const PagePeer& peer : datasets_) AddComboItem(box, peer.id);
    SetText(box, shown.empty() ? datasets_.front().id : shown);
  }
  --filling_;
}

void LuTreeCtlUPropPg::FillFromObject() {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<ITreeU> tree = ComQuery<ITreeU>(Objects()[0]);
  if (!tree) return;
  ++filling_;
  const bool first = !first_fill_done_;
  for (const CheckField& f : kChecks) {
    VARIANT_BOOL value = VARIANT_FALSE;
    (tree.p->*f.get)(&value);
    SetChecked(f.id, value != 0);
  }
  for (const NumberField& f : kNumbers) {
    LONG value = 0;
    (tree.p->*f.get)(&value);
    ShowNumber(f.id, value);
    if (first) remembered_numbers_[f.id] = value;
  }
  for (const TextField& f : kTexts) ShowText(f.id, Read(tree, f.get), first);
  if (first) {
    for (const TextField& f : kItemTexts) ShowText(f.id, Read(tree, f.get), true);
    SHORT level = 0;
    tree->get_ExpandLevel(&level);
    ShowNumber(kExpandLevel, level);
    remembered_numbers_[kExpandLevel] = level;
    ShowText(kBackImage, Read(tree, &ITreeU::get_BackImage), true);
  }
  first_fill_done_ = true;
  --filling_;
}

void LuTreeCtlUPropPg::OnObjectChanged(DISPID) {
  FillFromObject();
  SetDirty(false);
}

void LuTreeCtlUPropPg::OnCommand(int id, WORD code) {
  if (filling_) return;
  if (IsCheck(id) && code == BN_CLICKED) {
    changed_[id] = true;
    SetDirty(true);
    return;
  }
  if ((id == kDataId || id == kImgDataId) && (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
    SetDirty(true);
    return;
  }
  if (!IsCheck(id) && id != kDataId && id != kImgDataId && code == EN_CHANGE) {
    SetDirty(true);
    return;
  }
  // Any other command: a column edit becomes the target of column picks, with the id box
  // of its side as companion; any other sender forgets the target.
  switch (id) {
    case kTextColumn:
    case kLevelColumn:
    case kTypeColumn:
      target_ = id;
      companion_ = kDataId;
      break;
    case kImgCColumn:
    case kImgDColumn:
    case kImgOColumn:
      target_ = id;
      companion_ = kImgDataId;
      break;
    default:
      target_ = companion_ = 0;
      break;
  }
}

HRESULT LuTreeCtlUPropPg::OnRecord(const plat::win::DesignToolRecord& record) {
  const auto* pick = dynamic_cast<const ColumnPick*>(&record);
  if (!pick) return S_FALSE;
  if (!target_) return S_OK;
  const int target = target_, companion = companion_;
  // The target's own notifications come back as commands; they do not move the target.
  if (pick->cleared) {
    SetText(target, u"");
    target_ = target, companion_ = companion;
    return S_OK;
  }
  SetText(target, pick->Column());
  target_ = target, companion_ = companion;
  for (const PagePeer& peer : datasets_) {
    if (!ContainsStringW(pick->data_source, peer.data_id)) continue;
    SetText(companion, peer.id);
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(companion, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(companion)));
    break;
  }
  target_ = target, companion_ = companion;
  return S_OK;
}

HRESULT LuTreeCtlUPropPg::ApplyToObjects() {
  HRESULT hr = S_OK;
  for (auto& object : Objects()) {
    CComPtr<ITreeU> tree = ComQuery<ITreeU>(object);
    if (!tree) continue;
    for (const CheckField& f : kChecks) {
      if (SUCCEEDED(hr) && changed_[f.id])
        hr = (tree.p->*f.put)(Checked(f.id) ? VARIANT_TRUE : VARIANT_FALSE);
    }
    BOOL ok = FALSE;
    for (const NumberField& f : kNumbers) {
      const LONG value = static_cast<LONG>(GetDlgItemInt(Dialog(), f.id, &ok, TRUE));
      if (SUCCEEDED(hr) && value != remembered_numbers_[f.id]) hr = (tree.p->*f.put)(value);
    }
    auto put_text = [&](const TextField& f) {
      const std::u16string value = Field(f.id);
      if (FAILED(hr) || value == remembered_[f.id]) return;
      CComBSTR text(value.c_str());
      hr = (tree.p->*f.put)(text);
    };
    for (const TextField& f : kTexts) put_text(f);
    for (const TextField& f : kItemTexts) put_text(f);
    const auto level = static_cast<SHORT>(GetDlgItemInt(Dialog(), kExpandLevel, &ok, TRUE));
    if (SUCCEEDED(hr) && level != static_cast<SHORT>(remembered_numbers_[kExpandLevel]))
      hr = tree->put_ExpandLevel(level);
    put_text({kBackImage, &ITreeU::get_BackImage, &ITreeU::put_BackImage});
    if (FAILED(hr)) {
      ReportPutFailure(hr);
      return E_FAIL;
    }
  }
  // The last group's texts, once written, are the ones the next Apply compares with.
  for (const TextField& f : kItemTexts) remembered_[f.id] = Field(f.id);
  remembered_numbers_[kExpandLevel] =
      static_cast<SHORT>(GetDlgItemInt(Dialog(), kExpandLevel, nullptr, TRUE));
  remembered_[kBackImage] = Field(kBackImage);
  return S_OK;
}
