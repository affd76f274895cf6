// The combo page: dialog 107, loading from the first combo, the change flags, the colour
// swatch, the column pick and Apply in its fixed order.
#include "listctl/proppage/combo_prop_page.h"

#include <array>

#include "common/colour.h"
#include "common/wide_string.h"
#include "listctl/combo/combo_control.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/objects.h"
#include "platform/win/controls.h"
#include "platform/win/dialog_items.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

using namespace combo_page;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogTemplate;
using plat::win::page_items::PageTemplate;

namespace {

constexpr DWORD kVisible = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kEdit = kVisible | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kCheck = kVisible | BS_AUTOCHECKBOX;
constexpr DWORD kList = kVisible | CBS_DROPDOWNLIST | WS_VSCROLL;
// The buddies are given by id once the dialog exists; the numbers show without thousands
// separators, so that the page reads back what its spinners write.
constexpr DWORD kSpin =
    WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kLabel = WS_VISIBLE;

// The controls with a change flag, in one table; Apply reads the flags by id.
constexpr std::array<int, 18> kFlagged = {
    kEnable,    kComboStyle,    kIndex,          kInheritColor,   kSort,        kDisableBackColor,
    kUpperCase, kMaxLength,     kEditExprFormat, kListExprFormat, kComboDataId, kSyncComboData,
    kCBData,    kCBDataColumns, kSearchColumn,   kSortColumn,     kBindColumn,  kSwatch};

// The colour last chosen on a combo page of the process: the next chooser starts on it.
COLORREF last_chosen_colour = 0;

std::u16string Read(IComboU* combo, HRESULT (IComboU::*get)(BSTR*)) {
  CComBSTR value;
  (combo->*get)(&value);
  return std::u16string(value.view());
}

bool SameText(const std::u16string& a, const std::u16string& b) {
  return StrICmpW(a.c_str(), b.c_str()) == 0;
}

}  // namespace

HRESULT RegisterLuComboUPropPage() {
  return plat::RegisterComClassOf<CLuComboUPropPage>(
      CLSID_LuComboUPropPage, u"Combo.LuComboUPropPage.1", u"Combo.LuComboUPropPage",
      u"LuComboUPropPage Class");
}

