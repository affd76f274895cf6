// The binder page: its dialog, the walks of the designed page for dataset ids and bindable
// element ids, the table of records and Apply.
#include "datactl/proppage/binder_prop_page.h"

#include <array>

#include "interfaces/dataset.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/web/page.h"
#include "platform/win/controls.h"
#include "platform/win/dialog_items.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "support/ascii.h"

using namespace binder_page;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogItem;
using plat::win::DialogTemplate;
using plat::win::page_items::PageTemplate;

namespace {

constexpr DWORD kVisible = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kEdit = kVisible | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kCheck = kVisible | BS_AUTOCHECKBOX;
constexpr DWORD kButton = kVisible | BS_PUSHBUTTON;

// The OBJECT classes whose elements are offered as controls to bind ("clsid:" and the class
// id in upper case). The bindable classes of the earlier component line lie outside this
// system, so the list is empty; INPUT, SELECT and TEXTAREA elements are offered regardless.
constexpr std::array<std::u16string_view, 0> kBindableClassIds{};

plat::web::Document* DocumentOf(IOleClientSite* site) {
  plat::web::ClientSite* page_site = plat::web::ClientSite::FromSite(site);
  return page_site ? page_site->GetDocument() : nullptr;
}

std::vector<std::u16string> ListDataSets(IOleClientSite* site) {
  std::vector<std::u16string> ids;
  if (plat::web::Document* document = DocumentOf(site)) {
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      if (element && ComQuery<IDataSetU>(element->Object())) ids.push_back(element->Id());
    }
  }
  return ids;
}

std::vector<std::u16string> ListInputElements(IOleClientSite* site) {
  std::vector<std::u16string> ids;
  if (plat::web::Document* document = DocumentOf(site)) {
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      if (!element) continue;
      const std::u16string& tag = element->TagName();
      if (support::EqualNoCaseAscii(tag, u"INPUT") || support::EqualNoCaseAscii(tag, u"SELECT") ||
          support::EqualNoCaseAscii(tag, u"TEXTAREA")) {
        ids.push_back(element->Id());
      }
    }
  }
  return ids;
}

std::vector<std::u16string> ListObjectElements(IOleClientSite* site, std::u16string_view classid) {
  std::vector<std::u16string> ids;
  if (classid.empty()) return ids;
  if (plat::web::Document* document = DocumentOf(site)) {
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      if (element && support::EqualNoCaseAscii(element->TagName(), u"OBJECT") &&
          support::EqualNoCaseAscii(element->GetAttribute(u"classid"), classid)) {
        ids.push_back(element->Id());
      }
    }
  }
  return ids;
}

}  // namespace

HRESULT RegisterLuBinderUProp() {
  return plat::RegisterComClassOf<CLuBinderUProp>(CLSID_LuBinderUProp, u"Binder.LuBinderUProp.1",
                                                  u"Binder.LuBinderUProp", u"LuBinderUProp Class");
}

const DialogTemplate& CLuBinderUProp::Template() const {
  static const DialogTemplate page = PageTemplate(
      274, 240, u"굴림",
      {
          {u"Button", u"DataID", 220, WS_VISIBLE | BS_GROUPBOX, 0, 7, 8, 112, 38, {}},
          {u"ComboBox",
           u"",
           kDataId,
           kVisible | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL,
           0,
           13,
           23,
           100,
           57,
           {}},
          {u"Button", u"ActiveBind", -1, WS_VISIBLE | BS_GROUPBOX, 0, 203, 8, 64, 38, {}},
          {u"Button", u"Active Bind", kActiveBind, kCheck, 0, 212, 23, 48, 12, {}},
          {u"Button", u"BindInfo", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 55, 261, 177, {}},
          {u"Static", u"Binded Columns", -1, WS_VISIBLE, 0, 13, 71, 56, 8, {}},
          {WC_LISTVIEWW,
           u"List1",
           kList,
           kVisible | WS_BORDER | LVS_REPORT | LVS_SINGLESEL,
           0,
           13,
           84,
           156,
           138,
           {}},
          {u"Static", u"Column : ", -1, WS_VISIBLE, 0, 174, 84, 36, 14, {}},
          {u"ComboBox", u"", kColumn, kVisible | CBS_SIMPLE, 0, 213, 84, 49, 12, {}},
          {u"Static", u"Control ID : ", -1, WS_VISIBLE, 0, 174, 102, 36, 14, {}},
          {u"ComboBox",
           u"",
           kControlId,
           kVisible | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL,
           0,
           213,
           102,
           49,
           80,
           {}},
          {u"Static", u"Param : ", -1, WS_VISIBLE, 0, 174, 120, 36, 14, {}},
          {u"Edit", u"", kParam, kEdit, 0, 213, 120, 49, 12, {}},
          {u"Static", u"Action : ", -1, WS_VISIBLE, 0, 174, 138, 36, 14, {}},
          {u"Edit", u"", kAction, kEdit, 0, 213, 138, 49, 12, {}},
          {u"Static", u"Limit : ", -1, WS_VISIBLE, 0, 174, 154, 36, 14, {}},
          {u"Edit", u"", kLimit, kEdit, 0, 213, 154, 49, 12, {}},
          {u"Button", u"Disable", kDisable, kCheck, 0, 174, 171, 44, 12, {}},
          {u"Button", u"Enable", kEnable, kCheck, 0, 228, 171, 32, 12, {}},
          {u"Button", u"Read Only", kReadOnly, kCheck, 0, 174, 188, 44, 12, {}},
          {u"Button", u"Add", kAdd, kButton, 0, 174, 207, 28, 14, {}},
          {u"Button", u"Modify", kModify, kButton, 0, 205, 207, 28, 14, {}},
          {u"Button", u"Delete", kDelete, kButton, 0, 236, 207, 28, 14, {}},
          // Multi-line: the records it holds are separated by line breaks.
          {u"Edit",
           u"",
           kBindInfo,
           WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL,
           0,
           0,
           213,
           6,
           12,
           {}},
      });
  return page;
}

