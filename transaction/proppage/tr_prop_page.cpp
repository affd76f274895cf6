// The transaction page: its dialog, the two list editors, SetServiceData and Apply.
#include "transaction/proppage/tr_prop_page.h"

#include "interfaces/dataset.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/web/page.h"
#include "platform/win/controls.h"
#include "platform/win/list_view.h"
#include "platform/win/message_queue.h"
#include "support/ascii.h"
#include "transaction/tr_control.h"

using namespace tr_page;
using plat::CComBSTR;
using plat::CComPtr;
using plat::ComQuery;
using plat::win::DialogTemplate;

namespace {

constexpr DWORD kVisible = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kEdit = kVisible | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kCheck = kVisible | BS_AUTOCHECKBOX;
constexpr DWORD kButton = kVisible | BS_PUSHBUTTON;
constexpr DWORD kList = kVisible | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
constexpr DWORD kListStyles =
    LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_HEADERDRAGDROP;

constexpr std::u16string_view kKeyNames[] = {u"quarn_dataid4", u"quarn_dataid"};
constexpr std::u16string_view kStatusResets[] = {u"0 : Change the U/I/D status to Normal",
                                                 u"1 : Reload to Server", u"2 : None"};
constexpr std::u16string_view kProtocols[] = {u"0 : Data Buffer", u"1 : New Packet"};

std::u16string Trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() == u'/') text.remove_prefix(1);
  while (!text.empty() && text.back() == u'/') text.remove_suffix(1);
  return std::u16string(text);
}

// "JSP" and "ASPX" services (by the text after the last ".") are paths of their own.
bool IsPageService(std::u16string_view service) {
  size_t dot = service.rfind(u'.');
  if (dot == std::u16string_view::npos) return false;
  std::u16string_view ext = service.substr(dot + 1);
  return support::EqualNoCaseAscii(ext, u"JSP") || support::EqualNoCaseAscii(ext, u"ASPX");
}

}  // namespace

HRESULT RegisterLuLogicalTRUPropPage() {
  return plat::RegisterComClassOf<CTRPropPage>(
      CLSID_LuLogicalTRUPropPage, u"Transaction.LuLogicalTRUPropPage.1",
      u"Transaction.LuLogicalTRUPropPage", u"CTRPropPage Class");
}

