// The tab page: dialog 107 with the tab table, reading the control, Add, Modify and Delete
// writing the Format, the swatches and Apply.
#include "inputctl/proppage/tab_prop_page.h"

#include <algorithm>
#include <array>

#include "common/colour.h"
#include "common/design_page.h"
#include "common/wide_string.h"
#include "inputctl/proppage/page_formats.h"
#include "inputctl/tab/tab_control.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/objects.h"
#include "platform/win/dialog_items.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

using namespace tab_page;
using namespace plat::win::page_items;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogTemplate;

namespace {

using TextGet = HRESULT (ITabU::*)(BSTR*);
using TextPut = HRESULT (ITabU::*)(BSTR);

struct ColourField {
  int id, swatch;
  DISPID dispid;
  TextGet get;
  TextPut put;
};
// In Apply's order.
constexpr ColourField kColours[] = {
    {kBackColor, kBackSwatch, DISPID_TAB_BackColor, &ITabU::get_BackColor, &ITabU::put_BackColor},
    {kTextColor, kTextSwatch, DISPID_TAB_TextColor, &ITabU::get_TextColor, &ITabU::put_TextColor},
    {kDisableBackColor, kDisableBackSwatch, DISPID_TAB_DisableBackColor,
     &ITabU::get_DisableBackColor, &ITabU::put_DisableBackColor},
    {kDisableTextColor, kDisableTextSwatch, DISPID_TAB_DisableTextColor,
     &ITabU::get_DisableTextColor, &ITabU::put_DisableTextColor}};

// The dispids whose change notice the page answers.
constexpr std::array<DISPID, 7> kWatched = {
    DISPID_TAB_Enable,    DISPID_TAB_ActiveIndex,      DISPID_TAB_BackColor,
    DISPID_TAB_TextColor, DISPID_TAB_DisableBackColor, DISPID_TAB_DisableTextColor,
    DISPID_TAB_Format};

std::u16string ReadText(ITabU* tab, TextGet get) {
  CComBSTR value;
  (tab->*get)(&value);
  return std::u16string(value.view());
}

}  // namespace

HRESULT RegisterLuTabUPropPage() {
  return plat::RegisterComClassOf<CLuTabUPropPage>(CLSID_LuTabUPropPage, u"", u"",
                                                   u"LuTabUPropPage Class");
}

COLORREF CLuTabUPropPage::SwatchColour(int swatch) const {
  auto it = swatches_.find(swatch);
  return it == swatches_.end() ? static_cast<COLORREF>(-1) : it->second;
}

const DialogTemplate& CLuTabUPropPage::Template() const {
  static const DialogTemplate page =
      PageTemplate(280, 200, u"굴림",
                   {
                       Check(u"Enable", kEnable, 8, 8),
                       Label(u"ActiveIndex", 90, 9, 40),
                       Edit(kActiveIndex, 132, 7, 30, ES_NUMBER),
                       Group(u"Format", 4, 24, 272, 100),
                       List(kList, 10, 36, 236 - 96, 82),
                       Label(u"Div ID ", 156, 38, 30),
                       Edit(kDivId, 188, 36, 80),
                       Label(u"Title", 156, 54, 30),
                       Edit(kTitle, 188, 52, 80),
                       Button(u"Add", kAdd, 156, 72),
                       Button(u"Modify", kModify, 200, 72),
                       Button(u"Delete", kDelete, 156, 90),
                       Group(u"Color", 4, 128, 272, 66),
                       Label(u"Back Color : ", 10, 142, 70),
                       Edit(kBackColor, 82, 140, 40, ES_READONLY),
                       Swatch(kBackSwatch, 124, 140),
                       Label(u"Disable Back Color : ", 142, 142, 70),
                       Edit(kDisableBackColor, 214, 140, 40, ES_READONLY),
                       Swatch(kDisableBackSwatch, 256, 140),
                       Label(u"Text Color : ", 10, 160, 70),
                       Edit(kTextColor, 82, 158, 40, ES_READONLY),
                       Swatch(kTextSwatch, 124, 158),
                       Label(u"Disable Text Color : ", 142, 160, 70),
                       Edit(kDisableTextColor, 214, 158, 40, ES_READONLY),
                       Swatch(kDisableTextSwatch, 256, 158),
                   });
  return page;
}

