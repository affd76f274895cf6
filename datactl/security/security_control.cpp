// The security control: provider selection and start-up, the forwarders, the configuration
// setters, error reports, persistence and quick activation.
#include "datactl/security/security_control.h"

#include <memory>
#include <string>

#include "common/control_version.h"
#include "common/msg_resource.h"
#include "datactl/security/security_provider_table.h"
#include "platform/com/class_registry.h"
#include "platform/sys/module_version.h"
#include "platform/sys/prompt.h"
#include "support/ascii.h"

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

namespace {

// Every server context: in-process server and handler, local and remote server.
constexpr DWORD kProviderContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER |
                                   CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
// The caption of the rows' message boxes and the text after the provider's identifier.
constexpr char16_t kBoxCaption[] = u"LuSecurity";
constexpr char16_t kBoxCannotLoad[] = u"을 로드할 수 없습니다!";

HRESULT CopyOut(const CComBSTR& field, BSTR* out) {
  if (!out) return E_POINTER;
  *out = field.Copy();
  return S_OK;
}

}  // namespace

HRESULT RegisterLuWSecurityU() {
  plat::RegisterModule(kLuSecurityModule);
  return plat::RegisterComClassOf<CLuWSecurityU>(CLSID_LuWSecurityU, kLuWSecurityUProgID,
                                                 u"LuUni.LuWSecurityU", u"LuWSecurityU Class");
}

CLuWSecurityU::CLuWSecurityU()
    : event_point_(points_.Add<IDispatch>(DIID__ILuWSecurityUEvents, this)),
      property_point_(points_.Add<IPropertyNotifySink>(IID_IPropertyNotifySink, this)) {}

CLuWSecurityU::~CLuWSecurityU() {
  provider_.Release();
  event_point_->sinks().UnadviseAll();
  property_point_->sinks().UnadviseAll();
}

// ---- Error reports ----

void CLuWSecurityU::ReportError(LONG id) {
  // A fresh loader per report.
  const CMsgResource messages;
  error_code_ = id;
  error_msg_ = CComBSTR(ControlErrorText(messages, "SECU", id, message_code_page_));
  plat::FireDispatchEvent(event_point_->sinks(), DISPID__ILuWSecurityUEvents_OnSecurityError,
                          std::span<const VARIANT>());
}

HRESULT CLuWSecurityU::ReportProviderFailure() {
  LONG code = 0;
  if (provider_) provider_->GetErrorCode(&code);
  ReportError(code);
  return E_FAIL;
}

template <class Call>
HRESULT CLuWSecurityU::Forward(Call&& call) {
  if (!provider_) {
    ReportError(kErrSecuNoProvider);
    return E_FAIL;
  }
  CComPtr<ILuSubSecurityU> provider = provider_;
  if (SUCCEEDED(call(provider.get()))) return S_OK;
  return ReportProviderFailure();
}

HRESULT CLuWSecurityU::Configure(CComBSTR& field, BSTR value,
                                 HRESULT (ILuSubSecurityU::*forward)(BSTR)) {
  if (!value) {
    ReportError(kErrSecuSetter);
    return E_FAIL;
  }
  field = CComBSTR(plat::BstrView(value));
  if (!provider_) {
    // Kept for Init, which hands it to the provider it creates.
    ReportError(kErrSecuSetter);
    return E_FAIL;
  }
  if (SUCCEEDED((provider_.get()->*forward)(value))) return S_OK;
  return ReportProviderFailure();
}

// ---- Provider start-up ----

bool CLuWSecurityU::StartProvider(const SecurityProviderRow& row) {
  provider_.Release();
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(row.progid.c_str(), &clsid))) return false;
  CComPtr<IUnknown> created;
  if (FAILED(CoCreateInstance(clsid, nullptr, kProviderContext, row.iid,
                              reinterpret_cast<void**>(&created))) ||
      !created) {
    return false;
  }
  provider_ = plat::ComQuery<ILuSubSecurityU>(created.get());
  created.Release();
  if (!provider_) return false;
  // The setters' results do not count; only the provider's own start-up does. A provider
  // that fails here stays held, so a later Init answers TRUE without asking it again.
  if (!enc_symm_algo_.view().empty()) provider_->put_EncSymmAlgo(enc_symm_algo_);
  if (!server_cert_.view().empty()) provider_->SetServerCert(server_cert_);
  if (!option_string_.view().empty()) provider_->put_OptionString(option_string_);
  VARIANT_BOOL started = VARIANT_FALSE;
  return SUCCEEDED(provider_->Init(&started)) && started != VARIANT_FALSE;
}

