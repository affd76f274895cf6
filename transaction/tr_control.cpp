// The transaction control's surface: properties with their defaults and read-back rules,
// persistence in property-map order, the notify sinks, the events and the two reporters.
#include "transaction/tr_control.h"

#include "platform/sys/module_version.h"

#include <cstdio>

#include "common/max_length.h"
#include "common/text/text_utils.h"
#include "platform/com/class_registry.h"
#include "platform/sys/prompt.h"
#include "platform/web/page.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

// The error texts are built in a buffer of this many characters, the detail added after.
constexpr int kMessageLimit = 2048;
// Longest ServerIP and server error type that a put accepts.
constexpr int kServerIpLimit = 256;

HRESULT Out(const CComBSTR& field, BSTR* value) {
  if (!value) return E_POINTER;
  *value = field.Copy();
  return S_OK;
}

template <class T>
HRESULT Out(T field, T* value) {
  if (!value) return E_POINTER;
  *value = field;
  return S_OK;
}

VARIANT_BOOL Flag(bool on, VARIANT_BOOL yes) { return on ? yes : VARIANT_BOOL{0}; }

std::u16string Ascii(const char* text) {
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Save's flags, in the order Save writes them.
enum SavedIndex {
  kSaveAction,
  kSaveKeyName,
  kSaveKeyValue,
  kSaveServerIP,
  kSaveStatusResetType,
  kSaveSendNullData,
  kSaveParameters,
  kSaveSSLFlag,
  kSaveSecurityID,
  kSaveMakeSessionKey,
  kSaveProtocol,
  kSaveParamEncode,
};

}  // namespace

HRESULT RegisterLuLogicalTRU() {
  plat::RegisterModule(u"LuLogicalTRU.dll");
  return plat::RegisterComClassOf<CTrControl>(CLSID_LuLogicalTRU,
                                              std::u16string(kLuLogicalTRUProgID),
                                              u"Transaction.LuLogicalTRU", u"LuLogicalTRU Class");
}

// ---- Texts ----

// A text put that marks the property for Save once it is not empty and sets Status 1.
void CTrControl::PutSetText(CComBSTR& field, BSTR value, int saved_index) {
  field = CComBSTR(plat::BstrView(value));
  if (field.Length()) saved_[static_cast<size_t>(saved_index)] = true;
  StatusSet();
}

HRESULT CTrControl::put_Text(BSTR value) {
  text_ = CComBSTR(plat::BstrView(value));
  return S_OK;
}
HRESULT CTrControl::get_Text(BSTR* value) { return Out(text_, value); }

HRESULT CTrControl::get_Action(BSTR* value) { return Out(action_, value); }
HRESULT CTrControl::put_Action(BSTR value) {
  PutSetText(action_, value, kSaveAction);
  action_org_ = action_;
  return S_OK;
}

HRESULT CTrControl::get_KeyName(BSTR* value) { return Out(key_name_, value); }
HRESULT CTrControl::put_KeyName(BSTR value) {
  PutSetText(key_name_, value, kSaveKeyName);
  return S_OK;
}

HRESULT CTrControl::get_KeyValue(BSTR* value) { return Out(key_value_, value); }
HRESULT CTrControl::put_KeyValue(BSTR value) {
  PutSetText(key_value_, value, kSaveKeyValue);
  return S_OK;
}

HRESULT CTrControl::get_ServerIP(BSTR* value) { return Out(server_ip_, value); }
HRESULT CTrControl::put_ServerIP(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  const std::u16string copy(text);
  if (CheckMaxLength(copy.c_str(), kServerIpLimit, u"ServerIP")) return S_OK;
  if (plat::StartsWithNoCaseAscii(text, u"http://")) {
    ssl_ = false;
    text.remove_prefix(7);
    if (!text.empty() && text.back() == u'/') text.remove_suffix(1);
  } else if (plat::StartsWithNoCaseAscii(text, u"https://")) {
    ssl_ = true;
    text.remove_prefix(8);
    if (!text.empty() && text.back() == u'/') text.remove_suffix(1);
  }
  server_ip_ = CComBSTR(text);
  if (!copy.empty()) {
    saved_[kSaveServerIP] = true;
    server_ip_given_ = true;
  }
  StatusSet();
  return S_OK;
}

HRESULT CTrControl::get_Parameters(BSTR* value) { return Out(parameters_, value); }
HRESULT CTrControl::put_Parameters(BSTR value) {
  PutSetText(parameters_, value, kSaveParameters);
  parameters_org_ = parameters_;
  return S_OK;
}