const DialogTemplate& CTRPropPage::Template() const {
  static const DialogTemplate page = [] {
    DialogTemplate t;
    t.cx = 290;
    t.cy = 324;
    t.font_face = u"Gulim";
    auto label = [](std::u16string_view text, short x, short y) {
      return plat::win::DialogItem{u"Static", std::u16string(text),
                                   -1,        WS_VISIBLE | SS_RIGHT,
                                   0,         static_cast<short>(x - 46),
                                   y,         44,
                                   12,        {}};
    };
    t.items = {
        {u"Button", u"Connection Info", -1, WS_VISIBLE | BS_GROUPBOX, 0, 8, 9, 274, 51, {}},
        {u"Button", u"Connection Option", -1, WS_VISIBLE | BS_GROUPBOX, 0, 8, 66, 274, 52, {}},
        {u"Button", u"KeyValue", -1, WS_VISIBLE | BS_GROUPBOX, 0, 9, 125, 274, 108, {}},
        {u"Button", u"Parameters", -1, WS_VISIBLE | BS_GROUPBOX, 0, 9, 239, 274, 74, {}},
        label(u"Server IP : ", 54, 22),
        {u"Edit", u"", kServerIp, kEdit, 0, 54, 22, 97, 14, {}},
        label(u"Key Name : ", 201, 22),
        {u"ComboBox",
         u"",
         kKeyName,
         kVisible | CBS_DROPDOWNLIST | WS_VSCROLL,
         0,
         201,
         22,
         74,
         80,
         {}},
        label(u"Action : ", 54, 40),
        {u"Edit", u"", kAction, kEdit, 0, 54, 40, 221, 14, {}},
        label(u"Protocol for DataSet : ", 90, 79),
        {u"ComboBox",
         u"",
         kProtocol,
         kVisible | CBS_DROPDOWNLIST | WS_VSCROLL,
         0,
         90,
         79,
         104,
         80,
         {}},
        {u"Button", u"Send Null DataSet", kSendNullData, kCheck, 0, 205, 79, 70, 12, {}},
        label(u"Status after Reset : ", 90, 97),
        {u"ComboBox",
         u"",
         kStatusReset,
         kVisible | CBS_DROPDOWNLIST | WS_VSCROLL,
         0,
         90,
         97,
         104,
         80,
         {}},
        {u"Button", u"Use SSL", kSsl, kCheck, 0, 205, 97, 70, 14, {}},
        {WC_LISTVIEWW, u"", kKeyValueList, kList, 0, 18, 139, 144, 85, {}},
        label(u"ServiceName : ", 218, 140),
        {u"ComboBox", u"", kServiceName, kVisible | CBS_SIMPLE, 0, 218, 140, 59, 12, {}},
        label(u"Type : ", 217, 158),
        {u"Button",
         u"Input",
         kInput,
         kVisible | WS_GROUP | BS_AUTORADIOBUTTON,
         0,
         217,
         158,
         26,
         14,
         {}},
        {u"Button", u"Output", kOutput, kVisible | BS_AUTORADIOBUTTON, 0, 245, 158, 33, 14, {}},
        label(u"RecordSet ID : ", 218, 174),
        {u"ComboBox", u"", kRecordSetId, kVisible | CBS_SIMPLE, 0, 218, 174, 59, 12, {}},
        label(u"DataSet ID : ", 218, 191),
        {u"ComboBox",
         u"",
         kDataSetId,
         kVisible | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL,
         0,
         218,
         191,
         59,
         80,
         {}},
        {u"Button", u"Add", kKeyValueAdd, kButton, 0, 181, 210, 30, 14, {}},
        {u"Button", u"Modify", kKeyValueModify, kButton, 0, 214, 210, 30, 14, {}},
        {u"Button", u"Delete", kKeyValueDelete, kButton, 0, 247, 210, 30, 14, {}},
        {WC_LISTVIEWW, u"", kParametersList, kList, 0, 18, 253, 144, 51, {}},
        label(u"Input Variable : ", 218, 253),
        {u"ComboBox", u"", kInputVariable, kVisible | CBS_SIMPLE, 0, 218, 253, 59, 12, {}},
        label(u"Input Value : ", 218, 270),
        {u"Edit", u"", kInputValue, kEdit, 0, 218, 270, 59, 14, {}},
        {u"Button", u"Add", kParametersAdd, kButton, 0, 181, 289, 30, 14, {}},
        {u"Button", u"Modify", kParametersModify, kButton, 0, 214, 289, 30, 14, {}},
        {u"Button", u"Delete", kParametersDelete, kButton, 0, 247, 289, 30, 14, {}},
        {u"Edit", u"", kKeyValueText, WS_BORDER | ES_AUTOHSCROLL, 0, 1, 275, 6, 12, {}},
        {u"Edit", u"", kParametersText, WS_BORDER | ES_AUTOHSCROLL, 0, 1, 298, 6, 12, {}},
    };
    return t;
  }();
  return page;
}