HRESULT CLuWSecurityU::Init(VARIANT_BOOL* succ_flag) {
  if (!succ_flag) return E_POINTER;
  *succ_flag = VARIANT_FALSE;
  if (provider_) {
    *succ_flag = VARIANT_TRUE;
    return S_OK;
  }
  std::u16string key(key_id_.view());
  for (char16_t& c : key) c = support::Fold(c);
  const std::vector<SecurityProviderRow> table = SecurityProviderTable();
  const SecurityProviderRow* row = FindSecurityProvider(table, key);
  if (!row) return S_OK;
  if (StartProvider(*row)) {
    *succ_flag = VARIANT_TRUE;
    return S_OK;
  }
  *succ_flag = VARIANT_FALSE;
  switch (row->failure) {
    case ProviderFailure::kError:
      ReportError(row->error);
      return E_FAIL;
    case ProviderFailure::kBoxSucceeds:
    case ProviderFailure::kBoxFails: {
      const std::u16string text = row->progid + kBoxCannotLoad;
      MessageBoxW(nullptr, text.c_str(), kBoxCaption, MB_OK);
      return row->failure == ProviderFailure::kBoxSucceeds ? S_OK : E_FAIL;
    }
  }
  return E_FAIL;
}

// ---- Forwarders ----

HRESULT CLuWSecurityU::Encrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int type) {
  return Forward([&](ILuSubSecurityU* p) { return p->Encrypt(data, size, out, out_size, type); });
}

HRESULT CLuWSecurityU::Decrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int type) {
  return Forward([&](ILuSubSecurityU* p) { return p->Decrypt(data, size, out, out_size, type); });
}

HRESULT CLuWSecurityU::EncryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int type) {
  return Forward(
      [&](ILuSubSecurityU* p) { return p->EncryptW(data, size, out, out_size, type); });
}

HRESULT CLuWSecurityU::DecryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int type) {
  return Forward(
      [&](ILuSubSecurityU* p) { return p->DecryptW(data, size, out, out_size, type); });
}

HRESULT CLuWSecurityU::GenerateEncSessionKey(BSTR* session_key) {
  return Forward([&](ILuSubSecurityU* p) { return p->GenerateEncSessionKey(session_key); });
}

HRESULT CLuWSecurityU::GetSessionKey(BSTR* session_key) {
  return Forward([&](ILuSubSecurityU* p) { return p->GetSessionKey(session_key); });
}

HRESULT CLuWSecurityU::get_EncodedSessionKey(BSTR* value) {
  return Forward([&](ILuSubSecurityU* p) { return p->GetEncodedSessionKey(value); });
}

HRESULT CLuWSecurityU::RunCommand(BSTR command, BSTR param) {
  return Forward([&](ILuSubSecurityU* p) { return p->RunCommand(command, param); });
}

HRESULT CLuWSecurityU::GetCommand(BSTR command, BSTR param, BSTR* result) {
  return Forward([&](ILuSubSecurityU* p) { return p->GetCommand(command, param, result); });
}

HRESULT CLuWSecurityU::RunCommand2(BSTR command, BSTR param) { return RunCommand(command, param); }

HRESULT CLuWSecurityU::GetCommand2(BSTR command, BSTR param, BSTR* result) {
  return GetCommand(command, param, result);
}

// ---- Configuration setters and plain properties ----

HRESULT CLuWSecurityU::put_EncSymmAlgo(BSTR value) {
  return Configure(enc_symm_algo_, value, &ILuSubSecurityU::put_EncSymmAlgo);
}

HRESULT CLuWSecurityU::put_OptionString(BSTR value) {
  return Configure(option_string_, value, &ILuSubSecurityU::put_OptionString);
}

HRESULT CLuWSecurityU::SetServerCert(BSTR value) {
  return Configure(server_cert_, value, &ILuSubSecurityU::SetServerCert);
}

