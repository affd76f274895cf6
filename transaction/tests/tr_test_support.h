// Small helpers the transaction control's tests share: the result properties read back, and
// a fresh RSA public key made by the openssl command for the built-in cipher.
#pragma once

#include <cstdlib>
#include <string>

#include "testing/command.h"
#include "testing/temp_dir.h"
#include "transaction/tr_control.h"

namespace trtest {

inline LONG ErrorCodeOf(CTrControl* tr) {
  LONG v = 0;
  tr->get_ErrorCode(&v);
  return v;
}

inline LONG StatusOf(CTrControl* tr) {
  LONG v = 0;
  tr->get_Status(&v);
  return v;
}

inline std::u16string ErrorMsgOf(CTrControl* tr) {
  plat::CComBSTR v;
  tr->get_ErrorMsg(&v);
  return std::u16string(v.view());
}

// A 2048-bit RSA public key in PEM, as RSAPK takes it; empty when openssl fails.
inline std::u16string NewRsaPublicKeyPem() {
  testkit::TempDir dir;
  if (std::system(("openssl genrsa 2048 2>/dev/null | openssl rsa -pubout -out " +
                   (dir / "pub.pem") + " 2>/dev/null")
                      .c_str()) != 0) {
    return {};
  }
  const std::string pem = testkit::ReadFile(dir / "pub.pem");
  return std::u16string(pem.begin(), pem.end());
}

}  // namespace trtest