const DialogTemplate& CLuComboUPropPage::Template() const {
  static const DialogTemplate page = PageTemplate(
      278, 262, u"굴림",
      {
          {u"Button", u"Enable", kEnable, kCheck, 0, 16, 6, 38, 10, {}},
          {u"Static", u"Combo Style", -1, kLabel, 0, 62, 6, 40, 8, {}},
          {u"ComboBox", u"", kComboStyle, kList, 0, 103, 4, 107, 52, {}},
          {u"Static", u"Index", -1, kLabel, 0, 215, 7, 20, 8, {}},
          {u"Edit", u"", kIndex, kEdit | ES_NUMBER, 0, 237, 5, 35, 14, {}},
          {UPDOWN_CLASSW, u"", kIndexSpin, kSpin, 0, 265, 6, 9, 14, {}},
          {u"Button", u"Visible", -1, kGroup, 0, 5, 21, 268, 95, {}},
          {u"Button", u"Inherit Color", kInheritColor, kCheck, 0, 11, 35, 55, 10, {}},
          {u"Button", u"Sort", kSort, kCheck, 0, 119, 34, 29, 10, {}},
          {u"Static", u"Max Length", -1, kLabel, 0, 190, 32, 38, 8, {}},
          {u"Edit", u"", kMaxLength, kEdit | ES_NUMBER, 0, 230, 30, 35, 14, {}},
          {UPDOWN_CLASSW, u"", kMaxLengthSpin, kSpin, 0, 258, 31, 9, 14, {}},
          {u"Static", u"Disable Back Color ", -1, kLabel, 0, 11, 56, 62, 8, {}},
          {u"Edit", u"", kDisableBackColor, kEdit | ES_READONLY, 0, 75, 53, 32, 15, {}},
          {u"Static", u"", kSwatch, WS_VISIBLE | SS_NOTIFY | WS_BORDER, 0, 108, 53, 13, 15, {}},
          {u"Static", u"UpperCase Style", -1, kLabel, 0, 150, 56, 56, 8, {}},
          {u"ComboBox", u"", kUpperCase, kList, 0, 208, 54, 62, 48, {}},
          {u"Static", u"EditExprFormat", -1, kLabel, 0, 11, 77, 50, 8, {}},
          {u"Edit", u"", kEditExprFormat, kEdit, 0, 62, 75, 207, 14, {}},
          {u"Static", u"ListExprFormat", -1, kLabel, 0, 11, 97, 50, 8, {}},
          {u"Edit", u"", kListExprFormat, kEdit, 0, 62, 95, 207, 14, {}},
          {u"Button", u"Combo Data", -1, kGroup, 0, 5, 121, 268, 91, {}},
          {u"Static", u"ComboDataID", -1, kLabel, 0, 11, 135, 48, 8, {}},
          {u"ComboBox",
           u"",
           kComboDataId,
           kVisible | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL,
           0,
           60,
           133,
           103,
           68,
           {}},
          {u"Button", u"Sync Combo Data", kSyncComboData, kCheck, 0, 196, 136, 73, 10, {}},
          {u"Static", u"CBData", -1, kLabel, 0, 11, 155, 48, 8, {}},
          {u"Edit", u"", kCBData, kEdit, 0, 60, 153, 209, 14, {}},
          {u"Static", u"CBDataColumns", -1, kLabel, 0, 11, 174, 48, 8, {}},
          {u"Edit", u"", kCBDataColumns, kEdit, 0, 60, 172, 209, 14, {}},
          {u"Static", u"SearchColumn", -1, kLabel, 0, 11, 193, 48, 8, {}},
          {u"ComboBox",
           u"",
           kSearchColumn,
           kVisible | CBS_SIMPLE | CBS_SORT,
           0,
           60,
           191,
           76,
           12,
           {}},
          {u"Static", u"SortColumn", -1, kLabel, 0, 144, 193, 42, 8, {}},
          {u"ComboBox",
           u"",
           kSortColumn,
           kVisible | CBS_SIMPLE | CBS_SORT,
           0,
           188,
           191,
           80,
           12,
           {}},
          {u"Button", u"Bind Data", -1, kGroup, 0, 5, 217, 268, 38, {}},
          {u"Static", u"Bind Column", -1, kLabel, 0, 11, 234, 48, 8, {}},
          {u"Edit", u"", kBindColumn, kEdit, 0, 60, 232, 75, 14, {}},
      });
  return page;
}

int CLuComboUPropPage::ChangeSlot(int id) {
  for (size_t i = 0; i < kFlagged.size(); ++i) {
    if (kFlagged[i] == id) return static_cast<int>(i);
  }
  return -1;
}

void CLuComboUPropPage::MarkChanged(int id) {
  const int slot = ChangeSlot(id);
  if (slot >= 0) changed_[static_cast<size_t>(slot)] = true;
}

bool CLuComboUPropPage::Changed(int id) const {
  const int slot = ChangeSlot(id);
  return slot >= 0 && changed_[static_cast<size_t>(slot)];
}

void CLuComboUPropPage::OnInitDialog() {
  ++filling_;
  static constexpr std::u16string_view kStyles[] = {
      u"Multi Column Dropdown", u"Multi Column Dropdown List", u"Single Column Dropdown",
      u"Single Column DropdownList"};
  FillCombo(kComboStyle, kStyles);
  static constexpr std::u16string_view kCases[] = {u"None", u"Upper", u"Downer"};
  FillCombo(kUpperCase, kCases);
  SendMessageW(Item(kIndexSpin), UDM_SETBUDDY, reinterpret_cast<WPARAM>(Item(kIndex)), 0);
  SendMessageW(Item(kMaxLengthSpin), UDM_SETBUDDY, reinterpret_cast<WPARAM>(Item(kMaxLength)), 0);
  changed_.assign(kFlagged.size(), false);
  index_edited_ = max_length_edited_ = false;

  CComPtr<IOleClientSite> site;
  for (auto& object : Objects()) site = ClientSiteOf(object);
  datasets_ = HostPageDataSets(site);
  ClearCombo(kComboDataId);
  for (const PagePeer& peer : datasets_) AddComboItem(kComboDataId, peer.id);
  --filling_;
  LoadProperties(-1);
}