HRESULT CLuWSecurityU::get_EncSymmAlgo(BSTR* value) { return CopyOut(enc_symm_algo_, value); }
HRESULT CLuWSecurityU::GetEncSymmAlgo(BSTR* algo) { return CopyOut(enc_symm_algo_, algo); }
HRESULT CLuWSecurityU::get_OptionString(BSTR* value) { return CopyOut(option_string_, value); }
HRESULT CLuWSecurityU::get_KeyID(BSTR* value) { return CopyOut(key_id_, value); }
HRESULT CLuWSecurityU::GetKeyID(BSTR* key_id) { return CopyOut(key_id_, key_id); }
HRESULT CLuWSecurityU::get_Name(BSTR* value) { return CopyOut(name_, value); }

HRESULT CLuWSecurityU::put_KeyID(BSTR value) {
  if (value) key_id_ = CComBSTR(plat::BstrView(value));
  return S_OK;
}

HRESULT CLuWSecurityU::put_Name(BSTR value) {
  if (value) name_ = CComBSTR(plat::BstrView(value));
  return S_OK;
}

HRESULT CLuWSecurityU::get_ErrorMsg(BSTR* value) {
  if (value) *value = error_msg_.Copy();
  return S_OK;
}

HRESULT CLuWSecurityU::get_ErrorCode(LONG* value) {
  if (value) *value = error_code_;
  return S_OK;
}

// The sink registration is declared for clients but keeps nothing: errors reach script
// through the event connection point.
HRESULT CLuWSecurityU::AddSecuritySink(IUnknown*) { return S_OK; }
HRESULT CLuWSecurityU::RemoveSecuritySink(IUnknown*) { return S_OK; }

HRESULT CLuWSecurityU::get_Version(BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  VS_FIXEDFILEINFO info;
  if (!plat::GetModuleFileVersion(kLuSecurityModule, &info)) {
    ReportError(kErrSecuVersion);
    return E_FAIL;
  }
  *value = plat::AllocBstr(FormatFileVersion(info));
  return S_OK;
}

// ---- Connection points, persistence, site ----

HRESULT CLuWSecurityU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return points_.Find(iid, point);
}

HRESULT CLuWSecurityU::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_LuWSecurityU;
  return S_OK;
}

HRESULT CLuWSecurityU::InitNew() { return S_OK; }

HRESULT CLuWSecurityU::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  struct Entry {
    const char16_t* name;
    HRESULT (CLuWSecurityU::*put)(BSTR);
  };
  // Through the properties' own puts: a non-empty OptionString goes through the
  // configuration setter, which keeps it for Init.
  constexpr Entry kEntries[] = {{u"Name", &CLuWSecurityU::put_Name},
                                {u"KeyID", &CLuWSecurityU::put_KeyID},
                                {u"OptionString", &CLuWSecurityU::put_OptionString}};
  for (const Entry& e : kEntries) {
    CComVariant v;
    v.vt = VT_BSTR;
    v.bstrVal = nullptr;
    if (SUCCEEDED(bag->Read(e.name, &v, log)) && v.vt == VT_BSTR) (this->*e.put)(v.bstrVal);
  }
  return S_OK;
}

HRESULT CLuWSecurityU::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  const std::pair<const char16_t*, const CComBSTR*> kFields[] = {
      {u"Name", std::addressof(name_)},
      {u"KeyID", std::addressof(key_id_)},
      {u"OptionString", std::addressof(option_string_)}};
  for (const auto& [name, field] : kFields) {
    CComVariant v(field->view());
    bag->Write(name, &v);
  }
  return S_OK;
}

HRESULT CLuWSecurityU::SetClientSite(plat::web::ClientSite* site) {
  site_ = site;
  if (!site) return S_OK;
  // The ambient code page: a 4-byte integer, else 0.
  CComVariant ambient;
  UINT code_page = 0;
  if (SUCCEEDED(site->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &ambient))) {
    if (ambient.vt == VT_UI4) code_page = ambient.ulVal;
    if (ambient.vt == VT_I4) code_page = static_cast<UINT>(ambient.lVal);
  }
  code_page = ContainerCodePage(code_page);
  if (code_page == kAutoSelectCodePage) {
    code_page = 0;
    ReportError(kErrSecuCodePage);
  }
  ambient_code_page_ = code_page;
  if (IsUnicodeCodePage(code_page)) {
    LONG message_code_page = 0;
    GetMessageCodePage(site, &message_code_page);
    message_code_page_ = static_cast<UINT>(message_code_page);
  } else {
    message_code_page_ = code_page;
  }
  return S_OK;
}

HRESULT CLuWSecurityU::GetClientSite(plat::web::ClientSite** site) {
  if (!site) return E_POINTER;
  *site = site_;
  return S_OK;
}
