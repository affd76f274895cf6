// The security control ("LuUni.LuWSecurityU.1"): a non-visual control that holds one outside
// security provider, chosen by its KeyID from the provider table, configures it and forwards
// the encryption, session-key and command requests of the dataset and transaction controls
// (ILuSecurityU) and of page script (ILuWSecurityU) to it. Errors go to ErrorCode and
// ErrorMsg ("[SECU-%d] " and the catalogue text) and fire OnSecurityError.
#pragma once

#include <span>
#include <string_view>

#include "interfaces/security.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/property_bag.h"
#include "platform/web/page.h"

constexpr CLSID CLSID_LuWSecurityU = plat::GuidFromLiteral("435AF13B-56F6-422E-944B-74ECC15D2372");
constexpr std::u16string_view kLuWSecurityUProgID = u"LuUni.LuWSecurityU.1";
// The module whose version the Version property reads.
constexpr std::u16string_view kLuSecurityModule = u"LuSecurityU.dll";

// Registers the class under its CLSID and ProgIDs, and its module.
HRESULT RegisterLuWSecurityU();

// Error ids the control reports (besides the provider rows' ids and the providers' codes).
enum SecurityError : LONG {
  kErrSecuNoMemory = 50013,
  kErrSecuVersion = 50078,
  kErrSecuSetter = 50079,
  kErrSecuCodePage = 50080,
  kErrSecuNoProvider = 59002,
};

struct SecurityProviderRow;

class CLuWSecurityU
    : public plat::ComObject<plat::DispatchImpl<CLuWSecurityU, ILuWSecurityU>, ILuSecurityU,
                             IConnectionPointContainer, IPersistPropertyBag> {
 public:
  CLuWSecurityU();
  ~CLuWSecurityU() override;
  static std::span<const plat::DispMember<CLuWSecurityU>> DispMembers();

  // ---- ILuWSecurityU ----
  HRESULT get_EncSymmAlgo(BSTR* value) override;
  HRESULT put_EncSymmAlgo(BSTR value) override;
  HRESULT SetServerCert(BSTR value) override;
  HRESULT AddSecuritySink(IUnknown* sink) override;
  HRESULT RemoveSecuritySink(IUnknown* sink) override;
  HRESULT get_EncodedSessionKey(BSTR* value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_KeyID(BSTR* value) override;
  HRESULT put_KeyID(BSTR value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_OptionString(BSTR* value) override;
  HRESULT put_OptionString(BSTR value) override;
  HRESULT RunCommand(BSTR command, BSTR param) override;
  HRESULT GetCommand(BSTR command, BSTR param, BSTR* result) override;
  HRESULT get_Name(BSTR* value) override;
  HRESULT put_Name(BSTR value) override;

  // ---- ILuSecurityU ----
  HRESULT Init(VARIANT_BOOL* succ_flag) override;
  HRESULT Encrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int type) override;
  HRESULT Decrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int type) override;
  HRESULT GetKeyID(BSTR* key_id) override;
  HRESULT EncryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int type) override;
  HRESULT DecryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int type) override;
  HRESULT GenerateEncSessionKey(BSTR* session_key) override;
  HRESULT GetEncSymmAlgo(BSTR* algo) override;
  HRESULT GetSessionKey(BSTR* session_key) override;
  HRESULT RunCommand2(BSTR command, BSTR param) override;
  HRESULT GetCommand2(BSTR command, BSTR param, BSTR* result) override;

  // ---- IConnectionPointContainer ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- IPersistPropertyBag: Name, KeyID and OptionString ----
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;

  // The container hands the control its site: the control's quick activation.
  HRESULT SetClientSite(plat::web::ClientSite* site);
  HRESULT GetClientSite(plat::web::ClientSite** site);

  UINT ambient_code_page() const { return ambient_code_page_; }
  UINT message_code_page() const { return message_code_page_; }

 private:
  // ErrorCode, ErrorMsg ("[SECU-%d] " and the id's text), then OnSecurityError.
  void ReportError(LONG id);
  // Reports the provider's own code (0 when it gives none) after a failed call.
  HRESULT ReportProviderFailure();
  // No provider: 59002. Otherwise the call; a negative result reports the provider's code.
  template <class Call>
  HRESULT Forward(Call&& call);
  // The configuration setters: store a non-null value and hand it to a held provider.
  HRESULT Configure(plat::CComBSTR& field, BSTR value,
                    HRESULT (ILuSubSecurityU::*forward)(BSTR));
  // Creates the row's provider and configures it; false when any step fails.
  bool StartProvider(const SecurityProviderRow& row);

  plat::CComPtr<ILuSubSecurityU> provider_;
  plat::CComBSTR name_{u"LuSec1"};
  plat::CComBSTR enc_symm_algo_{u""};
  plat::CComBSTR server_cert_{u""};
  plat::CComBSTR key_id_{u""};
  plat::CComBSTR option_string_{u""};
  plat::CComBSTR error_msg_{u""};
  LONG error_code_ = 0;
  UINT ambient_code_page_ = 0;
  UINT message_code_page_ = 0;
  plat::web::ClientSite* site_ = nullptr;
  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* event_point_;
  plat::ConnectionPoint<IPropertyNotifySink>* property_point_;
};