void CLuComboUPropPage::SetSpin(int spin, int max, LONG pos) {
  SendMessageW(Item(spin), UDM_SETRANGE32, 0, max);
  SendMessageW(Item(spin), UDM_SETPOS32, 0, pos);
}

void CLuComboUPropPage::LoadProperties(DISPID id) {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<IComboU> combo = ComQuery<IComboU>(Objects()[0]);
  if (!combo) return;
  ++filling_;
  const bool all = id == -1;
  auto wants = [&](DISPID one) { return all || id == one; };
  auto check = [&](int box, HRESULT (IComboU::*get)(VARIANT_BOOL*)) {
    VARIANT_BOOL value = VARIANT_FALSE;
    (combo.p->*get)(&value);
    SetChecked(box, value != VARIANT_FALSE);
  };
  auto text = [&](int field, HRESULT (IComboU::*get)(BSTR*), std::u16string* remembered) {
    std::u16string value = Read(combo, get);
    SetText(field, value);
    if (remembered) *remembered = std::move(value);
  };
  if (wants(DISPID_COMBO_Enable)) check(kEnable, &IComboU::get_Enable);
  if (wants(DISPID_COMBO_ComboStyle)) {
    LONG style = 0;
    combo->get_ComboStyle(&style);
    SelectCombo(kComboStyle, style - 2);
  }
  if (wants(DISPID_COMBO_Index)) {
    combo->get_Index(&loaded_.index);
    SetSpin(kIndexSpin, kIndexMax, loaded_.index);
  }
  if (wants(DISPID_COMBO_InheritColor)) check(kInheritColor, &IComboU::get_InheritColor);
  if (wants(DISPID_COMBO_Sort)) check(kSort, &IComboU::get_Sort);
  if (wants(DISPID_COMBO_DisableBackColor)) {
    text(kDisableBackColor, &IComboU::get_DisableBackColor, &loaded_.disable_back_color);
    swatch_colour_ = static_cast<COLORREF>(ParseColor(loaded_.disable_back_color.c_str(), TRUE));
    InvalidateRect(Item(kSwatch), nullptr, TRUE);
  }
  if (wants(DISPID_COMBO_UpperCase)) {
    LONG upper = 0;
    combo->get_UpperCase(&upper);
    SelectCombo(kUpperCase, upper);
  }
  if (wants(DISPID_COMBO_MaxLength)) {
    combo->get_MaxLength(&loaded_.max_length);
    SetSpin(kMaxLengthSpin, kMaxLengthMax, loaded_.max_length);
  }
  if (wants(DISPID_COMBO_EditExprFormat))
    text(kEditExprFormat, &IComboU::get_EditExprFormat, &loaded_.edit_expr_format);
  if (wants(DISPID_COMBO_ListExprFormat))
    text(kListExprFormat, &IComboU::get_ListExprFormat, &loaded_.list_expr_format);
  if (wants(DISPID_COMBO_ComboDataID)) text(kComboDataId, &IComboU::get_ComboDataID, nullptr);
  if (wants(DISPID_COMBO_SyncComboData)) check(kSyncComboData, &IComboU::get_SyncComboData);
  if (wants(DISPID_COMBO_CBData)) text(kCBData, &IComboU::get_CBData, &loaded_.cb_data);
  if (wants(DISPID_COMBO_CBDataColumns))
    text(kCBDataColumns, &IComboU::get_CBDataColumns, &loaded_.cb_data_columns);
  if (wants(DISPID_COMBO_SearchColumn)) text(kSearchColumn, &IComboU::get_SearchColumn, nullptr);
  if (wants(DISPID_COMBO_SortColumn)) text(kSortColumn, &IComboU::get_SortColumn, nullptr);
  if (wants(DISPID_COMBO_BindColumn))
    text(kBindColumn, &IComboU::get_BindColumn, &loaded_.bind_column);
  --filling_;
}

