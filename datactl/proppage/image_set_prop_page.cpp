// The image set page: its dialog, the DataID builder behind its fields, and Apply.
#include "datactl/proppage/image_set_prop_page.h"

#include "datactl/proppage/data_id_text.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/win/controls.h"
#include "platform/win/dialog_items.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "support/ascii.h"

using namespace image_set_page;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogTemplate;
using plat::win::page_items::PageTemplate;

namespace {

constexpr DWORD kVisible = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kEdit = kVisible | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kCheck = kVisible | BS_AUTOCHECKBOX;
constexpr DWORD kButton = kVisible | BS_PUSHBUTTON;
constexpr std::u16string_view kParameters[] = {u"quarn_dataid4", u"quarn_dataid"};

size_t FindNoCase(std::u16string_view text, std::u16string_view pattern) {
  for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    if (support::EqualNoCaseAscii(text.substr(i, pattern.size()), pattern)) return i;
  }
  return std::u16string_view::npos;
}

std::u16string TrimSlashes(std::u16string_view text) {
  while (!text.empty() && text.front() == u'/') text.remove_prefix(1);
  while (!text.empty() && text.back() == u'/') text.remove_suffix(1);
  return std::u16string(text);
}

}  // namespace

HRESULT RegisterLuImageSetUProp() {
  return plat::RegisterComClassOf<CLuImageSetUProp>(
      CLSID_LuImageSetUProp, u"ImageData.LuImageSetUProp.1", u"ImageData.LuImageSetUProp",
      u"LuImageSetUProp Class");
}

const DialogTemplate& CLuImageSetUProp::Template() const {
  static const DialogTemplate page =
      PageTemplate(250, 230, u"",
                   {
                       {u"Button", u"DataID", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 4, 236, 34, {}},
                       {u"Edit", u"", kDataId, kEdit, 0, 13, 16, 224, 14, {}},
                       {u"Button", u"CacheLoad", kCacheLoad, kCheck, 0, 13, 44, 60, 12, {}},
                       {u"Button", u"SyncLoad", kSyncLoad, kCheck, 0, 80, 44, 60, 12, {}},
                       {u"Static", u"Server IP : ", -1, WS_VISIBLE, 0, 13, 64, 70, 12, {}},
                       {u"Edit", u"", kServer, kEdit, 0, 90, 62, 147, 14, {}},
                       {u"Static", u"WebAgentName : ", -1, WS_VISIBLE, 0, 13, 80, 70, 12, {}},
                       {u"Edit", u"", kAgent, kEdit, 0, 90, 78, 147, 14, {}},
                       {u"Static", u"QuarnDataID : ", -1, WS_VISIBLE, 0, 13, 96, 70, 12, {}},
                       {u"ComboBox",
                        u"",
                        kParameter,
                        kVisible | CBS_DROPDOWN | WS_VSCROLL,
                        0,
                        90,
                        94,
                        147,
                        60,
                        {}},
                       {u"Static", u"ServiceID : ", -1, WS_VISIBLE, 0, 13, 112, 70, 12, {}},
                       {u"Edit", u"", kServiceId, kEdit, 0, 90, 110, 147, 14, {}},
                       {u"Static", u"Input Variable ID : ", -1, WS_VISIBLE, 0, 13, 130, 70, 12, {}},
                       {u"ComboBox",
                        u"",
                        kVariableId,
                        kVisible | CBS_DROPDOWN | WS_VSCROLL,
                        0,
                        90,
                        128,
                        147,
                        60,
                        {}},
                       {u"Static", u"Input Variable : ", -1, WS_VISIBLE, 0, 13, 146, 70, 12, {}},
                       {u"Edit", u"", kVariable, kEdit, 0, 90, 144, 147, 14, {}},
                       {u"Button", u"Add", kAdd, kButton, 0, 90, 162, 40, 14, {}},
                       {u"Button", u"Delete", kDelete, kButton, 0, 140, 162, 40, 14, {}},
                       {u"Button", u"Modify", kModify, kButton, 0, 190, 162, 40, 14, {}},
                       {WC_LISTVIEWW,
                        u"",
                        kList,
                        kVisible | WS_BORDER | LVS_REPORT | LVS_SINGLESEL,
                        0,
                        13,
                        180,
                        224,
                        44,
                        {}},
                   });
  return page;
}

void CLuImageSetUProp::OnInitDialog() {
  HWND list = Item(kList);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, 0x33);
  plat::win::ListViewAddColumn(list, u"Input Variable ID", 120);
  plat::win::ListViewAddColumn(list, u"Input Variable", 110);
  FillCombo(kParameter, kParameters);
  SelectCombo(kParameter, 0);
  SendMessageW(Item(kDataId), EM_LIMITTEXT, 0, 0);

  if (Objects().empty()) return;
  CComPtr<IImageSetU> images = ComQuery<IImageSetU>(Objects()[0]);
  if (!images) return;
  CComBSTR data_id;
  BOOL cache = FALSE, sync = FALSE;
  images->get_DataID(&data_id);
  images->get_CacheLoad(&cache);
  images->get_SyncLoad(&sync);
  SetChecked(kCacheLoad, cache != FALSE);
  SetChecked(kSyncLoad, sync != FALSE);
  building_ = true;  // the fields fill from the DataID; nothing rebuilds it meanwhile
  SetText(kDataId, data_id.view());
  DataIdParts parts;
  bool split = false;
  if (FindNoCase(data_id.view(), u"?quarn_dataid") != std::u16string_view::npos) {
    split = SplitImageSetDataID(data_id.view(), &parts);
    SetText(kServer, parts.server);
    SetText(kAgent, parts.agent);
    SelectCombo(kParameter, support::EqualNoCaseAscii(parts.parameter, u"quarn_dataid4") ? 0 : 1);
    SetText(kServiceId, parts.service_id);
    variables_ = parts.variables;
    ShowVariables();
    if (!variables_.empty()) {
      SetText(kVariableId, variables_[0].first);
      SetText(kVariable, variables_[0].second);
    }
  }
  building_ = false;
  // A DataID the builder could not split whole stays as written.
  if (split) Rebuild();
}

