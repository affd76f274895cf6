// Test double of the page's security control for its peers: it answers ILuWSecurityU (Name,
// AddSecuritySink and RemoveSecuritySink recorded in order) and ILuSecurityU, which it
// forwards to the project's test provider (the XOR cipher of test_security_provider.h). Its
// switches make Init report not ready, GetSessionKey answer E_NOTIMPL, and
// GenerateEncSessionKey fail.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "interfaces/security.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "testing/test_security_provider.h"

namespace testkit {

class TestSecurityControl
    : public plat::ComObject<plat::DispatchImpl<TestSecurityControl, ILuWSecurityU>, ILuSecurityU> {
 public:
  static std::span<const plat::DispMember<TestSecurityControl>> DispMembers() { return {}; }

  std::u16string name;
  bool ready = true;
  bool session_key_not_implemented = false;
  bool generate_fails = false;
  std::u16string algorithm = u"XOR";
  std::u16string session_key = u"TESTSESSIONKEY";
  HRESULT add_sink_result = S_OK;
  // "add" and "remove" in call order; the sinks currently registered.
  std::vector<std::string> sink_calls;
  std::vector<IUnknown*> sinks;
  plat::CComPtr<TestSecurityProvider> provider = plat::MakeComObject<TestSecurityProvider>();

  // ---- ILuWSecurityU ----
  HRESULT get_EncSymmAlgo(BSTR* value) override { return GetEncSymmAlgo(value); }
  HRESULT put_EncSymmAlgo(BSTR value) override {
    algorithm = plat::BstrView(value);
    return S_OK;
  }
  HRESULT SetServerCert(BSTR) override { return S_OK; }
  HRESULT AddSecuritySink(IUnknown* sink) override {
    sink_calls.push_back("add");
    if (SUCCEEDED(add_sink_result)) sinks.push_back(sink);
    return add_sink_result;
  }
  HRESULT RemoveSecuritySink(IUnknown* sink) override {
    sink_calls.push_back("remove");
    std::erase(sinks, sink);
    return S_OK;
  }
  HRESULT get_EncodedSessionKey(BSTR* value) override { return GetSessionKey(value); }
  HRESULT get_Version(BSTR* value) override { return Text(u"1,0,0,1", value); }
  HRESULT get_KeyID(BSTR* value) override { return Text(kTestSecurityKeyID, value); }
  HRESULT put_KeyID(BSTR) override { return S_OK; }
  HRESULT get_ErrorMsg(BSTR* value) override { return Text(u"", value); }
  HRESULT get_ErrorCode(LONG* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT get_OptionString(BSTR* value) override { return Text(u"", value); }
  HRESULT put_OptionString(BSTR) override { return S_OK; }
  HRESULT RunCommand(BSTR, BSTR) override { return S_OK; }
  HRESULT GetCommand(BSTR, BSTR, BSTR* result) override { return Text(u"", result); }
  HRESULT get_Name(BSTR* value) override { return Text(name, value); }
  HRESULT put_Name(BSTR value) override {
    name = plat::BstrView(value);
    return S_OK;
  }

  // ---- ILuSecurityU ----
  HRESULT Init(VARIANT_BOOL* succ_flag) override {
    *succ_flag = ready ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT Encrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int type) override {
    return provider->Encrypt(data, size, out, out_size, type);
  }
  HRESULT Decrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int type) override {
    return provider->Decrypt(data, size, out, out_size, type);
  }
  HRESULT GetKeyID(BSTR* key_id) override { return Text(kTestSecurityKeyID, key_id); }
  HRESULT EncryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int type) override {
    return provider->EncryptW(data, size, out, out_size, type);
  }
  HRESULT DecryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int type) override {
    return provider->DecryptW(data, size, out, out_size, type);
  }
  HRESULT GenerateEncSessionKey(BSTR* value) override {
    if (generate_fails) return E_FAIL;
    return Text(session_key, value);
  }
  HRESULT GetEncSymmAlgo(BSTR* value) override { return Text(algorithm, value); }
  HRESULT GetSessionKey(BSTR* value) override {
    if (session_key_not_implemented) return E_NOTIMPL;
    return Text(session_key, value);
  }
  HRESULT RunCommand2(BSTR, BSTR) override { return S_OK; }
  HRESULT GetCommand2(BSTR, BSTR, BSTR* result) override { return Text(u"", result); }

 private:
  static HRESULT Text(std::u16string_view text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = plat::AllocBstr(text);
    return S_OK;
  }
};

}  // namespace testkit