void CLuComboUPropPage::OnObjectChanged(DISPID id) {
  LoadProperties(id);
  SetDirty(false);
}

void CLuComboUPropPage::OnNumberEdited(int id, int spin, int max) {
  (id == kIndex ? index_edited_ : max_length_edited_) = true;
  BOOL ok = FALSE;
  const UINT value = GetDlgItemInt(Dialog(), id, &ok, FALSE);
  if (ok && value <= static_cast<UINT>(max)) {
    MarkChanged(id);
    SetDirty(true);
    return;
  }
  // Out of range: the spinner takes the low 16 bits and shows the nearest allowed value;
  // the number it writes back is no further edit.
  ++filling_;
  SendMessageW(Item(spin), UDM_SETPOS, 0, MAKELPARAM(value & 0xFFFF, 0));
  --filling_;
}

void CLuComboUPropPage::OnCommand(int id, WORD code) {
  if (filling_) return;
  switch (id) {
    case kEnable:
    case kInheritColor:
    case kSort:
    case kSyncComboData:
      if (code != BN_CLICKED) break;
      MarkChanged(id);
      SetDirty(true);
      return;
    case kComboStyle:
    case kUpperCase:
      if (code != CBN_SELCHANGE) break;
      MarkChanged(id);
      SetDirty(true);
      return;
    case kComboDataId:
    case kSearchColumn:
    case kSortColumn:
      if (code != CBN_SELCHANGE && code != CBN_EDITCHANGE) break;
      MarkChanged(id);
      SetDirty(true);
      return;
    case kIndex:
    case kMaxLength:
      if (code != EN_CHANGE) break;
      OnNumberEdited(id, id == kIndex ? kIndexSpin : kMaxLengthSpin,
                     id == kIndex ? kIndexMax : kMaxLengthMax);
      return;
    case kCBData:
    case kEditExprFormat:
    case kListExprFormat:
    case kCBDataColumns:
    case kBindColumn:
    case kDisableBackColor:
      if (code != EN_CHANGE) break;
      MarkChanged(id);
      SetDirty(true);
      return;
    case kSwatch:
      if (code != STN_CLICKED) break;
      ChooseColour();
      return;
    default:
      break;
  }
  // Any other command: a column field that sends one becomes the target of column picks;
  // any other sender forgets it.
  target_ = id == kSearchColumn || id == kSortColumn ? id : 0;
}

HRESULT CLuComboUPropPage::OnRecord(const plat::win::DesignToolRecord& record) {
  const auto* pick = dynamic_cast<const ColumnPick*>(&record);
  if (!pick) return S_FALSE;
  if (pick->cleared || !pick->HasColumn()) return S_OK;
  const int found = FindPeerByDataId(datasets_, pick->data_source, true);
  if (found < 0 || !target_) return S_OK;
  const int target = target_;
  ++filling_;
  SetText(target, pick->Column());
  SetText(kComboDataId, datasets_[static_cast<size_t>(found)].id);
  --filling_;
  SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(target, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Item(target)));
  // The dataset id the pick put into the box is written with the column.
  MarkChanged(kComboDataId);
  SetDirty(true);
  return S_OK;
}

void CLuComboUPropPage::ChooseColour() {
  COLORREF chosen = 0;
  if (!ChooseDesignColor(Dialog(), last_chosen_colour, &chosen)) return;
  last_chosen_colour = chosen;
  swatch_colour_ = chosen;
  SetDlgItemColor(Dialog(), kDisableBackColor, chosen);  // its EN_CHANGE marks the change
  InvalidateRect(Item(kSwatch), nullptr, TRUE);
}

HBRUSH CLuComboUPropPage::OnCtlColorStatic(HDC, HWND control) {
  if (GetDlgCtrlID(control) != kSwatch || swatch_colour_ > 0xFFFFFF) return nullptr;
  return SwatchBrush(swatch_colour_);
}

