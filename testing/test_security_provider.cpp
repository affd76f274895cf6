// The test security provider: XOR with a fixed key, hex text out, and the COM plumbing.
#include "testing/test_security_provider.h"

#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"

namespace testkit {
namespace {

constexpr BYTE kKey[] = {0x5A, 0xC3, 0x17, 0x88, 0x2E};
constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string TestSecurityProvider::EncryptBytes(const std::vector<BYTE>& plain) {
  std::string text;
  for (size_t i = 0; i < plain.size(); ++i) {
    BYTE b = plain[i] ^ kKey[i % sizeof kKey];
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  return text;
}

// Reads hex pairs up to the end or the first NUL.
bool TestSecurityProvider::DecryptText(std::string_view text, std::vector<BYTE>* plain) {
  plain->clear();
  size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    plain->push_back(static_cast<BYTE>((hi << 4 | lo) ^ kKey[plain->size() % sizeof kKey]));
  }
  return true;
}

HRESULT TestSecurityProvider::Fail(LONG code) {
  error_code_ = code;
  return E_FAIL;
}

HRESULT TestSecurityProvider::Init(VARIANT_BOOL* succ_flag) {
  if (succ_flag) *succ_flag = VARIANT_TRUE;
  return S_OK;
}

HRESULT TestSecurityProvider::Encrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int) {
  ++calls_;
  if (!out || !out_size || size < 0 || (size && !data)) return Fail(kErrorBadInput);
  if (failing_) return Fail(kErrorRefused);
  std::string text = EncryptBytes(std::vector<BYTE>(data, data + size));
  *out = static_cast<LPSTR>(CoTaskMemAlloc(text.size() + 1));
  std::memcpy(*out, text.c_str(), text.size() + 1);
  *out_size = static_cast<LONG>(text.size());
  return S_OK;
}

HRESULT TestSecurityProvider::Decrypt(LPSTR data, LONG size, LPSTR* out, LONG* out_size, int) {
  ++calls_;
  if (!out || !out_size || size < 0 || (size && !data)) return Fail(kErrorBadInput);
  if (failing_) return Fail(kErrorRefused);
  std::vector<BYTE> plain;
  if (!DecryptText(std::string_view(data, size), &plain)) return Fail(kErrorBadInput);
  *out = static_cast<LPSTR>(CoTaskMemAlloc(plain.size() + 1));
  if (!plain.empty()) std::memcpy(*out, plain.data(), plain.size());
  (*out)[plain.size()] = 0;
  *out_size = static_cast<LONG>(plain.size());
  return S_OK;
}

// The W forms work on the bytes of the UTF-16 units; the hex text is one unit per digit.
HRESULT TestSecurityProvider::EncryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int) {
  ++calls_;
  if (!out || !out_size || size < 0 || (size && !data)) return Fail(kErrorBadInput);
  if (failing_) return Fail(kErrorRefused);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(data);
  std::string text = EncryptBytes(std::vector<BYTE>(bytes, bytes + 2 * size));
  *out = plat::AllocBstr(std::u16string(text.begin(), text.end()));
  *out_size = static_cast<LONG>(text.size());
  return S_OK;
}

HRESULT TestSecurityProvider::DecryptW(BSTR data, LONG size, BSTR* out, LONG* out_size, int) {
  ++calls_;
  if (!out || !out_size || size < 0 || (size && !data)) return Fail(kErrorBadInput);
  if (failing_) return Fail(kErrorRefused);
  std::string text;
  for (LONG i = 0; i < size; ++i) {
    if (data[i] > 0x7F) return Fail(kErrorBadInput);
    text.push_back(static_cast<char>(data[i]));
  }
  std::vector<BYTE> plain;
  if (!DecryptText(text, &plain) || plain.size() % 2) return Fail(kErrorBadInput);
  std::u16string units(plain.size() / 2, u'\0');
  std::memcpy(units.data(), plain.data(), plain.size());
  *out = plat::AllocBstr(units);
  *out_size = static_cast<LONG>(units.size());
  return S_OK;
}

HRESULT TestSecurityProvider::GetKeyID(BSTR* key_id) {
  if (!key_id) return E_POINTER;
  *key_id = plat::AllocBstr(u"test");
  return S_OK;
}

HRESULT TestSecurityProvider::GenerateEncSessionKey(BSTR* session_key) {
  if (!session_key) return E_POINTER;
  *session_key = plat::AllocBstr(u"TESTSESSIONKEY");
  return S_OK;
}

HRESULT TestSecurityProvider::GetEncSymmAlgo(BSTR* algo) { return get_EncSymmAlgo(algo); }

HRESULT TestSecurityProvider::GetSessionKey(BSTR* session_key) {
  return GenerateEncSessionKey(session_key);
}

HRESULT TestSecurityProvider::RunCommand2(BSTR command, BSTR param) {
  return RunCommand(command, param);
}

HRESULT TestSecurityProvider::GetCommand2(BSTR command, BSTR param, BSTR* result) {
  return GetCommand(command, param, result);
}

HRESULT TestSecurityProvider::get_EncSymmAlgo(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(algo_);
  return S_OK;
}

HRESULT TestSecurityProvider::put_EncSymmAlgo(BSTR value) {
  algo_ = plat::BstrView(value);
  return S_OK;
}

HRESULT TestSecurityProvider::get_OptionString(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(options_);
  return S_OK;
}

HRESULT TestSecurityProvider::put_OptionString(BSTR value) {
  options_ = plat::BstrView(value);
  return S_OK;
}

HRESULT TestSecurityProvider::SetServerCert(BSTR) { return S_OK; }
HRESULT TestSecurityProvider::SetSecurityMain(IDispatch*) { return S_OK; }
HRESULT TestSecurityProvider::GetEncodedSessionKey(BSTR* value) {
  return GenerateEncSessionKey(value);
}

HRESULT TestSecurityProvider::GetErrorMsg(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(error_code_ ? u"test provider refused" : u"");
  return S_OK;
}

HRESULT TestSecurityProvider::GetErrorCode(LONG* value) {
  if (!value) return E_POINTER;
  *value = error_code_;
  return S_OK;
}

HRESULT TestSecurityProvider::RunCommand(BSTR command, BSTR param) {
  if (plat::BstrView(command) == u"SetFailing") failing_ = plat::BstrView(param) == u"1";
  return S_OK;
}

HRESULT TestSecurityProvider::GetCommand(BSTR, BSTR, BSTR* result) {
  if (!result) return E_POINTER;
  *result = plat::AllocBstr(u"");
  return S_OK;
}

HRESULT RegisterTestSecurityProvider() {
  return plat::RegisterComClassOf<TestSecurityProvider>(kTestSecurityClsid, kTestSecurityProgID,
                                                        u"LuUni.LuTestU", u"LuTestU Class");
}

}  // namespace testkit