HRESULT CTrControl::get_SecurityID(BSTR* value) { return Out(security_id_, value); }
HRESULT CTrControl::put_SecurityID(BSTR value) {
  const std::u16string_view id = plat::BstrView(value);
  if (plat::EqualNoCaseAscii(id, security_id_.view())) return S_OK;
  security_id_ = CComBSTR(id);
  if (!id.empty()) saved_[kSaveSecurityID] = true;
  // Bind the security control of the page by element id, and ask its provider to start.
  security_.Release();
  security_ready_ = false;
  if (!security_link_) {
    MessageBoxW(nullptr, u"Failed to Create instance QuarnSecurity!", u"QuarnTR", MB_OK);
    return S_OK;
  }
  security_link_->Init(PageSite(), id, 0);
  security_ = security_link_->Security();
  VARIANT_BOOL ready = 0;
  if (security_) security_->Init(&ready);
  security_ready_ = ready == VARIANT_TRUE;
  if (!security_ready_) MessageBoxW(nullptr, u"Failed to init QuarnSecurity!", u"QuarnTR", MB_OK);
  return S_OK;
}

HRESULT CTrControl::get_Name(BSTR* value) { return Out(name_, value); }
HRESULT CTrControl::put_Name(BSTR value) {
  name_ = CComBSTR(plat::BstrView(value));
  return S_OK;
}

HRESULT CTrControl::get_EncryptMethod(BSTR* value) { return Out(encrypt_method_, value); }
HRESULT CTrControl::put_EncryptMethod(BSTR value) {
  encrypt_method_ = CComBSTR(plat::BstrView(value));
  return S_OK;
}

HRESULT CTrControl::get_RSAPK(BSTR* value) { return Out(rsapk_, value); }
HRESULT CTrControl::put_RSAPK(BSTR value) {
  rsapk_ = CComBSTR(plat::BstrView(value));
  return S_OK;
}

HRESULT CTrControl::get_ErrorCode(LONG* value) { return Out(error_code_, value); }
HRESULT CTrControl::get_ErrorMsg(BSTR* value) { return Out(error_msg_, value); }
HRESULT CTrControl::get_Status(LONG* value) { return Out(status_, value); }
HRESULT CTrControl::get_StatusDetail(LONG* value) { return Out(LONG{0}, value); }
// No version resource is built into the module: the result stays unset, as documented for a
// module whose version cannot be read.

// ---- Numbers ----

HRESULT CTrControl::get_StatusResetType(SHORT* value) { return Out(status_reset_type_, value); }
HRESULT CTrControl::put_StatusResetType(SHORT value) {
  status_reset_type_ = value;
  if (value != 0) saved_[kSaveStatusResetType] = true;
  return S_OK;
}

HRESULT CTrControl::get_Protocol(SHORT* value) { return Out(protocol_, value); }
HRESULT CTrControl::put_Protocol(SHORT value) {
  protocol_ = value;
  if (value != 0) saved_[kSaveProtocol] = true;
  return S_OK;
}

HRESULT CTrControl::get_TimeOut(LONG* value) { return Out(timeout_, value); }
HRESULT CTrControl::put_TimeOut(LONG value) {
  if (value > 0) timeout_ = value;
  return S_OK;
}

HRESULT CTrControl::get_UUIDKeyType(LONG* value) { return Out(uuid_key_type_, value); }
HRESULT CTrControl::put_UUIDKeyType(LONG value) {
  uuid_key_type_ = value;
  return S_OK;
}

// ---- Booleans: some are kept as given, some as on/off read back as -1 or as 1 ----