void CLuBinderUProp::OnInitDialog() {
  HWND list = Item(kList);
  SendMessageW(
      list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
      LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT);
  plat::win::ListViewAddColumn(list, u"Column", 55);
  plat::win::ListViewAddColumn(list, u"Control ID", 65);
  for (std::u16string_view title : {u"Param", u"Action", u"Limit"}) {
    plat::win::ListViewAddColumn(list, title, 55);
  }
  for (std::u16string_view title : {u"Disable", u"Enable", u"Read Only"}) {
    plat::win::ListViewAddColumn(list, title, 55, LVCFMT_CENTER);
  }
  // The hidden BindInfo edit holds a text of any length.
  SendMessageW(Item(kBindInfo), EM_LIMITTEXT, 0, 0);
  ClearCombo(kDataId);

  LoadFromControl(-1);
  rows_ = ParseBindInfoText(Text(kBindInfo));
  ShowRows();

  CComPtr<IOleClientSite> site;
  for (auto& object : Objects()) {
    if (ComQuery<IBinderU>(object) && ComQuery<IOleObject>(object)) site = ClientSiteOf(object);
  }
  for (const std::u16string& id : ListDataSets(site)) AddComboItem(kDataId, id);
  ClearCombo(kControlId);
  for (const std::u16string& id : ListInputElements(site)) AddComboItem(kControlId, id);
  for (std::u16string_view classid : kBindableClassIds) {
    for (const std::u16string& id : ListObjectElements(site, classid)) AddComboItem(kControlId, id);
  }
  if (!rows_.empty()) ShowRowInFields(0);
}

void CLuBinderUProp::LoadFromControl(DISPID selector) {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<IBinderU> binder = ComQuery<IBinderU>(Objects()[0]);
  if (!binder) return;
  if (selector == DISPID_IBinderU_DataID || selector == -1) {
    CComBSTR value;
    binder->get_DataID(&value);
    SetText(kDataId, value.view());
  }
  if (selector == DISPID_IBinderU_ActiveBind || selector == -1) {
    VARIANT_BOOL value = VARIANT_FALSE;
    binder->get_ActiveBind(&value);
    SetChecked(kActiveBind, value != VARIANT_FALSE);
  }
  if (selector == DISPID_IBinderU_BindInfo || selector == -1) {
    CComBSTR value;
    binder->get_BindInfo(&value);
    SetText(kBindInfo, value.view());
  }
}

void CLuBinderUProp::OnObjectChanged(DISPID id) {
  LoadFromControl(id);
  SetDirty(false);
}

void CLuBinderUProp::OnCommand(int id, WORD code) {
  switch (id) {
    case kDataId:
      if (code == CBN_EDITCHANGE || code == CBN_SELCHANGE) SetDirty(true);
      break;
    case kActiveBind:
      if (code == BN_CLICKED) SetDirty(true);
      break;
    case kBindInfo:
      if (code == EN_CHANGE) SetDirty(true);
      break;
    case kAdd:
      if (code == BN_CLICKED) OnAdd();
      break;
    case kModify:
      if (code == BN_CLICKED) OnModify();
      break;
    case kDelete:
      if (code == BN_CLICKED) OnDelete();
      break;
    default:
      break;
  }
}