HRESULT CLuComboUPropPage::ApplyToObjects() {
  const VARIANT_BOOL enable = Checked(kEnable) ? VARIANT_TRUE : VARIANT_FALSE;
  const LONG style = ComboSelection(kComboStyle) + 2;
  BOOL ok = FALSE;
  const LONG index = static_cast<LONG>(GetDlgItemInt(Dialog(), kIndex, &ok, TRUE));
  const VARIANT_BOOL inherit = Checked(kInheritColor) ? VARIANT_TRUE : VARIANT_FALSE;
  const VARIANT_BOOL sort = Checked(kSort) ? VARIANT_TRUE : VARIANT_FALSE;
  const std::u16string disable_back_color = Text(kDisableBackColor);
  const LONG upper = ComboSelection(kUpperCase);
  const LONG max_length = static_cast<LONG>(GetDlgItemInt(Dialog(), kMaxLength, &ok, TRUE));
  const std::u16string edit_expr = Text(kEditExprFormat), list_expr = Text(kListExprFormat);
  const std::u16string data_id = Text(kComboDataId);
  const VARIANT_BOOL sync = Checked(kSyncComboData) ? VARIANT_TRUE : VARIANT_FALSE;
  const std::u16string cb_data = Text(kCBData), cb_columns = Text(kCBDataColumns);
  const std::u16string search = Text(kSearchColumn), sort_column = Text(kSortColumn);
  const std::u16string bind_column = Text(kBindColumn);

  for (auto& object : Objects()) {
    CComPtr<IComboU> combo = ComQuery<IComboU>(object);
    if (!combo) continue;
    HRESULT hr = S_OK;
    auto put_text = [&](HRESULT (IComboU::*put)(BSTR), const std::u16string& value) {
      if (FAILED(hr)) return;
      CComBSTR bstr(value.c_str());
      hr = (combo.p->*put)(bstr);
    };
    auto put = [&](auto member, auto value) {
      if (SUCCEEDED(hr)) hr = (combo.p->*member)(value);
    };
    if (Changed(kEnable)) put(&IComboU::put_Enable, enable);
    if (Changed(kComboStyle)) put(&IComboU::put_ComboStyle, style);
    // An untouched Index is not written: a control without a selection (-1) shows 0 in the
    // spinner, and writing that would select its first item.
    if (index_edited_ && index != loaded_.index) put(&IComboU::put_Index, index);
    if (Changed(kInheritColor)) put(&IComboU::put_InheritColor, inherit);
    if (Changed(kSort)) put(&IComboU::put_Sort, sort);
    if (!SameText(disable_back_color, loaded_.disable_back_color))
      put_text(&IComboU::put_DisableBackColor, disable_back_color);
    if (Changed(kUpperCase)) put(&IComboU::put_UpperCase, upper);
    if (max_length_edited_ && max_length != loaded_.max_length)
      put(&IComboU::put_MaxLength, max_length);
    if (!SameText(edit_expr, loaded_.edit_expr_format))
      put_text(&IComboU::put_EditExprFormat, edit_expr);
    if (!SameText(list_expr, loaded_.list_expr_format))
      put_text(&IComboU::put_ListExprFormat, list_expr);
    if (Changed(kComboDataId)) put_text(&IComboU::put_ComboDataID, data_id);
    if (Changed(kSyncComboData)) put(&IComboU::put_SyncComboData, sync);
    if (!SameText(cb_data, loaded_.cb_data)) put_text(&IComboU::put_CBData, cb_data);
    if (!SameText(cb_columns, loaded_.cb_data_columns))
      put_text(&IComboU::put_CBDataColumns, cb_columns);
    if (Changed(kSearchColumn)) put_text(&IComboU::put_SearchColumn, search);
    if (Changed(kSortColumn)) put_text(&IComboU::put_SortColumn, sort_column);
    if (!SameText(bind_column, loaded_.bind_column))
      put_text(&IComboU::put_BindColumn, bind_column);
    if (FAILED(hr)) {
      ReportPutFailure(hr);
      return E_FAIL;
    }
  }
  return S_OK;
}