void CLuTabUPropPage::OnInitDialog() {
  HWND list = Item(kList);
  SendMessageW(
      list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
      LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT);
  plat::win::ListViewAddColumn(list, u"Index", 50);
  plat::win::ListViewAddColumn(list, u"DivID", 90);
  plat::win::ListViewAddColumn(list, u"Title", 90);
  Read(-1);
}

void CLuTabUPropPage::Read(DISPID id) {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<ITabU> tab = ComQuery<ITabU>(Objects()[0]);
  if (!tab) return;
  ++filling_;
  auto wants = [&](DISPID one) { return id == -1 || id == one; };
  if (wants(DISPID_TAB_Enable)) {
    VARIANT_BOOL enable = VARIANT_FALSE;
    tab->get_Enable(&enable);
    SetChecked(kEnable, enable != 0);
  }
  if (wants(DISPID_TAB_ActiveIndex)) {
    LONG index = 0;
    tab->get_ActiveIndex(&index);
    SetDlgItemInt(Dialog(), kActiveIndex, static_cast<UINT>(index), TRUE);
    if (!first_active_index_) first_active_index_ = index;
  }
  for (const ColourField& f : kColours) {
    if (!wants(f.dispid)) continue;
    const std::u16string text = ReadText(tab, f.get);
    SetText(f.id, text);
    swatches_[f.swatch] = static_cast<COLORREF>(ParseColor(text.c_str(), TRUE));
    InvalidateRect(Item(f.swatch), nullptr, TRUE);
    first_colours_.try_emplace(f.id, text);
  }
  if (wants(DISPID_TAB_Format)) {
    const std::u16string format = ReadText(tab, &ITabU::get_Format);
    if (format != kDefaultFormat) {
      format_ = format;
      tabs_ = ParseTabFormat(format);
      ShowTabs();
    }
  }
  --filling_;
}

void CLuTabUPropPage::OnObjectChanged(DISPID id) {
  if (id != -1 && std::find(kWatched.begin(), kWatched.end(), id) == kWatched.end()) return;
  Read(id);
  SetDirty(false);
}

void CLuTabUPropPage::ShowTabs() {
  HWND list = Item(kList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < tabs_.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    const std::u16string cells[] = {std::u16string(number.begin(), number.end()),
                                    tabs_[i].m_strDivID, tabs_[i].m_strTitle};
    plat::win::ListViewInsertRow(list, -1, cells);
  }
}

void CLuTabUPropPage::SelectRow(int row) {
  if (row < 0) return;
  LVITEMW item;
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(Item(kList), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&item));
  row_ = row;
}

void CLuTabUPropPage::OnRowChosen(int row) {
  if (row < 0 || static_cast<size_t>(row) >= tabs_.size()) return;
  row_ = row;
  SetText(kDivId, tabs_[static_cast<size_t>(row)].m_strDivID);
  SetText(kTitle, tabs_[static_cast<size_t>(row)].m_strTitle);
}

void CLuTabUPropPage::Edited() {
  format_ = BuildTabFormat(tabs_);
  format_changed_ = true;
  SetDirty(true);
}