void CTRPropPage::OnInitDialog() {
  kv_selected_ = parameter_selected_ = -1;
  HWND kv = Item(kKeyValueList);
  SendMessageW(kv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, kListStyles);
  plat::win::ListViewAddColumn(kv, u"Service Name", 85);
  plat::win::ListViewAddColumn(kv, u"I/O", 30, LVCFMT_CENTER);
  plat::win::ListViewAddColumn(kv, u"RecordSet ID", 75);
  plat::win::ListViewAddColumn(kv, u"DataSet ID", 80);
  HWND params = Item(kParametersList);
  SendMessageW(params, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, kListStyles);
  plat::win::ListViewAddColumn(params, u"Input Variable", 110);
  plat::win::ListViewAddColumn(params, u"Input Value", 135);
  for (int id : {kKeyValueText, kParametersText}) SendMessageW(Item(id), EM_LIMITTEXT, 0, 0);

  FillCombo(kKeyName, kKeyNames);
  SelectCombo(kKeyName, 0);
  CheckRadioButton(Dialog(), kInput, kOutput, kInput);
  FillCombo(kStatusReset, kStatusResets);
  SelectCombo(kStatusReset, 0);
  FillCombo(kProtocol, kProtocols);
  SelectCombo(kProtocol, 0);

  InitializeControlsFromObject(-1);

  // The mapping is listed only when the control reads the page's rewriting of it as it reads
  // the text itself; otherwise the text stays as written.
  const std::u16string key_value = Text(kKeyValueText);
  kv_listed_ = !key_value.empty() && PageReadsKeyValueLikeControl(key_value, key_name_);
  kv_rows_ = kv_listed_ ? KeyValueRows(SeparateKeyValue(key_value)) : std::vector<KeyValueRow>{};
  ShowKeyValueList();
  parameters_ = SeparateParameters(Text(kParametersText));
  ShowParametersList();

  CComPtr<IOleClientSite> site;
  for (auto& object : Objects()) {
    if (ComQuery<ILogicalTrU>(object)) site = ClientSiteOf(object);
  }
  std::vector<std::u16string> datasets;
  plat::web::ClientSite* page_site = plat::web::ClientSite::FromSite(site);
  if (plat::web::Document* document = page_site ? page_site->GetDocument() : nullptr) {
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      if (element && ComQuery<IDataSetU>(element->Object()) && !element->Id().empty()) {
        datasets.push_back(element->Id());
      }
    }
  }
  if (!datasets.empty()) {
    ClearCombo(kDataSetId);
    for (const std::u16string& id : datasets) AddComboItem(kDataSetId, id);
    SetText(kDataSetId, datasets.front());  // the first in document order, not in sort order
  }
}

void CTRPropPage::InitializeControlsFromObject(DISPID id) {
  if (Objects().empty() || !Dialog()) return;
  CComPtr<ILogicalTrU> tr = ComQuery<ILogicalTrU>(Objects()[0]);
  if (!tr) return;
  auto text = [&](DISPID want, HRESULT (ILogicalTrU::*get)(BSTR*), int control) {
    if (id != -1 && id != want) return;
    CComBSTR value;
    (tr.get()->*get)(&value);
    SetText(control, value.view());
  };
  text(DISPID_ILogicalTrU_ServerIP, &ILogicalTrU::get_ServerIP, kServerIp);
  text(DISPID_ILogicalTrU_Action, &ILogicalTrU::get_Action, kAction);
  if (id == -1 || id == DISPID_ILogicalTrU_KeyName) {
    CComBSTR value;
    tr->get_KeyName(&value);
    key_name_ = std::u16string(value.view());
    key_name_chosen_ = false;
    for (int i = 0; i < 2; ++i) {
      if (key_name_ == kKeyNames[i]) SelectCombo(kKeyName, i);
    }
  }
  text(DISPID_ILogicalTrU_KeyValue, &ILogicalTrU::get_KeyValue, kKeyValueText);
  text(DISPID_ILogicalTrU_Parameters, &ILogicalTrU::get_Parameters, kParametersText);
  if (id == -1 || id == DISPID_ILogicalTrU_StatusResetType) {
    SHORT value = 0;
    tr->get_StatusResetType(&value);
    SelectCombo(kStatusReset, value);
  }
  if (id == -1 || id == DISPID_ILogicalTrU_Protocol) {
    SHORT value = 0;
    tr->get_Protocol(&value);
    SelectCombo(kProtocol, value);
  }
  if (id == -1 || id == DISPID_ILogicalTrU_SSLFlag) {
    VARIANT_BOOL value = VARIANT_FALSE;
    tr->get_SSLFlag(&value);
    SetChecked(kSsl, value != VARIANT_FALSE);
  }
  if (id == -1 || id == DISPID_ILogicalTrU_SendNullData) {
    VARIANT_BOOL value = VARIANT_FALSE;
    tr->get_SendNullData(&value);
    SetChecked(kSendNullData, value != VARIANT_FALSE);
  }
}