HRESULT CTrControl::get_SendNullData(VARIANT_BOOL* v) { return Out(send_null_data_, v); }
HRESULT CTrControl::put_SendNullData(VARIANT_BOOL value) {
  send_null_data_ = value;
  if (value == VARIANT_TRUE) saved_[kSaveSendNullData] = true;
  return S_OK;
}
HRESULT CTrControl::get_SSLFlag(VARIANT_BOOL* v) { return Out(Flag(ssl_, VARIANT_TRUE), v); }
HRESULT CTrControl::put_SSLFlag(VARIANT_BOOL value) {
  ssl_ = value == VARIANT_TRUE;
  if (ssl_) saved_[kSaveSSLFlag] = true;
  return S_OK;
}
HRESULT CTrControl::get_MakeSessionKey(VARIANT_BOOL* v) { return Out(make_session_key_, v); }
HRESULT CTrControl::put_MakeSessionKey(VARIANT_BOOL value) {
  make_session_key_ = value;
  if (value != VARIANT_TRUE) saved_[kSaveMakeSessionKey] = true;
  return S_OK;
}
HRESULT CTrControl::get_Compress(VARIANT_BOOL* v) { return Out(compress_, v); }
HRESULT CTrControl::put_Compress(VARIANT_BOOL value) {
  compress_ = value;
  return S_OK;
}
HRESULT CTrControl::get_TreatNoChangeAsError(VARIANT_BOOL* v) {
  return Out(Flag(treat_no_change_as_error_, VARIANT_TRUE), v);
}
HRESULT CTrControl::put_TreatNoChangeAsError(VARIANT_BOOL value) {
  treat_no_change_as_error_ = value == VARIANT_TRUE;
  return S_OK;
}
HRESULT CTrControl::get_ParamEncode(VARIANT_BOOL* v) { return Out(param_encode_, v); }
HRESULT CTrControl::put_ParamEncode(VARIANT_BOOL value) {
  param_encode_ = value;
  if (value != 0) saved_[kSaveParamEncode] = true;
  return S_OK;
}
HRESULT CTrControl::get_Capture(VARIANT_BOOL* v) { return Out(capture_, v); }
HRESULT CTrControl::put_Capture(VARIANT_BOOL value) {
  capture_ = value;
  return S_OK;
}
HRESULT CTrControl::get_PacketSecurity(VARIANT_BOOL* v) { return Out(packet_security_, v); }
HRESULT CTrControl::put_PacketSecurity(VARIANT_BOOL value) {
  packet_security_ = value;
  return S_OK;
}
HRESULT CTrControl::get_StandardCD(VARIANT_BOOL* v) { return Out(standard_cd_, v); }
HRESULT CTrControl::put_StandardCD(VARIANT_BOOL value) {
  standard_cd_ = value;
  return S_OK;
}
HRESULT CTrControl::get_UseEncrypt(VARIANT_BOOL* v) { return Out(use_encrypt_, v); }
HRESULT CTrControl::put_UseEncrypt(VARIANT_BOOL value) {
  use_encrypt_ = value;
  return S_OK;
}
HRESULT CTrControl::get_RunTimeCheck(VARIANT_BOOL* v) {
  return Out(Flag(run_time_check_, VARIANT_TRUE), v);
}
HRESULT CTrControl::put_RunTimeCheck(VARIANT_BOOL value) {
  run_time_check_ = value == VARIANT_TRUE;
  return S_OK;
}
// These three read back as 1, not -1: pages compare them with 1.
HRESULT CTrControl::get_SendUUIDKey(VARIANT_BOOL* v) { return Out(Flag(send_uuid_key_, 1), v); }
HRESULT CTrControl::put_SendUUIDKey(VARIANT_BOOL value) {
  send_uuid_key_ = value == VARIANT_TRUE;
  return S_OK;
}
HRESULT CTrControl::get_SyncLoad(VARIANT_BOOL* v) { return Out(Flag(sync_load_, 1), v); }
HRESULT CTrControl::put_SyncLoad(VARIANT_BOOL value) {
  sync_load_ = value == VARIANT_TRUE;
  return S_OK;
}
HRESULT CTrControl::get_SendDataHeader(VARIANT_BOOL* v) {
  return Out(Flag(send_data_header_, 1), v);
}
HRESULT CTrControl::put_SendDataHeader(VARIANT_BOOL value) {
  send_data_header_ = value == VARIANT_TRUE;
  return S_OK;
}

// ---- Notify sinks ----

HRESULT CTrControl::AddNotifySink(IUnknown* sink) {
  plat::CComPtr<ILogicalTrUNotify> typed;
  if (!sink ||
      FAILED(sink->QueryInterface(IID_ILogicalTrUNotify, reinterpret_cast<void**>(&typed))) ||
      !typed) {
    return E_FAIL;
  }
  for (const auto& s : notify_sinks_) {
    if (s.get() == typed.get()) return S_OK;  // kept once; the extra reference goes
  }
  notify_sinks_.push_back(std::move(typed));
  return S_OK;
}

HRESULT CTrControl::RemoveNotifySink(IUnknown* sink) {
  plat::CComPtr<ILogicalTrUNotify> typed;
  if (!sink ||
      FAILED(sink->QueryInterface(IID_ILogicalTrUNotify, reinterpret_cast<void**>(&typed))) ||
      !typed) {
    return E_FAIL;
  }
  for (auto it = notify_sinks_.begin(); it != notify_sinks_.end(); ++it) {
    if (it->get() == typed.get()) {
      notify_sinks_.erase(it);
      break;
    }
  }
  return S_OK;
}