void CLuTabUPropPage::OnNotify(const NMHDR& header) {
  if (header.idFrom != static_cast<UINT_PTR>(kList)) return;
  if (header.code == NM_CLICK) {
    OnRowChosen(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
  } else if (header.code == LVN_ITEMCHANGED) {
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    if ((change.uNewState & LVIS_SELECTED) && !(change.uOldState & LVIS_SELECTED))
      OnRowChosen(change.iItem);
  }
}

void CLuTabUPropPage::OnCommand(int id, WORD code) {
  if (filling_) return;
  switch (id) {
    case kEnable:
      if (code != BN_CLICKED) return;
      enable_changed_ = true;
      SetDirty(true);
      return;
    case kActiveIndex:
    case kBackColor:
    case kTextColor:
    case kDisableBackColor:
    case kDisableTextColor:
      if (code == EN_CHANGE) SetDirty(true);
      return;
    case kAdd:
      if (code != BN_CLICKED) return;
      tabs_.push_back({Text(kDivId), Text(kTitle), {}});
      ShowTabs();
      Edited();
      SelectRow(static_cast<int>(tabs_.size()) - 1);
      return;
    case kModify: {
      if (code != BN_CLICKED || row_ < 0 || static_cast<size_t>(row_) >= tabs_.size()) return;
      TabInfo& tab = tabs_[static_cast<size_t>(row_)];
      tab.m_strDivID = Text(kDivId);
      tab.m_strTitle = Text(kTitle);
      plat::win::ListViewSetCellText(Item(kList), row_, 1, tab.m_strDivID);
      plat::win::ListViewSetCellText(Item(kList), row_, 2, tab.m_strTitle);
      Edited();
      SelectRow(row_);
      return;
    }
    case kDelete:
      if (code != BN_CLICKED) return;
      SetText(kDivId, u"");
      SetText(kTitle, u"");
      if (row_ >= 0 && static_cast<size_t>(row_) < tabs_.size()) tabs_.erase(tabs_.begin() + row_);
      ShowTabs();
      Edited();
      if (row_ >= static_cast<int>(tabs_.size())) row_ = static_cast<int>(tabs_.size()) - 1;
      SelectRow(row_);
      return;
    case kBackSwatch:
    case kTextSwatch:
    case kDisableBackSwatch:
    case kDisableTextSwatch:
      if (code == STN_CLICKED) ChooseColour(id);
      return;
    default:
      return;
  }
}

void CLuTabUPropPage::ChooseColour(int swatch) {
  COLORREF chosen = 0;
  if (!ChooseDesignColor(Dialog(), 0, &chosen)) return;
  swatches_[swatch] = chosen;
  for (const ColourField& f : kColours) {
    if (f.swatch == swatch) SetDlgItemColor(Dialog(), f.id, chosen);  // its change marks dirty
  }
  InvalidateRect(Item(swatch), nullptr, TRUE);
}

HBRUSH CLuTabUPropPage::OnCtlColorStatic(HDC, HWND control) {
  const COLORREF colour = SwatchColour(GetDlgCtrlID(control));
  if (colour > 0xFFFFFF) return nullptr;
  return SwatchBrush(colour);
}

HRESULT CLuTabUPropPage::ApplyToObjects() {
  BOOL ok = FALSE;
  const LONG index = static_cast<LONG>(GetDlgItemInt(Dialog(), kActiveIndex, &ok, TRUE));
  for (auto& object : Objects()) {
    CComPtr<ITabU> tab = ComQuery<ITabU>(object);
    if (!tab) continue;
    HRESULT hr = S_OK;
    if (enable_changed_) hr = tab->put_Enable(Checked(kEnable) ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr) && format_changed_) {
      CComBSTR format(format_.c_str());
      hr = tab->put_Format(format);
    }
    if (SUCCEEDED(hr) && first_active_index_ && index != *first_active_index_)
      hr = tab->put_ActiveIndex(index);
    for (const ColourField& f : kColours) {
      const std::u16string text = Text(f.id);
      if (FAILED(hr) || StrICmpW(text.c_str(), first_colours_[f.id].c_str()) == 0) continue;
      CComBSTR value(text.c_str());
      hr = (tab.p->*f.put)(value);
    }
    if (FAILED(hr)) {
      ReportPutFailure(hr);
      return E_FAIL;
    }
  }
  return S_OK;
}
