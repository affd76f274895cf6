// The RSA wrap over libcrypto's decoder and EVP_PKEY encryption; a memory BIO holds the PEM
// text while it is read and is freed on every path.
#include "formats/rsa_wrap.h"

#include <openssl/decoder.h>
#include <openssl/rsa.h>

namespace formats {

int CRsaEncryptor::LoadPublicKey(std::string_view pem) {
  key_.reset();
  if (pem.empty()) return 0;
  EVP_PKEY* key = nullptr;
  // No structure named: the decoder tries SubjectPublicKeyInfo and the bare PKCS#1 form.
  support::UniqueWith<OSSL_DECODER_CTX, OSSL_DECODER_CTX_free> decoder(
      OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA", EVP_PKEY_PUBLIC_KEY, nullptr,
                                    nullptr));
  if (!decoder) return 0;
  const auto* data = reinterpret_cast<const unsigned char*>(pem.data());
  size_t length = pem.size();
  if (OSSL_DECODER_from_data(decoder.get(), &data, &length) != 1 || !key) {
    EVP_PKEY_free(key);
    return 0;
  }
  key_.reset(key);
  return 1;
}

int CRsaEncryptor::Encrypt(std::span<const uint8_t> data, std::vector<uint8_t>* output) const {
  if (!key_ || !output) return 0;
  support::UniqueWith<EVP_PKEY_CTX, EVP_PKEY_CTX_free> ctx(EVP_PKEY_CTX_new(key_.get(), nullptr));
  size_t length = 0;
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &length, data.data(), data.size()) <= 0) {
    return 0;
  }
  std::vector<uint8_t> out(length, 0);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, data.data(), data.size()) <= 0 ||
      length == 0) {
    return 0;
  }
  out.resize(length);
  *output = std::move(out);
  return 1;
}

}  // namespace formats