void CTRPropPage::OnObjectChanged(DISPID id) {
  InitializeControlsFromObject(id);
  SetDirty(false);
}

void CTRPropPage::OnCommand(int id, WORD code) {
  switch (id) {
    case kServerIp:
    case kAction:
    case kKeyValueText:
    case kParametersText:
      if (code == EN_CHANGE) SetDirty(true);
      return;
    case kKeyName:
      if (code == CBN_SELCHANGE) key_name_chosen_ = true;
      [[fallthrough]];
    case kStatusReset:
    case kProtocol:
      if (code == CBN_EDITCHANGE || code == CBN_SELCHANGE) SetDirty(true);
      return;
    case kSsl:
    case kSendNullData:
      if (code == BN_CLICKED) SetDirty(true);
      return;
    default:
      break;
  }
  if (code != BN_CLICKED) return;
  switch (id) {
    case kKeyValueAdd:
      return OnKeyValueAdd();
    case kKeyValueModify:
      return OnKeyValueModify();
    case kKeyValueDelete:
      return OnKeyValueDelete();
    case kParametersAdd:
      return OnParametersAdd();
    case kParametersModify:
      return OnParametersModify();
    case kParametersDelete:
      return OnParametersDelete();
    default:
      return;
  }
}

void CTRPropPage::OnNotify(const NMHDR& header) {
  if (header.code != NM_CLICK) return;
  const int row = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
  if (header.idFrom == static_cast<UINT_PTR>(kKeyValueList)) {
    kv_selected_ = row >= 0 && static_cast<size_t>(row) < kv_rows_.size() ? row : -1;
    if (kv_selected_ < 0) return;
    const KeyValueRow& r = kv_rows_[static_cast<size_t>(row)];
    SetText(kServiceName, r.service);
    CheckRadioButton(Dialog(), kInput, kOutput, r.pair.direction == u"I" ? kInput : kOutput);
    SetText(kRecordSetId, r.pair.recordset);
    SetText(kDataSetId, r.pair.dataset);
  } else if (header.idFrom == static_cast<UINT_PTR>(kParametersList)) {
    parameter_selected_ = row >= 0 && static_cast<size_t>(row) < parameters_.size() ? row : -1;
    if (parameter_selected_ < 0) return;
    SetText(kInputVariable, parameters_[static_cast<size_t>(row)].first);
    SetText(kInputValue, parameters_[static_cast<size_t>(row)].second);
  }
}

void CTRPropPage::ShowKeyValueList() {
  HWND list = Item(kKeyValueList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < kv_rows_.size(); ++i) {
    const KeyValueRow& r = kv_rows_[i];
    // The service name stands only in the first row of its service.
    bool first = i == 0 || kv_rows_[i - 1].service != r.service;
    const std::u16string cells[] = {first ? r.service : u"", r.pair.direction, r.pair.recordset,
                                    r.pair.dataset};
    plat::win::ListViewInsertRow(list, -1, cells);
  }
}

