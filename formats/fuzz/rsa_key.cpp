// The application server's RSA public key (PEM) from arbitrary bytes, then one encryption with
// it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/rsa_wrap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  formats::CRsaEncryptor rsa;
  if (rsa.LoadPublicKey(std::string_view(reinterpret_cast<const char*>(data), size)) == 1) {
    std::vector<uint8_t> out;
    const uint8_t plain[16] = {1, 2, 3};
    rsa.Encrypt(plain, &out);
  }
  return 0;
}