// The events go to script and, as the system promises its peers, to the notify sinks too.
void CTrControl::FireSuccess() {
  plat::FireDispatchEvent(events_->sinks(), DISPID_TrEvent_OnSuccess, {});
  const auto sinks = notify_sinks_;
  for (const auto& s : sinks) s->OnSuccess();
}

void CTrControl::FireFail() {
  plat::FireDispatchEvent(events_->sinks(), DISPID_TrEvent_OnFail, {});
  const auto sinks = notify_sinks_;
  for (const auto& s : sinks) s->OnFail();
}

// ---- Reporters ----

std::u16string CTrControl::MessageText(long id) const {
  WCHAR message[kMessageLimit] = {};
  if (!messages_.LoadMessage(msg_code_page_, static_cast<UINT>(id), message, kMessageLimit)) {
    return {};
  }
  return message;
}

void CTrControl::ReportError(long id, std::u16string_view detail) {
  status_ = kTrStatusFailed;
  error_code_ = id;
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "[TRNS-%ld] ", id);
  std::u16string text = Ascii(prefix) + MessageText(id);
  if (!detail.empty()) {
    text += u'\n';
    text += detail;
  }
  error_msg_ = CComBSTR(text);
  if (!fail_fired_) {
    fail_fired_ = true;
    FireFail();
  }
}

void CTrControl::ReportResult(long id, std::u16string_view detail, bool plain) {
  error_code_ = id;
  if (!detail.empty() && (id == 0 || plain)) {
    error_msg_ = CComBSTR(detail);
    return;
  }
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "[TRAN-%ld] ", id);
  std::u16string text = Ascii(prefix) + MessageText(id == 0 || plain ? kTrSuccess : id);
  if (!detail.empty()) {
    text += u'\n';
    text += detail;
  }
  error_msg_ = CComBSTR(text);
}

// ---- Container ----

HRESULT CTrControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return points_.Find(iid, point);
}

HRESULT CTrControl::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_LuLogicalTRU;
  return S_OK;
}

void CTrControl::OnPageSite(plat::web::ClientSite* site) {
  if (site) ApplyCodePage();
}

// The container's code page: 50949 and 51949 read as 949; 50001 (auto-select) as 0 with error
// 50080; a Unicode page takes its message code page from the page's "err_lang" META or the
// system locale.
void CTrControl::ApplyCodePage() {
  CComVariant value;
  UINT page = 0;
  if (SUCCEEDED(PageSite()->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &value)) &&
      value.vt == VT_UI4) {
    page = value.ulVal;
  }
  page = ContainerCodePage(page);
  const bool auto_select = page == kAutoSelectCodePage;
  if (auto_select) page = 0;
  code_page_ = page;
  transfer_code_page_ = static_cast<LONG>(page);
  msg_code_page_ = page;
  if (IsUnicodeCodePage(page)) {
    LONG message_page = 0;
    GetMessageCodePage(PageSite(), &message_page);
    msg_code_page_ = static_cast<UINT>(message_page);
  }
  if (auto_select) ReportError(kTrAutoSelectCodePage);
}

// ---- Persistence ----