void CTRPropPage::ShowParametersList() {
  HWND list = Item(kParametersList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (const auto& [name, value] : parameters_) {
    const std::u16string cells[] = {name, value};
    plat::win::ListViewInsertRow(list, -1, cells);
  }
}

void CTRPropPage::WriteKeyValueText() {
  kv_listed_ = true;
  SetText(kKeyValueText, ::WriteKeyValueText(JoinKeyValueList(kv_rows_)));
}

void CTRPropPage::WriteParametersText() {
  SetText(kParametersText, ::WriteParametersText(parameters_));
}

bool CTRPropPage::PairFromFields(KeyValueRow* row) const {
  row->service = Text(kServiceName);
  row->pair.direction = Checked(kInput) ? u"I" : u"O";
  row->pair.recordset = Text(kRecordSetId);
  row->pair.dataset = Text(kDataSetId);
  return !row->service.empty() && !row->pair.recordset.empty() && !row->pair.dataset.empty();
}

void CTRPropPage::OnKeyValueAdd() {
  KeyValueRow added;
  if (!PairFromFields(&added)) return;
  kv_rows_ = KeyValueRows(JoinKeyValueList(kv_rows_, added));
  ShowKeyValueList();
  WriteKeyValueText();
  kv_selected_ = -1;
  SetDirty(true);
}

void CTRPropPage::OnKeyValueModify() {
  if (kv_selected_ < 0 || static_cast<size_t>(kv_selected_) >= kv_rows_.size()) return;
  KeyValueRow changed;
  if (!PairFromFields(&changed)) return;
  kv_rows_.erase(kv_rows_.begin() + kv_selected_);
  kv_rows_ = KeyValueRows(JoinKeyValueList(kv_rows_, changed));
  ShowKeyValueList();
  WriteKeyValueText();
  kv_selected_ = -1;
  SetDirty(true);
}

void CTRPropPage::OnKeyValueDelete() {
  if (kv_selected_ < 0 || static_cast<size_t>(kv_selected_) >= kv_rows_.size()) return;
  kv_rows_.erase(kv_rows_.begin() + kv_selected_);
  SetText(kServiceName, u"");
  SetText(kRecordSetId, u"");
  SetText(kDataSetId, u"");
  CheckRadioButton(Dialog(), kInput, kOutput, kInput);
  if (!kv_rows_.empty()) {
    kv_rows_ = KeyValueRows(JoinKeyValueList(kv_rows_));
    WriteKeyValueText();
  } else {
    SetText(kKeyValueText, u"");
  }
  ShowKeyValueList();
  kv_selected_ = -1;
  SetDirty(true);
}

void CTRPropPage::OnParametersAdd() {
  std::u16string name = Text(kInputVariable);
  if (name.empty()) return;
  parameters_.emplace_back(std::move(name), Text(kInputValue));
  ShowParametersList();
  WriteParametersText();
  parameter_selected_ = -1;
  SetDirty(true);
}

void CTRPropPage::OnParametersModify() {
  if (parameter_selected_ < 0 || static_cast<size_t>(parameter_selected_) >= parameters_.size())
    return;
  parameters_[static_cast<size_t>(parameter_selected_)] = {Text(kInputVariable), Text(kInputValue)};
  ShowParametersList();
  WriteParametersText();
  parameter_selected_ = -1;
  SetDirty(true);
}

void CTRPropPage::OnParametersDelete() {
  if (parameter_selected_ < 0 || static_cast<size_t>(parameter_selected_) >= parameters_.size())
    return;
  parameters_.erase(parameters_.begin() + parameter_selected_);
  ShowParametersList();
  WriteParametersText();
  parameter_selected_ = -1;
  SetDirty(true);
}

HRESULT CTRPropPage::OnRecord(const plat::win::DesignToolRecord& record) {
  auto* service = dynamic_cast<const plat::win::ServiceDescription*>(&record);
  if (!service) return S_FALSE;
  ClearCombo(kRecordSetId);
  ClearCombo(kInputVariable);
  SetServiceData(*service);
  return S_OK;
}

void CTRPropPage::SetServiceData(const plat::win::ServiceDescription& service) {
  std::u16string_view server = service.server_address;
  if (!server.empty() && server.front() == u'/') server.remove_prefix(1);
  if (!server.empty() && server.back() == u'/') server.remove_suffix(1);
  SetText(kServerIp, server);
  if (service.action_mode == 1) {
    const std::u16string context = Trimmed(service.context_path);
    const std::u16string module = Trimmed(service.module);
    std::u16string path = u"/";
    if (!context.empty()) {
      path += context;
      if (!module.empty()) path += u"/" + module;
    } else {
      path += module;
    }
    path += IsPageService(service.service_name) ? u"/" : (module.empty() ? u"/" : u".");
    path += service.service_name;
    SetText(kAction, path);
  }
  SetText(kServiceName, service.service_name);
  for (const std::u16string& id : service.recordset_ids) AddComboItem(kRecordSetId, id);
  const size_t pair = static_cast<size_t>(service.current_pair);
  if (service.current_pair >= 0 && pair < service.recordset_ids.size()) {
    bool input = pair < service.direction_flags.size() && service.direction_flags[pair] == 1;
    CheckRadioButton(Dialog(), kInput, kOutput, input ? kInput : kOutput);
    SetText(kRecordSetId, service.recordset_ids[pair]);
  }
  if (service.current_variable < 0) return;
  const size_t index = static_cast<size_t>(service.current_variable);
  const auto& added = service.action_mode == 1 ? service.first_variables : service.second_variables;
  for (const std::u16string& name : added) AddComboItem(kInputVariable, name);
  const auto& shown = service.action_mode == 1 || service.current_pair >= 0
                          ? service.first_variables
                          : service.second_variables;
  if (index < shown.size()) SetText(kInputVariable, shown[index]);
}

HRESULT CTRPropPage::ApplyToObjects() {
  const std::u16string server = Text(kServerIp), action = Text(kAction);
  const std::u16string key_value = Text(kKeyValueText), parameters = Text(kParametersText);
  const int key_index = ComboSelection(kKeyName);
  // KeyName is written when the developer chose it or the control holds one of the two
  // names; a name of its own stays.
  const bool write_key_name = key_index >= 0 && (key_name_chosen_ || key_name_ == kKeyNames[0] ||
                                                 key_name_ == kKeyNames[1]);
  const SHORT reset = static_cast<SHORT>(ComboSelection(kStatusReset));
  const SHORT protocol = static_cast<SHORT>(ComboSelection(kProtocol));
  const VARIANT_BOOL ssl = Checked(kSsl) ? VARIANT_TRUE : VARIANT_FALSE;
  const VARIANT_BOOL null_data = Checked(kSendNullData) ? VARIANT_TRUE : VARIANT_FALSE;
  for (auto& object : Objects()) {
    CComPtr<ILogicalTrU> tr = ComQuery<ILogicalTrU>(object);
    if (!tr) return ReportPutFailure(E_NOINTERFACE);
    HRESULT hr = tr->put_ServerIP(CComBSTR(server.c_str()));
    if (SUCCEEDED(hr)) hr = tr->put_Action(CComBSTR(action.c_str()));
    if (SUCCEEDED(hr) && write_key_name) {
      hr = tr->put_KeyName(CComBSTR(std::u16string(kKeyNames[key_index]).c_str()));
    }
    if (SUCCEEDED(hr)) hr = tr->put_KeyValue(CComBSTR(key_value.c_str()));
    if (SUCCEEDED(hr)) hr = tr->put_Parameters(CComBSTR(parameters.c_str()));
    if (SUCCEEDED(hr)) hr = tr->put_StatusResetType(reset);
    if (SUCCEEDED(hr)) hr = tr->put_Protocol(protocol);
    if (SUCCEEDED(hr)) hr = tr->put_SSLFlag(ssl);
    if (SUCCEEDED(hr)) hr = tr->put_SendNullData(null_data);
    if (FAILED(hr)) return ReportPutFailure(hr);
  }
  return S_OK;
}