void CLuBinderUProp::OnNotify(const NMHDR& header) {
  if (header.idFrom == static_cast<UINT_PTR>(kList) && header.code == NM_CLICK) {
    OnListClick(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
  }
}

BindRow CLuBinderUProp::RowFromFields() const {
  BindRow row;
  row.Col = Text(kColumn);
  row.Ctrl = Text(kControlId);
  row.Param = Text(kParam);
  row.Action = Text(kAction);
  row.Limit = Text(kLimit);
  if (Checked(kDisable)) row.Disable = u"disabled";
  if (Checked(kEnable)) row.Enable = u"enable";
  row.read_only = Checked(kReadOnly);
  return row;
}

void CLuBinderUProp::OnAdd() {
  BindRow row = RowFromFields();
  if (row.Col.empty() || row.Ctrl.empty() || row.Param.empty()) return;
  rows_.push_back(std::move(row));
  ShowRows();
  WriteBindInfo();
  selected_ = -1;
  SetDirty(true);
}

void CLuBinderUProp::OnModify() {
  if (selected_ < 0 || static_cast<size_t>(selected_) >= rows_.size()) return;
  BindRow& row = rows_[static_cast<size_t>(selected_)];
  row.Col = Text(kColumn);
  row.Ctrl = Text(kControlId);
  row.Param = Text(kParam);
  row.Action = Text(kAction);
  row.Limit = Text(kLimit);
  // A box that is not ticked leaves its cell as it was.
  if (Checked(kDisable)) row.Disable = u"disabled";
  if (Checked(kEnable)) row.Enable = u"enable";
  if (Checked(kReadOnly)) row.read_only = true;
  row.verbatim.clear();  // the author rewrote the record: the page writes it now
  ShowRows();
  WriteBindInfo();
  selected_ = -1;
  SetDirty(true);
}

void CLuBinderUProp::OnDelete() {
  if (selected_ < 0 || static_cast<size_t>(selected_) >= rows_.size()) return;
  rows_.erase(rows_.begin() + selected_);
  ShowRows();
  WriteBindInfo();
  selected_ = -1;
  SetDirty(true);
}

void CLuBinderUProp::OnListClick(int row) {
  selected_ = row;
  if (row >= 0) ShowRowInFields(row);
}

void CLuBinderUProp::ShowRowInFields(int index) {
  if (index < 0 || static_cast<size_t>(index) >= rows_.size()) return;
  const BindRow& row = rows_[static_cast<size_t>(index)];
  SetText(kColumn, row.Col);
  SetText(kControlId, row.Ctrl);
  SetText(kParam, row.Param);
  SetText(kAction, row.Action);
  SetText(kLimit, row.Limit);
  SetChecked(kDisable, support::EqualNoCaseAscii(row.Disable, u"disabled"));
  SetChecked(kEnable, support::EqualNoCaseAscii(row.Enable, u"enable"));
  SetChecked(kReadOnly, row.read_only);
}

void CLuBinderUProp::ShowRows() {
  HWND list = Item(kList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (const BindRow& row : rows_) {
    const std::u16string cells[] = {
        row.Col,   row.Ctrl,    row.Param,  row.Action,
        row.Limit, row.Disable, row.Enable, row.read_only ? u"TRUE" : u""};
    plat::win::ListViewInsertRow(list, -1, cells);
  }
}

void CLuBinderUProp::WriteBindInfo() { SetText(kBindInfo, BuildBindInfoText(rows_)); }

HRESULT CLuBinderUProp::ApplyToObjects() {
  const std::u16string data_id = Text(kDataId);
  const std::u16string bind_info = Text(kBindInfo);
  const VARIANT_BOOL active = Checked(kActiveBind) ? VARIANT_TRUE : VARIANT_FALSE;
  for (auto& object : Objects()) {
    CComPtr<IBinderU> binder = ComQuery<IBinderU>(object);
    if (!binder) return ReportPutFailure(E_NOINTERFACE);
    CComBSTR id(data_id.c_str());
    HRESULT hr = binder->put_DataID(id);
    if (SUCCEEDED(hr)) hr = binder->put_ActiveBind(active);
    CComBSTR info(bind_info.c_str());
    if (SUCCEEDED(hr)) hr = binder->put_BindInfo(info);
    if (FAILED(hr)) return ReportPutFailure(hr);
  }
  return S_OK;
}
