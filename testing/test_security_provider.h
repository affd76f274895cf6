// Test double of an outside security provider: a COM class registered by ProgID that
// answers both ILuSecurityU (as the security control does for the dataset and transaction
// controls) and ILuSubSecurityU (as a provider the security control creates). Its cipher is
// reversible and plain to check: each byte XOR a repeating key, written as upper-case hex.
// Its one command, RunCommand("SetFailing", "1" or "0"), makes the later encryption and
// decryption calls fail or work again, for tests that reach it through the security control.
#pragma once

#include <string>
#include <vector>

#include "interfaces/security.h"
#include "platform/com/unknown.h"

namespace testkit {

inline constexpr char16_t kTestSecurityProgID[] = u"LuUni.LuTestU.1";
// The KeyID and the provider-table row (the setting "security_providers") under which the
// security control creates this provider.
inline constexpr char16_t kTestSecurityKeyID[] = u"test";
inline constexpr char kTestSecurityProviderRow[] = "test=LuUni.LuTestU.1";
inline constexpr CLSID kTestSecurityClsid =
    plat::GuidFromLiteral("5E0C4A7D-2B91-4F63-9D1A-8C3E7B2F6A10");

class TestSecurityProvider : public plat::ComObject<ILuSecurityU, ILuSubSecurityU> {
 public:
  // The provider's error code after a refused call.
  static constexpr LONG kErrorBadInput = 90001;
  static constexpr LONG kErrorRefused = 90002;

  // The cipher itself, for tests that check stored bytes.
  static std::string EncryptBytes(const std::vector<BYTE>& plain);
  static bool DecryptText(std::string_view text, std::vector<BYTE>* plain);

  // Every later call of Encrypt(W)/Decrypt(W) fails while set.
  void SetFailing(bool failing) { failing_ = failing; }
  int calls() const { return calls_; }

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
  HRESULT get_EncSymmAlgo(BSTR* value) override;
  HRESULT put_EncSymmAlgo(BSTR value) override;
  HRESULT get_OptionString(BSTR* value) override;
  HRESULT put_OptionString(BSTR value) override;
  HRESULT SetServerCert(BSTR value) override;
  HRESULT SetSecurityMain(IDispatch* main) override;
  HRESULT GetEncodedSessionKey(BSTR* value) override;
  HRESULT GetErrorMsg(BSTR* value) override;
  HRESULT GetErrorCode(LONG* value) override;
  HRESULT RunCommand(BSTR command, BSTR param) override;
  HRESULT GetCommand(BSTR command, BSTR param, BSTR* result) override;

 private:
  HRESULT Fail(LONG code);

  bool failing_ = false;
  int calls_ = 0;
  LONG error_code_ = 0;
  std::u16string algo_ = u"XOR";
  std::u16string options_;
};

// Registers the class under kTestSecurityProgID and kTestSecurityClsid (again is harmless).
HRESULT RegisterTestSecurityProvider();

}  // namespace testkit