namespace {

enum class Kind { kText, kBool, kShort, kLong };

struct MapEntry {
  const char16_t* name;
  Kind kind;
  HRESULT (CTrControl::*put_text)(BSTR);
  HRESULT (CTrControl::*put_bool)(VARIANT_BOOL);
  HRESULT (CTrControl::*put_short)(SHORT);
  HRESULT (CTrControl::*put_long)(LONG);
};

constexpr MapEntry Text(const char16_t* n, HRESULT (CTrControl::*p)(BSTR)) {
  return {n, Kind::kText, p, nullptr, nullptr, nullptr};
}
constexpr MapEntry Bool(const char16_t* n, HRESULT (CTrControl::*p)(VARIANT_BOOL)) {
  return {n, Kind::kBool, nullptr, p, nullptr, nullptr};
}
constexpr MapEntry Short(const char16_t* n, HRESULT (CTrControl::*p)(SHORT)) {
  return {n, Kind::kShort, nullptr, nullptr, p, nullptr};
}
constexpr MapEntry Long(const char16_t* n, HRESULT (CTrControl::*p)(LONG)) {
  return {n, Kind::kLong, nullptr, nullptr, nullptr, p};
}

// The property map, in the order Load applies it.
const MapEntry kPropertyMap[] = {
    Text(u"Action", &CTrControl::put_Action),
    Text(u"KeyName", &CTrControl::put_KeyName),
    Text(u"KeyValue", &CTrControl::put_KeyValue),
    Text(u"ServerIP", &CTrControl::put_ServerIP),
    Short(u"StatusResetType", &CTrControl::put_StatusResetType),
    Bool(u"SendNullData", &CTrControl::put_SendNullData),
    Text(u"Parameters", &CTrControl::put_Parameters),
    Bool(u"SSLFlag", &CTrControl::put_SSLFlag),
    Text(u"SecurityID", &CTrControl::put_SecurityID),
    Bool(u"MakeSessionKey", &CTrControl::put_MakeSessionKey),
    Short(u"Protocol", &CTrControl::put_Protocol),
    Bool(u"Compress", &CTrControl::put_Compress),
    Bool(u"TreatNoChangeAsError", &CTrControl::put_TreatNoChangeAsError),
    Bool(u"ParamEncode", &CTrControl::put_ParamEncode),
    Long(u"TimeOut", &CTrControl::put_TimeOut),
    Bool(u"PacketSecurity", &CTrControl::put_PacketSecurity),
    Bool(u"StandardCD", &CTrControl::put_StandardCD),
    Bool(u"UseEncrypt", &CTrControl::put_UseEncrypt),
    Text(u"EncryptMethod", &CTrControl::put_EncryptMethod),
    Text(u"RSAPK", &CTrControl::put_RSAPK),
    Bool(u"RUNTIMECHECK", &CTrControl::put_RunTimeCheck),
    Bool(u"SendUUIDKey", &CTrControl::put_SendUUIDKey),
    Bool(u"SyncLoad", &CTrControl::put_SyncLoad),
    Bool(u"SendDataHeader", &CTrControl::put_SendDataHeader),
    Long(u"UUIDKeyType", &CTrControl::put_UUIDKeyType),
};

}  // namespace

HRESULT CTrControl::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  for (const MapEntry& e : kPropertyMap) {
    CComVariant v;
    switch (e.kind) {
      case Kind::kText:
        v.vt = VT_BSTR;
        v.bstrVal = nullptr;
        if (SUCCEEDED(bag->Read(e.name, &v, log)) && v.vt == VT_BSTR)
          (this->*e.put_text)(v.bstrVal);
        break;
      case Kind::kBool:
        v.vt = VT_BOOL;
        if (SUCCEEDED(bag->Read(e.name, &v, log)) && v.vt == VT_BOOL)
          (this->*e.put_bool)(v.boolVal);
        break;
      case Kind::kShort:
        v.vt = VT_I2;
        if (SUCCEEDED(bag->Read(e.name, &v, log)) && v.vt == VT_I2) (this->*e.put_short)(v.iVal);
        break;
      case Kind::kLong:
        v.vt = VT_I4;
        if (SUCCEEDED(bag->Read(e.name, &v, log)) && v.vt == VT_I4) (this->*e.put_long)(v.lVal);
        break;
    }
  }
  return S_OK;
}

HRESULT CTrControl::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  auto text = [&](SavedIndex i, const char16_t* name, const CComBSTR& value) {
    if (!saved_[i]) return;
    CComVariant v(value.view());
    bag->Write(name, &v);
  };
  auto short_value = [&](SavedIndex i, const char16_t* name, SHORT value) {
    if (!saved_[i]) return;
    CComVariant v;
    v.vt = VT_I2;
    v.iVal = value;
    bag->Write(name, &v);
  };
  auto boolean = [&](SavedIndex i, const char16_t* name, VARIANT_BOOL value) {
    if (!saved_[i]) return;
    CComVariant v;
    v.vt = VT_BOOL;
    v.boolVal = value;
    bag->Write(name, &v);
  };
  text(kSaveAction, u"Action", action_);
  text(kSaveKeyName, u"KeyName", key_name_);
  text(kSaveKeyValue, u"KeyValue", key_value_);
  text(kSaveServerIP, u"ServerIP", server_ip_);
  short_value(kSaveStatusResetType, u"StatusResetType", status_reset_type_);
  boolean(kSaveSendNullData, u"SendNullData", send_null_data_);
  text(kSaveParameters, u"Parameters", parameters_);
  boolean(kSaveSSLFlag, u"SSLFlag", Flag(ssl_, VARIANT_TRUE));
  text(kSaveSecurityID, u"SecurityID", security_id_);
  boolean(kSaveMakeSessionKey, u"MakeSessionKey", make_session_key_);
  short_value(kSaveProtocol, u"Protocol", protocol_);
  boolean(kSaveParamEncode, u"ParamEncode", param_encode_);
  return S_OK;
}
