// A provider whose behaviour each test scripts: registered under "LuUni.LuScriptedU.1", it
// logs every call it gets ("Init", "put_OptionString(opt)") into the shared script and
// answers as the script says. The control creates it itself, so the script is a global.
#pragma once

#include <string>
#include <vector>

#include "interfaces/security.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"

namespace sectest {

inline constexpr char16_t kScriptedProgID[] = u"LuUni.LuScriptedU.1";
inline constexpr CLSID kScriptedClsid =
    plat::GuidFromLiteral("C3A1D0E2-7B44-4E19-8F3A-2D5B6C7E8F90");

struct Script {
  bool init_ok = true;       // Init answers S_OK with TRUE, else S_OK with FALSE
  bool calls_fail = false;   // every other call answers E_FAIL
  LONG error_code = 0;       // GetErrorCode's answer (0: the provider writes none)
  std::vector<std::string> log;
};

inline Script& TheScript() {
  static Script script;
  return script;
}

class ScriptedProvider : public plat::ComObject<ILuSubSecurityU> {
 public:
  HRESULT Init(VARIANT_BOOL* flag) override {
    Note("Init");
    *flag = TheScript().init_ok ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT Encrypt(LPSTR, LONG, LPSTR*, LONG*, int) override { return Answer("Encrypt"); }
  HRESULT Decrypt(LPSTR, LONG, LPSTR*, LONG*, int) override { return Answer("Decrypt"); }
  HRESULT EncryptW(BSTR, LONG, BSTR*, LONG*, int) override { return Answer("EncryptW"); }
  HRESULT DecryptW(BSTR, LONG, BSTR*, LONG*, int) override { return Answer("DecryptW"); }
  HRESULT GenerateEncSessionKey(BSTR* key) override {
    return Text("GenerateEncSessionKey", key, u"KEY1");
  }
  HRESULT GetEncSymmAlgo(BSTR* v) override { return Text("GetEncSymmAlgo", v, u"ALGO"); }
  HRESULT GetSessionKey(BSTR* key) override { return Text("GetSessionKey", key, u"KEY2"); }
  HRESULT get_EncSymmAlgo(BSTR* v) override { return Text("get_EncSymmAlgo", v, u""); }
  HRESULT put_EncSymmAlgo(BSTR v) override { return Answer("put_EncSymmAlgo", v); }
  HRESULT get_OptionString(BSTR* v) override { return Text("get_OptionString", v, u""); }
  HRESULT put_OptionString(BSTR v) override { return Answer("put_OptionString", v); }
  HRESULT SetServerCert(BSTR v) override { return Answer("SetServerCert", v); }
  HRESULT SetSecurityMain(IDispatch*) override { return Answer("SetSecurityMain"); }
  HRESULT GetEncodedSessionKey(BSTR* v) override {
    return Text("GetEncodedSessionKey", v, u"ENCODED");
  }
  HRESULT GetErrorMsg(BSTR* v) override { return Text("GetErrorMsg", v, u""); }
  HRESULT GetErrorCode(LONG* v) override {
    if (TheScript().error_code) *v = TheScript().error_code;
    return S_OK;
  }
  HRESULT RunCommand(BSTR c, BSTR) override { return Answer("RunCommand", c); }
  HRESULT GetCommand(BSTR c, BSTR, BSTR* r) override { return Text("GetCommand", r, u"R", c); }

 private:
  static void Note(std::string call, BSTR arg = nullptr) {
    if (arg) {
      call += "(";
      for (char16_t c : plat::BstrView(arg)) call.push_back(static_cast<char>(c));
      call += ")";
    }
    TheScript().log.push_back(std::move(call));
  }
  static HRESULT Answer(const char* call, BSTR arg = nullptr) {
    Note(call, arg);
    return TheScript().calls_fail ? E_FAIL : S_OK;
  }
  static HRESULT Text(const char* call, BSTR* out, std::u16string_view text,
                      BSTR arg = nullptr) {
    HRESULT hr = Answer(call, arg);
    if (SUCCEEDED(hr)) *out = plat::AllocBstr(text);
    return hr;
  }
};

inline HRESULT RegisterScriptedProvider() {
  return plat::RegisterComClassOf<ScriptedProvider>(kScriptedClsid, kScriptedProgID, u"",
                                                    u"LuScriptedU Class");
}

}  // namespace sectest