void CLuImageSetUProp::Rebuild() {
  if (building_) return;
  DataIdParts parts;
  parts.server = Text(kServer);
  parts.agent = Text(kAgent);
  parts.parameter = Text(kParameter);
  parts.service_id = Text(kServiceId);
  parts.variables = variables_;
  if (std::optional<std::u16string> text = BuildImageSetDataID(parts)) SetText(kDataId, *text);
}

void CLuImageSetUProp::ShowVariables() {
  HWND list = Item(kList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (const auto& [name, value] : variables_) {
    const std::u16string cells[] = {name, value};
    plat::win::ListViewInsertRow(list, -1, cells);
  }
}

void CLuImageSetUProp::OnCommand(int id, WORD code) {
  variable_box_last_ = id == kVariableId;
  switch (id) {
    case kDataId:
      if (code == EN_CHANGE) SetDirty(true);
      return;
    case kCacheLoad:
    case kSyncLoad:
      if (code == BN_CLICKED) SetDirty(true);
      return;
    case kServer:
    case kServiceId:
    case kAgent:
      if (code == EN_CHANGE && !building_) {
        Rebuild();
        SetDirty(true);
      }
      return;
    case kParameter:
      if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && !building_) {
        Rebuild();
        SetDirty(true);
      }
      return;
    default:
      break;
  }
  if (code != BN_CLICKED) return;
  const std::u16string name = Text(kVariableId);
  const std::u16string value = Text(kVariable);
  const bool have_row = selected_ >= 0 && static_cast<size_t>(selected_) < variables_.size();
  if (id == kAdd) {
    if (name.empty()) return;
    variables_.emplace_back(name, value);
    selected_ = -1;
  } else if (id == kModify) {
    if (!have_row || name.empty()) return;
    variables_[static_cast<size_t>(selected_)].first = name;
    if (!value.empty()) variables_[static_cast<size_t>(selected_)].second = value;
    selected_ = -1;
  } else if (id == kDelete) {
    if (!have_row) return;
    variables_.erase(variables_.begin() + selected_);
    selected_ = -1;
  } else {
    return;
  }
  ShowVariables();
  Rebuild();
  SetDirty(true);
}

void CLuImageSetUProp::OnNotify(const NMHDR& header) {
  if (header.idFrom != static_cast<UINT_PTR>(kList) || header.code != NM_CLICK) return;
  int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
  selected_ = row >= 0 && static_cast<size_t>(row) < variables_.size() ? row : -1;
  if (selected_ < 0) return;
  SetText(kVariableId, variables_[static_cast<size_t>(selected_)].first);
  SetText(kVariable, variables_[static_cast<size_t>(selected_)].second);
}

HRESULT CLuImageSetUProp::ApplyToObjects() {
  const std::u16string data_id = Text(kDataId);
  const BOOL cache = Checked(kCacheLoad) ? VARIANT_TRUE : VARIANT_FALSE;
  const BOOL sync = Checked(kSyncLoad) ? VARIANT_TRUE : VARIANT_FALSE;
  for (auto& object : Objects()) {
    CComPtr<IImageSetU> images = ComQuery<IImageSetU>(object);
    if (!images) return ReportPutFailure(E_NOINTERFACE);
    CComBSTR text(data_id.c_str());
    HRESULT hr = images->put_DataID(text);
    if (SUCCEEDED(hr)) hr = images->put_CacheLoad(cache);
    if (SUCCEEDED(hr)) hr = images->put_SyncLoad(sync);
    if (FAILED(hr)) return ReportPutFailure(hr);
  }
  return S_OK;
}

HRESULT CLuImageSetUProp::OnRecord(const plat::win::DesignToolRecord& record) {
  auto* pick = dynamic_cast<const ImageSetServicePick*>(&record);
  if (!pick) return S_FALSE;
  const bool variable_box = variable_box_last_;
  building_ = true;
  SetText(kServer, u"http://" + pick->server);
  SetText(kAgent, TrimSlashes(pick->agent));
  SetText(kServiceId, pick->service);
  if (variable_box && pick->chosen >= 0 &&
      static_cast<size_t>(pick->chosen) < pick->variables.size()) {
    SetText(kVariableId, pick->variables[static_cast<size_t>(pick->chosen)]);
  }
  building_ = false;
  Rebuild();
  SetDirty(true);
  return S_OK;
}
